// Reading a traffic log ("TEMP\log.txt", or a failure record kept from one)
// as a protocol transcript: one line per transfer with its time from the
// start and the gap to the transfer before, console frames rebuilt and
// named, boot-mode bytes and KX-LINK packets named, checksums checked, and
// what went wrong marked with "!!".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much later than its wait an answer may stand in the log and still
// count as in time. A stamp is taken before its entry is written, and the
// program starts its wait only once the request's entry is written and the
// request is on its way; a repaint of the window may come between. Each of
// these may lose the processor for a tick of the Windows scheduler (15.6 ms):
// two ticks, rounded up.
constexpr uint32_t kWaitToleranceMicros = 32000;

// How far a stamp may lie behind the one before it and still be read as
// earlier (the two threads' entries out of stamp order): an entry that took
// longer to be written than this is taken for a wrap of the counter. Far more
// than any write takes; only a pause that falls within this much of the
// counter's full round (71.6 minutes) is misread.
constexpr uint32_t kMaxStepBackMicros = 60'000'000;

struct LogReading {
  // One line per transfer and step line, anomalies marked below their line.
  std::string transcript;
  // Per command (header line): the command, its outcome and its anomalies.
  std::string summary;
  int anomalies = 0;
  // Transfer entries read (sent and received).
  int entries = 0;
  // "Kxsfupdt 2.02" from a record's first line; empty for a plain log.
  std::string program;
  // The program's failure mark was read: the command failed, whether or not
  // anything went to the desk before (a USB stick that could not be written).
  bool failure_marked = false;
};

// kxlog's verdict, its exit code (kxlog/command_line.h): kKxlogClean when the
// log reads cleanly, kKxlogAnomalies when it shows anomalies (the failure
// mark among them, with or without a transfer entry), kKxlogNothingToRead
// when it holds neither a transfer entry nor the failure mark.
int LogVerdict(const LogReading& reading);

// Reads the text of a traffic log. Lines that are neither a transfer nor a
// step line are shown as they are; nothing in the text can make it fail.
void ReadTrafficLog(const char* text, size_t length, LogReading* reading);
