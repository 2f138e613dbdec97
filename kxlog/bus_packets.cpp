// Peripheral packets inside the bridge's frames, and the plain bytes of a
// peripheral's boot program on the bus.
#include "kxlog/reader_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kxlink/live_tests.h"
#include "kxlink/vexpod_update.h"
#include "kxlog/request_waits.h"

namespace kxlog {

void BusUnanswered(State* s, bool inline_now) {
  if (!s->r.bus_pending) return;
  s->r.bus_pending = false;
  if (s->r.bus_answer_length > 0) {
    Anomaly(s, inline_now, "answer on the bus to %s cut short after %u bytes", s->r.bus_name,
            static_cast<unsigned>(s->r.bus_answer_length));
    Outcome(s, "ends with the answer on the bus to %s cut short", s->r.bus_name);
    s->r.bus_answer_length = 0;
    return;
  }
  // A peripheral in boot mode shows itself by silence at discovery.
  if (s->r.bus_silence_expected) return;
  Anomaly(s, inline_now, "no answer on the bus to %s", s->r.bus_name);
  Outcome(s, "ends with no answer on the bus to %s", s->r.bus_name);
}

namespace {

// The shortest packet: 80, function and address, Checksum7.
constexpr uint32_t kShortestPacket = 3;

const char* TypeName(uint8_t type) {
  switch (type) {
    case kTypeRemote:
      return "Remote";
    case kTypeReceiver:
      return "Receiver";
    case kTypeVexpod:
      return "Vexpod";
    default:
      return "unknown type";
  }
}

// One peripheral packet (bus escaping undone); `heard` for packets from the
// bus, otherwise sent by the PC.
void DescribePacket(State* s, const uint8_t* p, uint32_t n, bool heard) {
  if (n < kShortestPacket) {
    Anomaly(s, false, "packet cut short (%u bytes)", n);
    return;
  }
  // A packet comes out of a bridge frame's at most 255 bytes.
  const uint8_t sum = Checksum7(p, static_cast<uint8_t>(n - 1));
  const bool sum_ok = sum == p[n - 1];
  const uint8_t function_bits = p[1] & 0xF0;
  const unsigned function = function_bits >> 4;
  const unsigned address = p[1] & 0x0F;
  const bool ack = function_bits == kFunctionAck && n == kPacketAckLength && p[2] == kPacketAckCode;
  char name[kNameSize];
  switch (function_bits) {
    case kFunctionAck:
      if (ack)
        std::snprintf(name, sizeof name, "ACK from %u", address);
      else
        std::snprintf(name, sizeof name, "packet of function 0 from %u", address);
      break;
    case kFunctionUpdate: {
      const uint8_t sub = p[2];
      if (sub == kPacketUpdateBegin)
        std::snprintf(name, sizeof name, "update begin to %u", address);
      else if (sub == kPacketUpdateErase && n >= kPacketEraseLength)
        std::snprintf(name, sizeof name, "update erase block %u to %u", p[3], address);
      else if (sub == kPacketUpdateRow && n >= kRowPacketOverhead)
        std::snprintf(name, sizeof name, "update program row %08x to %u (%u bytes)",
                      static_cast<unsigned>(p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]), address,
                      n - kRowPacketOverhead);
      else if (sub == kPacketUpdateEnd)
        std::snprintf(name, sizeof name, "update end to %u", address);
      else
        std::snprintf(name, sizeof name, "update command %02x to %u", sub, address);
      break;
    }
    case kFunctionTestAnswer:
    case kFunctionTestPoll:
    case kFunctionTestData:
      std::snprintf(name, sizeof name, "test traffic (function %X) %s %u, %u bytes", function,
                    heard ? "from" : "to", address, n);
      break;
    case kFunctionDiscoveryAnswer:
      if (n == kDiscoveryAnswerLength)
        std::snprintf(name, sizeof name, "discovery answer: %s at %u", TypeName(p[3]), address);
      else
        std::snprintf(name, sizeof name, "discovery answer from %u, %u bytes", address, n);
      break;
    case kFunctionDiscovery:
      std::snprintf(name, sizeof name, "discovery request");
      break;
    default:
      std::snprintf(name, sizeof name, "packet of function %X, address %u", function, address);
      break;
  }
  Describe(s, "%s", name);
  if (!sum_ok) Anomaly(s, false, "bad Checksum7 in %s: %02x, should be %02x", name, p[n - 1], sum);
  if (heard) {
    if (s->r.bus_pending) {
      if (s->r.bus_pending_update && !ack)
        Anomaly(s, false, "answer to %s is not the ACK: %s", s->r.bus_name, name);
      else if (sum_ok)
        Outcome(s, "ends with %s answered", s->r.bus_name);
      s->r.bus_pending = false;
    }
  } else if (function_bits == kFunctionUpdate || function_bits == kFunctionDiscovery) {
    BusUnanswered(s, false);
    s->r.bus_pending = true;
    s->r.bus_boot = false;
    s->r.bus_pending_update = function_bits == kFunctionUpdate;
    s->r.bus_silence_expected = function_bits == kFunctionDiscovery;
    std::snprintf(s->r.bus_name, sizeof s->r.bus_name, "%s", name);
  }
}

// The answer a Vexpod's boot program owes a byte: its start gets AA once,
// every other byte its echo.
uint8_t VexpodEcho(State* s, uint8_t sent) {
  return sent == kBootStart && !s->r.vexpod_synced ? kVexpodSyncReply : sent;
}

// A boot command's answer on the bus, complete: checked as the boot program
// answers it (through the bridge the program reads it byte by byte).
void CheckBusBootAnswer(State* s, const uint8_t* a, uint32_t n) {
  const uint8_t command = s->r.bus_boot_command;
  const char* request = s->r.bus_name;
  if (command == kBootSync) {
    if (a[0] != kBootSync) Anomaly(s, false, "answer to %s is %02x, not 00", request, a[0]);
  } else if (command == kBootStart) {
    if (a[0] != kBootStartAnswer)
      Anomaly(s, false, "answer to %s is %02x, not %02x", request, a[0], kBootStartAnswer);
  } else if (n == 2) {
    Anomaly(s, false, "%s refused: error %02x status %02x", request, a[0], a[1]);
  } else if (n == 1) {
    const uint8_t expected =
        BootInquiryAnswer(command) != 0 ? BootInquiryAnswer(command) : kBootAck;
    if (a[0] != kBootAck || BootInquiryAnswer(command) != 0)
      Anomaly(s, false, "answer to %s is %02x, not %02x", request, a[0], expected);
  } else if (!SumIsZero(a, n)) {
    Anomaly(s, false, "bad checksum in the answer on the bus to %s", request);
  }
}

void HeardBootBytes(State* s, const uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (!s->r.bus_pending || !s->r.bus_boot) {
      Anomaly(s, false, "unasked byte %02x on the bus", bytes[i]);
      continue;
    }
    const int before = s->r.out->anomalies;
    if (s->r.vexpod) {
      const uint8_t expected = VexpodEcho(s, s->r.bus_boot_command);
      if (bytes[i] != expected)
        Anomaly(s, false, "wrong echo to %s: %02x, not %02x", s->r.bus_name, bytes[i], expected);
      else if (s->r.bus_boot_command == kBootStart)
        s->r.vexpod_synced = true;
    } else {
      if (s->r.bus_answer_length < sizeof s->r.bus_answer)
        s->r.bus_answer[s->r.bus_answer_length++] = bytes[i];
      const uint32_t length =
          s->r.bus_boot_command == kBootSync || s->r.bus_boot_command == kBootStart
              ? 1
              : BootAnswerLength(s->r.bus_boot_command, s->r.bus_answer, s->r.bus_answer_length);
      if (length == 0 ||
          (s->r.bus_answer_length < length && s->r.bus_answer_length < sizeof s->r.bus_answer))
        continue;
      CheckBusBootAnswer(s, s->r.bus_answer, static_cast<uint32_t>(s->r.bus_answer_length));
      s->r.bus_answer_length = 0;
    }
    if (s->r.out->anomalies == before)
      Outcome(s, "ends with %s answered", s->r.bus_name);
    else
      Outcome(s, "ends with %s answered wrong", s->r.bus_name);
    s->r.bus_pending = false;
  }
}

