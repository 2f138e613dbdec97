// Boot mode: the commands sent to a processor's boot program and its
// answers, each checked against the command's wait.
#include "kxlog/reader_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kxlog/request_waits.h"

namespace kxlog {

// Returns nullptr for a byte that is no known command: SendBootBytes marks such a byte as unknown,
// and DescribeBusBytes leaves the name out.
const char* BootCommandName(uint8_t command) {
  switch (command) {
    case kBootSync:
      return "bit-rate adjustment";
    case kBootStart:
      return "boot start";
    case kBootDeviceInquiry:
      return "supported device inquiry";
    case kBootDeviceSelection:
      return "device selection";
    case kBootClockInquiry:
      return "clock mode inquiry";
    case kBootClockSelection:
      return "clock mode selection";
    case kBootRatioInquiry:
      return "multiplication ratio inquiry";
    case kBootFrequencyInquiry:
      return "operating clock frequency inquiry";
    case kBootBitRateSelection:
      return "new bit-rate selection";
    case kBootAreaInquiry:
      return "user MAT information inquiry";
    case kBootUnitInquiry:
      return "programming unit inquiry";
    case kBootErase:
      return "erase (programming/erasing state)";
    case kBootStatusInquiry:
      return "boot program status inquiry";
    case kBootProgrammingSelection:
      return "user MAT programming selection";
    case kBootProgram:
      return "programming";
    case kBootAck:
      return "confirmation 06";
    default:
      return nullptr;
  }
}

// Opens the wait for one sent command's answer, with a time limit chosen by the command. There
// must be at least one byte, since b[0] selects the command.
void SendBootBytes(State* s, const uint8_t* b, uint32_t n) {
  const uint8_t command = b[0];
  const char* name = BootCommandName(command);
  // A command of a single byte carries no checksum, so only longer ones must sum to zero.
  if (n > 1 && !SumIsZero(b, n))
    Anomaly(s, false, "bad checksum in the sent %s", name ? name : "boot command");
  // The length test keeps the byte count below from wrapping under zero; a shorter programming
  // command falls through to the plain named request.
  if (command == kBootProgram && n >= kBootRowOverhead) {
    // Big-endian: 00 00 10 80 gives 00001080.
    const uint32_t address = static_cast<uint32_t>(b[1] << 24 | b[2] << 16 | b[3] << 8 | b[4]);
    if (address == kBootEndAddress)
      Request(s, Answer::kBoot, kDeskBootAnswerMicros, "end of programming");
    else
      Request(s, Answer::kBoot, DeskBootRowMicros(s->r.boot_unit), "programming %08x (%u bytes)",
              address, n - kBootRowOverhead);
  } else if (command == kBootErase) {
    Request(s, Answer::kBoot, kDeskBootEraseMicros, "%s", name);
  } else if (name != nullptr) {
    Request(s, Answer::kBoot, kDeskBootAnswerMicros, "%s", name);
  } else {
    // An unknown byte still becomes a request, so that what comes back is matched to it instead of
    // counting as unasked.
    Request(s, Answer::kBoot, kDeskBootAnswerMicros, "boot byte %02x", command);
    Anomaly(s, false, "unknown boot command %02x", command);
  }
  // ReceiveBootBytes needs the command to know how long the answer is, DescribeBootAnswer to know
  // what it means.
  s->r.pending.boot_command = command;
}

namespace {

bool IsInquiry(uint8_t command) {
  return BootInquiryAnswer(command) != 0;
}

}  // namespace

// Works out the whole answer's length from the bytes so far; 0 means more are needed to tell. An
// inquiry answer is code, size, data and checksum, so a size byte of 2 makes 5 bytes. Anything
// unrecognised counts as one complete byte. Boot start is kept out of the error test because its
// good answer, e6, has the high bit set as well.
uint32_t BootAnswerLength(uint8_t command, const uint8_t* a, size_t n) {
  if (n == 0) return 0;
  const uint8_t response = BootInquiryAnswer(command);
  // An error code has the general error's bit.
  if (command != kBootStart && a[0] != kBootAck && (a[0] & kBootGeneralError) != 0)
    return n >= 2 ? 2 : 0;
  if (IsInquiry(command) && a[0] == response) return n >= 2 ? a[1] + 3u : 0;
  return 1;
}

namespace {

// After boot start, the length alone tells the answers apart: two bytes are an error with its
// status, one byte is a plain reply, more are an inquiry answer. This relies on BootAnswerLength
// having fixed n.
void DescribeBootAnswer(State* s, const uint8_t* a, uint32_t n) {
  const uint8_t command = s->r.pending.boot_command;
  const char* name = s->r.pending.name;
  char what[kNameSize];
  if (command == kBootStart) {
    std::snprintf(what, sizeof what,
                  a[0] == kBootStartAnswer ? "boot program ready (e6)" : "byte %02x", a[0]);
    if (Answered(s, Answer::kBoot, what) && a[0] != kBootStartAnswer) {
      Anomaly(s, false, "answer to boot start is %02x, not e6", a[0]);
      Outcome(s, "ends with boot start answered wrong");
    }
    return;
  }
  if (n == 2) {
    std::snprintf(what, sizeof what, "error %02x status %02x", a[0], a[1]);
    // Copied before Answered runs, so that the marks after it do not depend on the pending request
    // still holding its name.
    char request[kNameSize];
    std::snprintf(request, sizeof request, "%s", name);
    if (Answered(s, Answer::kBoot, what)) {
      Anomaly(s, false, "%s refused: error %02x status %02x", request, a[0], a[1]);
      Outcome(s, "ends with %s refused", request);
    }
    return;
  }
  if (n == 1) {
    std::snprintf(what, sizeof what, a[0] == kBootAck ? "accepted (06)" : "byte %02x", a[0]);
    char request[kNameSize];
    std::snprintf(request, sizeof request, "%s", name);
    if (Answered(s, Answer::kBoot, what) && a[0] != kBootAck) {
      Anomaly(s, false, "answer to %s is %02x, not 06", request, a[0]);
      Outcome(s, "ends with %s answered wrong", request);
    }
    return;
  }
  // An inquiry answer: code, size, data, checksum.
  const bool sum_ok = SumIsZero(a, n);
  if (command == kBootUnitInquiry && n >= 5) {
    // Big-endian, so 01 00 gives 256. SendBootBytes derives the wait for each later row from this
    // value.
    s->r.boot_unit = static_cast<uint32_t>(a[2] << 8 | a[3]);
    std::snprintf(what, sizeof what, "programming unit %u bytes", s->r.boot_unit);
  } else if (command == kBootDeviceInquiry && n >= 8) {
    std::snprintf(what, sizeof what, "%u device(s), the first %c%c%c%c", a[2], a[4], a[5], a[6],
                  a[7]);
  } else if (command == kBootClockInquiry && n >= 4) {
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

}  // namespace

// Works byte by byte because an answer may be spread over several calls; boot_answer and
// boot_length carry the part received so far. For a 5-byte answer the length is 0 after the first
// byte and 5 from the second on, and the fifth byte triggers the description.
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
    // A full buffer also ends the answer; otherwise one longer than the buffer would never be
    // described.
    if (length != 0 &&
        (s->r.boot_length >= length || s->r.boot_length == sizeof s->r.boot_answer)) {
      DescribeBootAnswer(s, s->r.boot_answer, static_cast<uint32_t>(s->r.boot_length));
      s->r.boot_length = 0;
    }
  }
  if (unasked > 0) Anomaly(s, false, "%u unasked bytes", unasked);
  if (s->r.line.empty()) Describe(s, "part of an answer");
}

}  // namespace kxlog
