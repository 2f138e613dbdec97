#include "kxlog/log_reader.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "usblink/console_frame.h"

namespace {

// What a request waits for.
enum class Answer { kNone, kConsoleAck, kVinculumAck, kBusData, kBoot };

// Waits of the requests, in microseconds.
constexpr uint32_t kUpdateBeginMicros = 100000;
constexpr uint32_t kUpdateEraseMicros = 10200000;
constexpr uint32_t kUpdateProgramMicros = 440000;
constexpr uint32_t kUpdateEndMicros = 200000;
constexpr uint32_t kVinculumBeginEndMicros = 1000000;
constexpr uint32_t kVinculumKilobyteMicros = 2000000;
constexpr uint32_t kBridgeGraceMicros = 30000;
constexpr uint32_t kBootAnswerMicros = 200000;
constexpr uint32_t kBootEraseMicros = 60200000;
constexpr uint32_t kKilobyteFrame = 1032;

constexpr int kNameSize = 160;

struct Pending {
  bool active = false;
  char name[kNameSize] = "";
  uint64_t sent_at = 0;
  uint64_t wait = 0;
  Answer answer = Answer::kNone;
  uint8_t boot_command = 0;
  bool expired = false;
};

struct Section {
  std::string command;
  std::string outcome = "no request that waits for an answer";
  std::string anomalies;
  int count = 0;
};

struct Reader {
  LogReading* out = nullptr;
  bool have_start = false;
  uint32_t last_raw = 0;
  uint64_t now = 0;       // microseconds since the first transfer
  uint64_t previous = 0;  // time of the transfer before
  bool boot_mode = false;
  FrameReassembly received{};
  Pending pending;
  uint8_t boot_answer[300] = {};
  size_t boot_length = 0;
  uint32_t boot_unit = 128;
  bool in_bus = false;  // describing the bus bytes inside a bridge frame
  bool bus_pending = false;
  bool bus_pending_update = false;  // an update command: only the ACK answers it
  char bus_name[kNameSize] = "";
  std::string line;   // the current transfer's description
  std::string notes;  // its anomalies, printed below it
};

void Append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *s += text;
}

double Ms(uint64_t micros) {
  return static_cast<double>(micros) / 1000.0;
}

// Marks and step lines stand below the transfers' descriptions.
const std::string kIndent(28, ' ');

}  // namespace