// A boot command waits for its answer on the bus; the bit-rate adjustment's
// zeros are repeated until one is answered, so a repeat replaces the one
// before without a mark.
void SentBootBytes(State* s, const uint8_t* bytes, uint32_t n, const char* name) {
  char request[kNameSize];
  if (name != nullptr)
    std::snprintf(request, sizeof request, "boot command %s", name);
  else if (s->r.vexpod)
    std::snprintf(request, sizeof request, "byte %02x", bytes[0]);
  else
    std::snprintf(request, sizeof request, "boot byte %02x", bytes[0]);
  const bool repeat = s->r.bus_pending && s->r.bus_boot && bytes[0] == kBootSync &&
                      s->r.bus_boot_command == kBootSync && !s->r.vexpod_synced;
  if (!repeat) BusUnanswered(s, false);
  s->r.bus_pending = true;
  s->r.bus_boot = true;
  s->r.bus_boot_command = bytes[0];
  s->r.bus_answer_length = 0;
  s->r.bus_pending_update = false;
  // Silence is the echo of FF: the program reads a byte not heard as FF.
  s->r.bus_silence_expected = s->r.vexpod && n == 1 && bytes[0] == 0xFF;
  std::snprintf(s->r.bus_name, sizeof s->r.bus_name, "%s", request);
}

}  // namespace

