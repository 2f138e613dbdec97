// Peripheral packets inside the bridge's frames, and the plain bytes of a
// peripheral's boot program on the bus.
#include "kxlog/reader_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kxlink/live_tests.h"
#include "kxlog/request_waits.h"

namespace kxlog {

void BusUnanswered(State* s, bool inline_now) {
  if (!s->r.bus_pending) return;
  s->r.bus_pending = false;
  Anomaly(s, inline_now, "no answer on the bus to %s", s->r.bus_name);
  Outcome(s, "ends with no answer on the bus to %s", s->r.bus_name);
}

namespace {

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
  if (n < 3) {
    Anomaly(s, false, "packet cut short (%u bytes)", n);
    return;
  }
  uint8_t sum = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  const bool sum_ok = (sum & 0x7F) == p[n - 1];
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
      else if (sub == kPacketUpdateErase && n >= 5)
        std::snprintf(name, sizeof name, "update erase block %u to %u", p[3], address);
      else if (sub == kPacketUpdateRow && n >= 8)
        std::snprintf(name, sizeof name, "update program row %08x to %u (%u bytes)",
                      static_cast<unsigned>(p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]), address,
                      n - 8);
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
      if (n == 6)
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
  if (!sum_ok)
    Anomaly(s, false, "bad Checksum7 in %s: %02x, should be %02x", name, p[n - 1], sum & 0x7F);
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
    s->r.bus_pending_update = function_bits == kFunctionUpdate;
    std::snprintf(s->r.bus_name, sizeof s->r.bus_name, "%s", name);
  }
}

// Bus bytes: packets with their bus escaping undone by the reassembly rule,
// or the plain bytes of a boot program.

}  // namespace

void DescribeBusBytes(State* s, const uint8_t* bytes, uint32_t n, bool heard) {
  if (n == 0) {
    Describe(s, "nothing heard");
    return;
  }
  if (bytes[0] != kFrameStart) {
    std::string listed;
    for (uint32_t i = 0; i < n && i < 16; ++i) Append(&listed, "%02x ", bytes[i]);
    if (n > 16) listed += "... ";
    const char* name = nullptr;
    if (heard) {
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
      if (s->r.bus_pending) Outcome(s, "ends with %s answered", s->r.bus_name);
      s->r.bus_pending = false;
      return;
    }
    // A boot command waits for its answer on the bus; the bit-rate
    // adjustment's zeros are repeated until one is answered, so a repeat
    // replaces the one before without a mark.
    char request[kNameSize];
    if (name != nullptr)
      std::snprintf(request, sizeof request, "boot command %s", name);
    else
      std::snprintf(request, sizeof request, "boot byte %02x", bytes[0]);
    if (!(s->r.bus_pending && std::strcmp(request, s->r.bus_name) == 0)) BusUnanswered(s, false);
    s->r.bus_pending = true;
    s->r.bus_pending_update = false;
    std::snprintf(s->r.bus_name, sizeof s->r.bus_name, "%s", request);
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
