// kxlog's reader over arbitrary text, and over well-formed entries that carry
// arbitrary bytes at arbitrary times: it never reads or writes out of
// bounds, every anomaly it counts is marked in the transcript, and the
// summary has a block for every command.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kxlog/log_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

size_t Count(const std::string& text, const char* what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

void ReadAndCheck(const std::string& text) {
  LogReading reading;
  ReadTrafficLog(text.data(), text.size(), &reading);
  Check(reading.anomalies >= 0);
  // Each anomaly is a line of its own (step lines may hold any text, "!!"
  // included, but never at the start of a line).
  const std::string marked = "\n" + reading.transcript;
  Check(Count(marked, "\n                            !! ") ==
        static_cast<size_t>(reading.anomalies));
  // A record's first line names the program; the summary then opens with it.
  std::string summary = reading.summary;
  if (!reading.program.empty()) {
    const std::string program_line = "program: " + reading.program + "\n";
    Check(summary.rfind(program_line, 0) == 0);
    summary.erase(0, program_line.size());
  }
  Check(summary.rfind("command: ", 0) == 0);
  summary = "\n" + summary;
  Check(Count(summary, "\ncommand: ") == Count(summary, "\noutcome: "));
}

// The input as entries: a header choice, then per entry a direction byte,
// a time step (2 bytes), a count and that many bytes.
std::string AsEntries(const uint8_t* data, size_t size) {
  static const char* const kHeaders[] = {"-----User Update-----\n", "-----Boot Update-----\n",
                                         "-----Vinculum Update-----\n", "-----Remote Update-----\n",
                                         ""};
  std::string text = kHeaders[data[0] % 5];
  uint32_t time = 0;
  size_t at = 1;
  while (at + 4 <= size) {
    const bool sent = (data[at] & 1) != 0;
    time += static_cast<uint32_t>(data[at + 1] << 8 | data[at + 2]) * ((data[at] >> 1) + 1u);
    size_t count = data[at + 3];
    at += 4;
    if (count > size - at) count = size - at;
    char head[64];
    std::snprintf(head, sizeof head, "Time:%08x %s Nbytes:%zu ", time, sent ? "Mesa<-" : "->PC",
                  count);
    text += head;
    for (size_t i = 0; i < count; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x ", data[at + i]);
      text += hex;
    }
    text += "\n";
    at += count;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ReadAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  ReadAndCheck(AsEntries(data, size));
  return 0;
}