namespace {

// Each header line begins a command's section.
struct State {
  Reader r;
  std::vector<Section> sections;
  bool traffic_before_header = false;
};

constexpr char kNoHeader[] = "(no header line)";

Section& Current(State* s) {
  if (s->sections.empty()) {
    s->sections.emplace_back();
    s->sections.back().command = kNoHeader;
  }
  return s->sections.back();
}

void NewSection(State* s, const std::string& command) {
  // A first header replaces the placeholder when nothing came before it.
  if (s->sections.size() == 1 && s->sections[0].command == kNoHeader && !s->traffic_before_header &&
      s->sections[0].count == 0) {
    s->sections[0].command = command;
    return;
  }
  s->sections.emplace_back();
  s->sections.back().command = command;
}

// An anomaly: marked in the transcript (below the current transfer, or at
// once when no transfer is being read) and listed for the summary.
void Anomaly(State* s, bool inline_now, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Anomaly(State* s, bool inline_now, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string marked;
  marked = kIndent;
  marked += "!! ";
  marked += text;
  marked += "\n";
  if (inline_now)
    s->r.out->transcript += marked;
  else
    s->r.notes += marked;
  Section& section = Current(s);
  Append(&section.anomalies, "  %12.3f ms  ", Ms(s->r.now));
  section.anomalies += text;
  section.anomalies += "\n";
  ++section.count;
  ++s->r.out->anomalies;
}

void Describe(State* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Describe(State* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Within a bridge frame the packets follow its ": ", one after the other.
  const std::string& line = s->r.line;
  const bool after_colon = line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") == 0;
  if (!line.empty() && !after_colon) s->r.line += s->r.in_bus ? ", " : "; ";
  s->r.line += text;
}

void Outcome(State* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Outcome(State* s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Current(s).outcome = text;
}

// ---------------------------------------------------------------- requests

// A request still waiting when `what` comes (the next request, the next
// command, the end of the log).
void UnansweredBefore(State* s, bool inline_now, const char* what) {
  Pending& p = s->r.pending;
  if (p.active && !p.expired && p.answer != Answer::kNone) {
    Anomaly(s, inline_now, "no answer to %s before %s (wait %.3f ms)", p.name, what, Ms(p.wait));
    Outcome(s, "ends with no answer to %s", p.name);
  }
  p.active = false;
}

void Request(State* s, Answer answer, uint64_t wait, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Request(State* s, Answer answer, uint64_t wait, const char* format, ...) {
  UnansweredBefore(s, false, "the next request");
  Pending& p = s->r.pending;
  va_list args;
  va_start(args, format);
  std::vsnprintf(p.name, sizeof p.name, format, args);
  va_end(args);
  p.active = true;
  p.sent_at = s->r.now;
  p.wait = wait;
  p.answer = answer;
  p.expired = false;
  s->r.boot_length = 0;
  Describe(s, "%s", p.name);
  if (answer != Answer::kNone) Outcome(s, "ends with no answer to %s", p.name);
}

void CheckExpiry(State* s) {
  Pending& p = s->r.pending;
  if (!p.active || p.expired || p.answer == Answer::kNone) return;
  if (s->r.now - p.sent_at <= p.wait) return;
  p.expired = true;
  Anomaly(s, true, "no answer to %s within %.3f ms", p.name, Ms(p.wait));
  Outcome(s, "ends with no answer to %s", p.name);
}

// An answer of the kind; true when it answers the request waiting for it.
bool Answered(State* s, Answer kind, const char* what) {
  Pending& p = s->r.pending;
  if (!p.active || p.answer != kind) {
    Anomaly(s, false, "unasked answer: %s", what);
    return false;
  }
  const uint64_t after = s->r.now - p.sent_at;
  if (after > p.wait) {
    Anomaly(s, false, "late answer to %s: after %.3f ms, wait %.3f ms", p.name, Ms(after),
            Ms(p.wait));
    Outcome(s, "ends with a late answer to %s", p.name);
  } else {
    Describe(s, "%s to %s after %.3f ms", what, p.name, Ms(after));
    Outcome(s, "ends with %s answered", p.name);
  }
  p.active = false;
  return true;
}

// ------------------------------------------------------- peripheral packets

void BusUnanswered(State* s, bool inline_now) {
  if (!s->r.bus_pending) return;
  s->r.bus_pending = false;
  Anomaly(s, inline_now, "no answer on the bus to %s", s->r.bus_name);
  Outcome(s, "ends with no answer on the bus to %s", s->r.bus_name);
}

const char* TypeName(uint8_t type) {
  switch (type) {
    case 0:
      return "Remote";
    case 1:
      return "Receiver";
    case 2:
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
  const unsigned function = p[1] >> 4;
  const unsigned address = p[1] & 0x0F;
  char name[kNameSize];
  switch (function) {
    case 0x0:
      if (n == 4 && p[2] == 0x04)
        std::snprintf(name, sizeof name, "ACK from %u", address);
      else
        std::snprintf(name, sizeof name, "packet of function 0 from %u", address);
      break;
    case 0x2: {
      const uint8_t sub = p[2];
      if (sub == 0x00)
        std::snprintf(name, sizeof name, "update begin to %u", address);
      else if (sub == 0x01 && n >= 5)
        std::snprintf(name, sizeof name, "update erase block %u to %u", p[3], address);
      else if (sub == 0x02 && n >= 8)
        std::snprintf(name, sizeof name, "update program row %08x to %u (%u bytes)",
                      static_cast<unsigned>(p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]), address,
                      n - 8);
      else if (sub == 0x03)
        std::snprintf(name, sizeof name, "update end to %u", address);
      else
        std::snprintf(name, sizeof name, "update command %02x to %u", sub, address);
      break;
    }
    case 0x4:
    case 0x6:
    case 0xA:
      std::snprintf(name, sizeof name, "test traffic (function %X) %s %u, %u bytes", function,
                    heard ? "from" : "to", address, n);
      break;
    case 0xC:
      if (n == 6)
        std::snprintf(name, sizeof name, "discovery answer: %s at %u", TypeName(p[3]), address);
      else
        std::snprintf(name, sizeof name, "discovery answer from %u, %u bytes", address, n);
      break;
    case 0xE:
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
      const bool ack = function == 0x0 && n == 4 && p[2] == 0x04;
      if (s->r.bus_pending_update && !ack)
        Anomaly(s, false, "answer to %s is not the ACK: %s", s->r.bus_name, name);
      else if (sum_ok)
        Outcome(s, "ends with %s answered", s->r.bus_name);
      s->r.bus_pending = false;
    }
  } else if (function == 0x2 || function == 0xE) {
    BusUnanswered(s, false);
    s->r.bus_pending = true;
    s->r.bus_pending_update = function == 0x2;
    std::snprintf(s->r.bus_name, sizeof s->r.bus_name, "%s", name);
  }
}

// Bus bytes: packets with their bus escaping undone by the reassembly rule,
// or the plain bytes of a boot program.
void DescribeBusBytes(State* s, const uint8_t* bytes, uint32_t n, bool heard);

const char* BootCommandName(uint8_t command) {
  switch (command) {
    case 0x00:
      return "bit-rate adjustment";
    case 0x55:
      return "boot start";
    case 0x20:
      return "supported device inquiry";
    case 0x10:
      return "device selection";
    case 0x21:
      return "clock mode inquiry";
    case 0x11:
      return "clock mode selection";
    case 0x22:
      return "multiplication ratio inquiry";
    case 0x23:
      return "operating clock frequency inquiry";
    case 0x3F:
      return "new bit-rate selection";
    case 0x25:
      return "user MAT information inquiry";
    case 0x27:
      return "programming unit inquiry";
    case 0x40:
      return "erase (programming/erasing state)";
    case 0x4F:
      return "boot program status inquiry";
    case 0x43:
      return "user MAT programming selection";
    case 0x50:
      return "programming";
    case 0x06:
      return "confirmation 06";
    default:
      return nullptr;
  }
}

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
      if (bytes[0] == 0xE6) name = "boot program ready";
      if (bytes[0] == 0x06) name = "accepted";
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

// ----------------------------------------------------------- console frames

bool SumIsZero(const uint8_t* bytes, uint32_t n) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum == 0;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void ExpectLength(State* s, const char* what, uint32_t n, uint32_t expected) {
  if (n < expected) Anomaly(s, false, "%s cut short: %u bytes of %u", what, n, expected);
  if (n > expected) Anomaly(s, false, "%s too long: %u bytes, not %u", what, n, expected);
}

void DescribeSentFrame(State* s, const uint8_t* f, uint32_t n) {
  if (n < 3) {
    Anomaly(s, false, "sent frame cut short (%u bytes)", n);
    return;
  }
  const uint8_t command = f[1];
  const bool sum_ok = SumIsZero(f, n);
  switch (command) {
    case 0x7F:
    case 0x00: {
      const bool console = command == 0x7F;
      const Answer ack = console ? Answer::kConsoleAck : Answer::kVinculumAck;
      const char* who = console ? "update" : "Vinculum";
      const uint8_t sub = f[2];
      if (sub == 0x00) {
        ExpectLength(s, "begin frame", n, 4);
        Request(s, ack, console ? kUpdateBeginMicros : kVinculumBeginEndMicros, "%s begin", who);
      } else if (sub == 0x01 && console) {
        ExpectLength(s, "erase frame", n, 5);
        Request(s, ack, kUpdateEraseMicros, "update erase block %u", n > 3 ? f[3] : 0);
      } else if (sub == 0x02 || (sub == 0x05 && !console)) {
        ExpectLength(s, "kilobyte frame", n, kKilobyteFrame);
        const uint32_t address = n >= 7 ? Le32(f + 3) : 0;
        if (console)
          Request(s, ack, kUpdateProgramMicros, "update program address %08x", address);
        else
          Request(s, ack, kVinculumKilobyteMicros, "Vinculum %s kilobyte %08x",
                  sub == 0x02 ? "program" : "verify", address);
      } else if (sub == 0x03) {
        ExpectLength(s, "end frame", n, 4);
        Request(s, ack, console ? kUpdateEndMicros : kVinculumBeginEndMicros, "%s end", who);
      } else {
        Describe(s, "%s frame with sub-command %02x", who, sub);
        Anomaly(s, false, "unknown %s sub-command %02x", who, sub);
      }
      break;
    }
    case 0x01:
      ExpectLength(s, "MAC set frame", n, 9);
      if (n >= 9)
        Describe(s, "MAC set %02X-%02X-%02X-%02X-%02X-%02X", f[2], f[3], f[4], f[5], f[6], f[7]);
      break;
    case 0x02:
      ExpectLength(s, "MAC request", n, 3);
      // The MAC dialog's reader does not log what it hears.
      Describe(s, "MAC request");
      break;
    case 0x04:
      ExpectLength(s, "bit-rate frame", n, 7);
      if (n >= 7) Describe(s, "bridge bit rate %u", Le32(f + 2));
      break;
    case 0x05: {
      const uint32_t length = f[2];
      ExpectLength(s, "transmit frame", n, length + 4);
      Describe(s, "bridge transmit %u bytes", length);
      s->r.line += ": ";
      const uint32_t available = n >= 4 ? n - 4 : 0;
      s->r.in_bus = true;
      DescribeBusBytes(s, f + 3, length < available ? length : available, false);
      s->r.in_bus = false;
      break;
    }
    case 0x06:
      ExpectLength(s, "listen frame", n, 8);
      if (n >= 8)
        Request(s, Answer::kBusData, static_cast<uint64_t>(Le32(f + 3)) + kBridgeGraceMicros,
                "bridge listen (at most %u bytes, %.3f ms)", f[2], Ms(Le32(f + 3)));
      break;
    case 0x08:
      ExpectLength(s, "bridge end", n, 3);
      BusUnanswered(s, false);
      Describe(s, "bridge end");
      break;
    default:
      Describe(s, "frame of command %02x", command);
      Anomaly(s, false, "unknown command %02x in a sent frame", command);
      break;
  }
  if (!sum_ok) Anomaly(s, false, "bad checksum in the sent frame of command %02x", command);
}

void DescribeReceivedFrame(State* s, const uint8_t* f, uint32_t n) {
  const uint8_t command = f[1];
  if (!SumIsZero(f, n)) {
    Describe(s, "frame of command %02x", command);
    Anomaly(s, false, "bad checksum in a received frame of command %02x", command);
    return;
  }
  switch (command) {
    case 0x7F:
    case 0x00:
      if (f[2] == 0x04) {
        Answered(s, command == 0x7F ? Answer::kConsoleAck : Answer::kVinculumAck,
                 command == 0x7F ? "console acknowledgement" : "Vinculum acknowledgement");
      } else {
        Describe(s, "frame %02x %02x", command, f[2]);
        Anomaly(s, false, "not an acknowledgement: %02x %02x %02x %02x", f[0], f[1], f[2], f[3]);
      }
      break;
    case 0x03:
      Describe(s, "MAC report %02X-%02X-%02X-%02X-%02X-%02X", f[2], f[3], f[4], f[5], f[6], f[7]);
      break;
    case 0x07: {
      const uint32_t length = f[2];
      char what[64];
      std::snprintf(what, sizeof what, "bus data (%u bytes)", length);
      if (Answered(s, Answer::kBusData, what)) {
        s->r.line += ": ";
        s->r.in_bus = true;
        DescribeBusBytes(s, f + 3, length, true);
        s->r.in_bus = false;
      }
      break;
    }
    default:
      break;
  }
}

// Bytes needed for a received frame of this command; 0 for none known.
uint32_t ReceivedFrameLength(const FrameReassembly& frame) {
  switch (frame.bytes[1]) {
    case 0x7F:
    case 0x00:
      return 4;
    case 0x03:
      return 9;
    case 0x07:
      return frame.length >= 3 ? frame.bytes[2] + 4u : 0;
    default:
      return 0;
  }
}

void ReceiveConsoleBytes(State* s, const uint8_t* bytes, uint32_t n) {
  FrameReassembly& frame = s->r.received;
  uint32_t stray = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (frame.escape && b != kFrameStart && frame.length > 0)
      Anomaly(s, false, "frame of command %02x cut short after %u bytes", frame.bytes[1],
              frame.length);
    if (!frame.escape && b != kFrameStart && frame.length == 0) ++stray;
    ReassembleByte(&frame, b);
    if (frame.length < 2) continue;
    const uint32_t needed = ReceivedFrameLength(frame);
    if (needed == 0 && frame.length >= 2 && frame.bytes[1] != 0x07) {
      Describe(s, "frame of command %02x", frame.bytes[1]);
      Anomaly(s, false, "unknown command %02x in a received frame", frame.bytes[1]);
      ResetFrameReassembly(&frame);
      continue;
    }
    if (needed != 0 && frame.length == needed) {
      DescribeReceivedFrame(s, frame.bytes, frame.length);
      ResetFrameReassembly(&frame);
    }
  }
  if (stray > 0) Anomaly(s, false, "%u received bytes outside any frame", stray);
  if (s->r.line.empty() && frame.length > 0) Describe(s, "part of a frame");
}

// ---------------------------------------------------------- boot mode on USB

void SendBootBytes(State* s, const uint8_t* b, uint32_t n) {
  const uint8_t command = b[0];
  const char* name = BootCommandName(command);
  if (n > 1 && !SumIsZero(b, n))
    Anomaly(s, false, "bad checksum in the sent %s", name ? name : "boot command");
  if (command == 0x50 && n >= 6) {
    const uint32_t address = static_cast<uint32_t>(b[1] << 24 | b[2] << 16 | b[3] << 8 | b[4]);
    if (address == 0xFFFFFFFFu)
      Request(s, Answer::kBoot, kBootAnswerMicros, "end of programming");
    else
      Request(s, Answer::kBoot, static_cast<uint64_t>(s->r.boot_unit) * 30000 / 128 + 200000,
              "programming %08x (%u bytes)", address, n - 6);
  } else if (command == 0x40) {
    Request(s, Answer::kBoot, kBootEraseMicros, "%s", name);
  } else if (name != nullptr) {
    Request(s, Answer::kBoot, kBootAnswerMicros, "%s", name);
  } else {
    Request(s, Answer::kBoot, kBootAnswerMicros, "boot byte %02x", command);
    Anomaly(s, false, "unknown boot command %02x", command);
  }
  s->r.pending.boot_command = command;
}

bool IsInquiry(uint8_t command) {
  return command == 0x20 || command == 0x21 || command == 0x22 || command == 0x23 ||
         command == 0x25 || command == 0x27 || command == 0x4F;
}

// Length of the answer so far collected, or 0 while more must come.
uint32_t BootAnswerLength(uint8_t command, const uint8_t* a, size_t n) {
  if (n == 0) return 0;
  const uint8_t response = command == 0x4F ? 0x5F : static_cast<uint8_t>(command + 0x10);
  if (command != 0x55 && a[0] != 0x06 && (a[0] & 0x80) != 0) return n >= 2 ? 2 : 0;
  if (IsInquiry(command) && a[0] == response) return n >= 2 ? a[1] + 3u : 0;
  return 1;
}

void DescribeBootAnswer(State* s, const uint8_t* a, uint32_t n) {
  const uint8_t command = s->r.pending.boot_command;
  const char* name = s->r.pending.name;
  char what[kNameSize];
  if (command == 0x55) {
    std::snprintf(what, sizeof what, a[0] == 0xE6 ? "boot program ready (e6)" : "byte %02x", a[0]);
    if (Answered(s, Answer::kBoot, what) && a[0] != 0xE6) {
      Anomaly(s, false, "answer to boot start is %02x, not e6", a[0]);
      Outcome(s, "ends with boot start answered wrong");
    }
    return;
  }
  if (n == 2) {
    std::snprintf(what, sizeof what, "error %02x status %02x", a[0], a[1]);
    char request[kNameSize];
    std::snprintf(request, sizeof request, "%s", name);
    if (Answered(s, Answer::kBoot, what)) {
      Anomaly(s, false, "%s refused: error %02x status %02x", request, a[0], a[1]);
      Outcome(s, "ends with %s refused", request);
    }
    return;
  }
  if (n == 1) {
    std::snprintf(what, sizeof what, a[0] == 0x06 ? "accepted (06)" : "byte %02x", a[0]);
    char request[kNameSize];
    std::snprintf(request, sizeof request, "%s", name);
    if (Answered(s, Answer::kBoot, what) && a[0] != 0x06) {
      Anomaly(s, false, "answer to %s is %02x, not 06", request, a[0]);
      Outcome(s, "ends with %s answered wrong", request);
    }
    return;
  }
  // An inquiry answer: code, size, data, checksum.
  const bool sum_ok = SumIsZero(a, n);
  if (command == 0x27 && n >= 5) {
    s->r.boot_unit = static_cast<uint32_t>(a[2] << 8 | a[3]);
    std::snprintf(what, sizeof what, "programming unit %u bytes", s->r.boot_unit);
  } else if (command == 0x20 && n >= 8) {
    std::snprintf(what, sizeof what, "%u device(s), the first %c%c%c%c", a[2], a[4], a[5], a[6],
                  a[7]);
  } else if (command == 0x21 && n >= 4) {
    std::snprintf(what, sizeof what, "%u clock mode(s), the first %02x", a[2], a[3]);
  } else {
    std::snprintf(what, sizeof what, "inquiry answer %02x (%u bytes)", a[0], n);
  }
  char request[kNameSize];
  std::snprintf(request, sizeof request, "%s", name);
  Answered(s, Answer::kBoot, what);
  if (!sum_ok) {
    Anomaly(s, false, "bad checksum in the answer to %s", request);
    Outcome(s, "ends with a bad checksum in the answer to %s", request);
  }
}

void ReceiveBootBytes(State* s, const uint8_t* b, uint32_t n) {
  uint32_t unasked = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Pending& p = s->r.pending;
    if (!p.active || p.answer != Answer::kBoot) {
      ++unasked;
      continue;
    }
    if (s->r.boot_length < sizeof s->r.boot_answer) s->r.boot_answer[s->r.boot_length++] = b[i];
    const uint32_t length = BootAnswerLength(p.boot_command, s->r.boot_answer, s->r.boot_length);
    if (length != 0 &&
        (s->r.boot_length >= length || s->r.boot_length == sizeof s->r.boot_answer)) {
      DescribeBootAnswer(s, s->r.boot_answer, static_cast<uint32_t>(s->r.boot_length));
      s->r.boot_length = 0;
    }
  }
  if (unasked > 0) Anomaly(s, false, "%u unasked bytes", unasked);
  if (s->r.line.empty()) Describe(s, "part of an answer");
}

// -------------------------------------------------------------- the lines

void EndOfCommand(State* s, bool inline_now, const char* what) {
  UnansweredBefore(s, inline_now, what);
  BusUnanswered(s, inline_now);
  if (s->r.received.length > 0)
    Anomaly(s, inline_now, "frame of command %02x cut short after %u bytes", s->r.received.bytes[1],
            s->r.received.length);
  ResetFrameReassembly(&s->r.received);
  if (s->r.boot_length > 0)
    Anomaly(s, inline_now, "answer cut short after %u bytes",
            static_cast<unsigned>(s->r.boot_length));
  s->r.boot_length = 0;
}

void StepLine(State* s, const char* text, size_t length) {
  std::string line(text, length);
  const size_t dashes = 5;
  if (line.size() > 2 * dashes && line.compare(0, dashes, "-----") == 0 &&
      line.compare(line.size() - dashes, dashes, "-----") == 0) {
    EndOfCommand(s, true, "the next command");
    const std::string command = line.substr(dashes, line.size() - 2 * dashes);
    NewSection(s, command);
    s->r.boot_mode = command == "Boot Update";
    s->r.boot_unit = 128;
    s->r.out->transcript += "== " + command + " ==\n";
    return;
  }
  s->r.out->transcript += kIndent + ("-- " + line) + "\n";
}

void Unreadable(State* s, const char* text, size_t length) {
  s->r.out->transcript += kIndent + "?? " + std::string(text, length) + "\n";
  Anomaly(s, true, "unreadable entry");
}

bool ParseHex32(const char* p, const char* end, uint32_t* value) {
  if (end - p < 8) return false;
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = p[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    v = v << 4 | static_cast<uint32_t>(digit);
  }
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of one entry: at most what one read (256) or one send (2063 after
// escaping) can hold, with room to spare.
uint8_t g_entry[8192];

void TransferLine(State* s, const char* text, size_t length) {
  const char* end = text + length;
  const char* p = text + 5;  // "Time:"
  uint32_t raw = 0;
  if (!ParseHex32(p, end, &raw)) {
    Unreadable(s, text, length);
    return;
  }
  p += 8;
  bool sent;
  if (end - p >= 6 && std::strncmp(p, " ->PC ", 6) == 0) {
    sent = false;
    p += 6;
  } else if (end - p >= 8 && std::strncmp(p, " Mesa<- ", 8) == 0) {
    sent = true;
    p += 8;
  } else {
    Unreadable(s, text, length);
    return;
  }
  uint32_t announced = 0;
  bool counted = false;
  if (end - p >= 7 && std::strncmp(p, "Nbytes:", 7) == 0) {
    p += 7;
    while (p < end && *p >= '0' && *p <= '9' && announced < 100000) {
      announced = announced * 10 + static_cast<uint32_t>(*p - '0');
      counted = true;
      ++p;
    }
  }
  uint32_t n = 0;
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (end - p < 2) break;
    const int high = HexDigit(p[0]);
    const int low = HexDigit(p[1]);
    if (high < 0 || low < 0) break;
    if (n < sizeof g_entry) g_entry[n++] = static_cast<uint8_t>(high << 4 | low);
    p += 2;
  }

  if (!s->r.have_start) {
    s->r.have_start = true;
    s->r.last_raw = raw;
    s->r.previous = 0;
  }
  if (s->sections.empty()) s->traffic_before_header = true;
  s->r.now += static_cast<uint32_t>(raw - s->r.last_raw);
  s->r.last_raw = raw;
  CheckExpiry(s);
  s->r.line.clear();
  s->r.notes.clear();
  if (!counted || announced != n)
    Anomaly(s, false, "entry cut short: %u bytes announced, %u listed", announced, n);
  if (n > 0) {
    if (sent) {
      if (s->r.boot_mode) {
        SendBootBytes(s, g_entry, n);
      } else {
        FrameReassembly frame;
        ResetFrameReassembly(&frame);
        uint32_t outside = 0;
        for (uint32_t i = 0; i < n; ++i) {
          if (frame.escape && g_entry[i] != kFrameStart && frame.length > 0) {
            DescribeSentFrame(s, frame.bytes, frame.length);
          }
          if (!frame.escape && g_entry[i] != kFrameStart && frame.length == 0) ++outside;
          ReassembleByte(&frame, g_entry[i]);
        }
        if (frame.length > 0) DescribeSentFrame(s, frame.bytes, frame.length);
        if (outside > 0) Anomaly(s, false, "%u sent bytes outside any frame", outside);
      }
    } else if (s->r.boot_mode) {
      ReceiveBootBytes(s, g_entry, n);
    } else {
      ReceiveConsoleBytes(s, g_entry, n);
    }
  }
  Append(&s->r.out->transcript, "%12.3f ms %+12.3f  %s  ", Ms(s->r.now),
         Ms(s->r.now - s->r.previous), sent ? "sent" : "recv");
  s->r.out->transcript += s->r.line + "\n";
  s->r.out->transcript += s->r.notes;
  s->r.previous = s->r.now;
}

}  // namespace

void ReadTrafficLog(const char* text, size_t length, LogReading* reading) {
  reading->transcript.clear();
  reading->summary.clear();
  reading->anomalies = 0;
  State state;
  state.r.out = reading;
  ResetFrameReassembly(&state.r.received);
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\n') ++end;
    size_t line_end = end;
    while (line_end > at && (text[line_end - 1] == '\r' || text[line_end - 1] == ' ')) --line_end;
    const char* line = text + at;
    const size_t line_length = line_end - at;
    if (line_length >= 5 && std::strncmp(line, "Time:", 5) == 0)
      TransferLine(&state, line, line_length);
    else if (line_length > 0)
      StepLine(&state, line, line_length);
    at = end + 1;
  }
  EndOfCommand(&state, true, "the log ends");
  Current(&state);
  for (const Section& section : state.sections) {
    reading->summary += "command: " + section.command + "\noutcome: " + section.outcome + "\n";
    if (section.count == 0)
      reading->summary += "anomalies: none\n";
    else
      Append(&reading->summary, "anomalies: %d\n", section.count);
    reading->summary += section.anomalies;
  }
}
