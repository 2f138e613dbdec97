// Reading the entries of a traffic log: step lines and command headers as
// they are, each transfer's time, direction and bytes handed to the reader
// of console frames or of boot-mode bytes.
#include "kxlog/log_reader.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kxlog/reader_state.h"
#include "shell/hex_text.h"

namespace kxlog {
namespace {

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

// The eight digits of a transfer's time stamp.
bool ParseHex32(const char* p, const char* end, uint32_t* value) {
  if (end - p < 8) return false;
  return ParseHexDigits(p, 8, value);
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
    const int high = HexDigitValue(p[0]);
    const int low = HexDigitValue(p[1]);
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
        SendConsoleBytes(s, g_entry, n);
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
}  // namespace kxlog

void ReadTrafficLog(const char* text, size_t length, LogReading* reading) {
  reading->transcript.clear();
  reading->summary.clear();
  reading->anomalies = 0;
  kxlog::State state;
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
      kxlog::TransferLine(&state, line, line_length);
    else if (line_length > 0)
      kxlog::StepLine(&state, line, line_length);
    at = end + 1;
  }
  kxlog::EndOfCommand(&state, true, "the log ends");
  kxlog::WriteSummary(&state, reading);
}
