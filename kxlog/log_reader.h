// Reading a traffic log ("TEMP\log.txt", or a failure record kept from one)
// as a protocol transcript: one line per transfer with its time from the
// start and the gap to the transfer before, console frames rebuilt and
// named, boot-mode bytes and KX-LINK packets named, checksums checked, and
// what went wrong marked with "!!".
#pragma once

#include <cstddef>
#include <string>

struct LogReading {
  // One line per transfer and step line, anomalies marked below their line.
  std::string transcript;
  // Per command (header line): the command, its outcome and its anomalies.
  std::string summary;
  int anomalies = 0;
};

// Reads the text of a traffic log. Lines that are neither a transfer nor a
// step line are shown as they are; nothing in the text can make it fail.
void ReadTrafficLog(const char* text, size_t length, LogReading* reading);