void DescribeBusBytes(State* s, const uint8_t* bytes, uint32_t n, bool heard) {
  if (n == 0) {
    Describe(s, "nothing heard");
    return;
  }
  // While a boot command waits, what is heard is its answer, even an error
  // code (80 and up) that looks like a packet's start; a single byte sent is
  // a boot byte (a packet has four at least).
  if (bytes[0] != kFrameStart || (heard && s->r.bus_boot && s->r.bus_pending) ||
      (!heard && n == 1)) {
    std::string listed;
    for (uint32_t i = 0; i < n && i < 16; ++i) Append(&listed, "%02x ", bytes[i]);
    if (n > 16) listed += "... ";
    const char* name = nullptr;
    if (s->r.vexpod) {
      // Until its start is answered the Vexpod's boot program takes boot
      // commands; then every byte is one of the loader's, echoed.
      const bool command =
          !heard && !s->r.vexpod_synced && (bytes[0] == kBootSync || bytes[0] == kBootStart);
      name = command ? BootCommandName(bytes[0]) : nullptr;
    } else if (heard) {
      if (bytes[0] == kBootStartAnswer) name = "boot program ready";
      if (bytes[0] == kBootAck) name = "accepted";
    } else {
      name = BootCommandName(bytes[0]);
    }
    Describe(s, "boot bytes %s%s%s(%u)", heard ? "heard " : "", name ? name : "", name ? " " : "",
             n);
    s->r.line += ": ";
    s->r.line += listed;
    if (heard) {
      HeardBootBytes(s, bytes, n);
      return;
    }
    SentBootBytes(s, bytes, n, name);
    return;
  }
  FrameReassembly packet;
  ResetFrameReassembly(&packet);
  for (uint32_t i = 0; i < n; ++i) {
    // A frame start ends the packet before it: packets carry no length.
    if (packet.escape && bytes[i] != kFrameStart && packet.length > 0)
      DescribePacket(s, packet.bytes, packet.length, heard);
    ReassembleByte(&packet, bytes[i]);
  }
  if (packet.length > 0) DescribePacket(s, packet.bytes, packet.length, heard);
}

}  // namespace kxlog
