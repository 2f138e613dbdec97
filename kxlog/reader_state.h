// The reader's state while it reads a traffic log, and the procedures its
// parts share: the marks of anomalies, the request that waits for an answer
// (kxlog/requests.cpp), the commands' sections (kxlog/sections.cpp), and the
// describers of console frames, bus bytes and boot-mode bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxlog/log_reader.h"
#include "shell/failure_advice.h"
#include "usblink/console_frame.h"

namespace kxlog {

// What a request waits for.
enum class Answer { kNone, kConsoleAck, kVinculumAck, kBusData, kBoot };

constexpr int kNameSize = 160;

struct Pending {
  bool active = false;
  char name[kNameSize] = "";
  int64_t sent_at = 0;
  uint64_t wait = 0;
  Answer answer = Answer::kNone;
  uint8_t boot_command = 0;
  bool expired = false;
  // Silence is what the request may get: no mark when it is not answered.
  bool silence_expected = false;
};

struct Section {
  std::string command;
  // The desk it worked with and what it sent; empty in a log that does not
  // say.
  std::string desk;
  std::string sent;
  std::string outcome = "no request that waits for an answer";
  std::string anomalies;
  int count = 0;
  // The failure's own words from its step line, and what to do about it.
  std::string failure;
  std::string detail;  // the step line that says more (a stick's fault)
  const FailureAdvice* advice = nullptr;
};

struct Reader {
  LogReading* out = nullptr;
  int64_t now = 0;       // microseconds since the first transfer
  int64_t previous = 0;  // time of the transfer before
  bool boot_mode = false;
  bool failed = false;  // the program's failure mark was read
  // Update Console's first begin only wakes the desk: silence is its due,
  // and its late answer may still come after a later begin's.
  bool wake_up_due = false;
  bool wake_up_unanswered = false;
  // The Vexpod's boot program echoes every byte; its start (55) gets AA.
  bool vexpod = false;
  bool vexpod_synced = false;
  FrameReassembly received{};
  Pending pending;
  uint8_t boot_answer[300] = {};
  size_t boot_length = 0;
  uint32_t boot_unit = 128;
  bool in_bus = false;  // describing the bus bytes inside a bridge frame
  bool bus_pending = false;
  bool bus_pending_update = false;    // an update command: only the ACK answers it
  bool bus_silence_expected = false;  // discovery: nobody need answer
  char bus_name[kNameSize] = "";
  // A boot command on the bus and the bytes heard of its answer so far.
  bool bus_boot = false;
  uint8_t bus_boot_command = 0;
  uint8_t bus_answer[300] = {};
  size_t bus_answer_length = 0;
  std::string line;   // the current transfer's description
  std::string notes;  // its anomalies, printed below it
};

// Each header line begins a command's section.
struct State {
  Reader r;
  std::vector<Section> sections;
  bool traffic_before_header = false;
};

// Marks and step lines stand below the transfers' descriptions.
extern const std::string kIndent;

void Append(std::string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
double Ms(int64_t micros);

// ------------------------------------------------- sections (sections.cpp)

// The section of the command being read; one without a header line when the
// log does not begin with one.
Section& Current(State* s);
void NewSection(State* s, const std::string& command);
// A header line opens its command's section, named by the File menu's text
// with the header beside it: "Update Console (User Update)".
void HeaderSection(State* s, const std::string& header);
// The File menu's name of the command whose header line this is (without
// its "-----"), "" for a header of no menu command (a tool's, another
// version's).
const char* MenuNameOfHeader(std::string_view header);
// Per command: the command, its outcome and its anomalies.
void WriteSummary(State* s, LogReading* reading);

// ------------------------------------------------- requests (requests.cpp)

// An anomaly: marked in the transcript (below the current transfer, or at
// once when no transfer is being read) and listed for the summary.
void Anomaly(State* s, bool inline_now, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Describe(State* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Outcome(State* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A request still waiting when `what` comes (the next request, the next
// command, the end of the log).
void UnansweredBefore(State* s, bool inline_now, const char* what);
void Request(State* s, Answer answer, uint64_t wait, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void CheckExpiry(State* s);
// An answer of the kind; true when it answers the request waiting for it.
bool Answered(State* s, Answer kind, const char* what);

// ------------------------------------------- console frames (console_frames.cpp)

bool SumIsZero(const uint8_t* bytes, uint32_t n);
// The bytes of one sent entry, rebuilt into frames and named.
void SendConsoleBytes(State* s, const uint8_t* bytes, uint32_t n);
void ReceiveConsoleBytes(State* s, const uint8_t* bytes, uint32_t n);

// --------------------------------------- peripheral packets (bus_packets.cpp)

void BusUnanswered(State* s, bool inline_now);
// Bus bytes: packets with their bus escaping undone by the reassembly rule,
// or the plain bytes of a boot program.
void DescribeBusBytes(State* s, const uint8_t* bytes, uint32_t n, bool heard);

// -------------------------------------------------- boot mode (boot_mode.cpp)

// The name of a boot program's command, nullptr for one not known.
const char* BootCommandName(uint8_t command);
void SendBootBytes(State* s, const uint8_t* b, uint32_t n);
// Length of a boot program's answer to `command` whose first n bytes are
// `a`, or 0 while more must come.
uint32_t BootAnswerLength(uint8_t command, const uint8_t* a, size_t n);
void ReceiveBootBytes(State* s, const uint8_t* b, uint32_t n);

}  // namespace kxlog
