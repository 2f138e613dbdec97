// Reading the entries of a traffic log: step lines and command headers as
// they are, each transfer's time, direction and bytes handed to the reader
// of console frames or of boot-mode bytes.
#include "kxlog/log_reader.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kxlog/command_headers.h"
#include "kxlog/command_line.h"
#include "console/vinculum_update.h"
#include "kxlog/reader_state.h"
#include "shell/hex_text.h"
#include "shell/record_lines.h"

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

void StepLine(State* s, const std::string& line) {
  if (line == LineText(kFailedStepLogLine)) {
    s->r.out->transcript += kIndent + "-- " + line + "\n";
    Anomaly(s, true, "the program ended the command as failed");
    Outcome(s, "failed");
    s->r.failed = true;
    s->r.out->failure_marked = true;
    return;
  }
  if (line.rfind(kFailureStepLogPrefix, 0) == 0) {
    Section& section = Current(s);
    section.failure = line.substr(sizeof kFailureStepLogPrefix - 1);
    // The stick's own fault, logged before it, says more than its screen.
    if (section.advice == nullptr) section.advice = FailureAdviceFor(section.failure.c_str());
    s->r.out->transcript += kIndent + ("-- " + line) + "\n";
    return;
  }
  if (line.rfind(kStickFaultLogPrefix, 0) == 0) {
    Section& section = Current(s);
    section.advice = FailureAdviceFor(line.c_str());
    section.detail = line;
    s->r.out->transcript += kIndent + ("-- " + line) + "\n";
    Anomaly(s, true, "the write to the USB stick failed: %s",
            line.c_str() + sizeof kStickFaultLogPrefix - 1);
    return;
  }
  if (line.rfind(kDeskStepLogPrefix, 0) == 0) {
    Current(s).desk = line.substr(sizeof kDeskStepLogPrefix - 1);
    s->r.out->transcript += kIndent + ("-- " + line) + "\n";
    return;
  }
  if (line.rfind(kSentStepLogPrefix, 0) == 0) {
    Current(s).sent = line.substr(sizeof kSentStepLogPrefix - 1);
    s->r.out->transcript += kIndent + ("-- " + line) + "\n";
    return;
  }
  const size_t dashes = 5;
  if (line.size() > 2 * dashes && line.compare(0, dashes, "-----") == 0 &&
      line.compare(line.size() - dashes, dashes, "-----") == 0) {
    EndOfCommand(s, true, "the next command");
    const std::string command = line.substr(dashes, line.size() - 2 * dashes);
    HeaderSection(s, command);
    const KxlogCommand* known = FindKxlogCommand(line);
    s->r.failed = false;
    s->r.boot_mode = known != nullptr && known->boot_mode;
    s->r.vexpod = known != nullptr && known->vexpod_echo;
    s->r.vexpod_synced = false;
    s->r.wake_up_due = known != nullptr && known->wakes_the_desk;
    s->r.boot_unit = 128;
    s->r.out->transcript += "== " + command + " ==\n";
    return;
  }
  s->r.out->transcript += kIndent + ("-- " + line) + "\n";
}

void Unreadable(State* s, const std::string& text) {
  s->r.out->transcript += kIndent + "?? " + text + "\n";
  Anomaly(s, true, "unreadable entry");
}

// One line of the log as written, or one transfer entry put together again.
struct Item {
  enum class Kind { kTransfer, kStep, kUnreadable } kind = Kind::kStep;
  std::string text;  // step lines and unreadable entries
  uint32_t raw = 0;  // the counter clock's stamp
  int64_t time = 0;  // microseconds from the first transfer
  bool sent = false;
  uint32_t announced = 0;
  bool counted = false;
  std::vector<uint8_t> bytes;
  // The first digit of a byte whose second digit went into the entry's next
  // piece: the program's stream writes an entry in buffer-sized pieces,
  // wherever the buffer happens to end. 0: none.
  char cut_digit = 0;
};

Item TextItem(Item::Kind kind, std::string text) {
  Item item;
  item.kind = kind;
  item.text = std::move(text);
  return item;
}

// Appends the byte pairs from p to end; returns where the first text that is
// no pair of hexadecimal digits begins (end when there is none); what came
// before it is kept.
const char* ParseBytesUpTo(const char* p, const char* end, std::vector<uint8_t>* bytes) {
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) return end;
    if (end - p < 2) return p;
    const int high = HexDigitValue(p[0]);
    const int low = HexDigitValue(p[1]);
    if (high < 0 || low < 0) return p;
    bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    p += 2;
  }
  return end;
}

bool ParseBytes(const char* p, const char* end, std::vector<uint8_t>* bytes) {
  return ParseBytesUpTo(p, end, bytes) == end;
}

// The bytes of one piece of an entry; a lone digit at the piece's end is kept
// for the next piece.
void ParsePiece(const char* p, const char* end, Item* item) {
  const char* stop = ParseBytesUpTo(p, end, &item->bytes);
  item->cut_digit = end - stop == 1 && HexDigitValue(*stop) >= 0 ? *stop : 0;
}

// The next piece of an open entry: the second digit of the byte cut at the
// end of the piece before, if one was, then byte pairs only.
bool IsRestOf(const Item& open, const char* p, const char* end) {
  if (p >= end) return false;
  if (open.cut_digit != 0 && HexDigitValue(*p++) < 0) return false;
  std::vector<uint8_t> ignored;
  return ParseBytes(p, end, &ignored);
}

void ParseRest(const char* p, const char* end, Item* open) {
  if (open->cut_digit != 0) {
    open->bytes.push_back(
        static_cast<uint8_t>(HexDigitValue(open->cut_digit) << 4 | HexDigitValue(*p++)));
  }
  ParsePiece(p, end, open);
}

// "Time:<8 digits> <direction> Nbytes:<count> <bytes>".
bool ParseTransfer(const char* text, const char* end, Item* item) {
  const char* p = text + 5;  // "Time:"
  if (end - p < 8 || !ParseHexDigits(p, 8, &item->raw)) return false;
  p += 8;
  if (end - p >= 6 && std::strncmp(p, " ->PC ", 6) == 0) {
    item->sent = false;
    p += 6;
  } else if (end - p >= 8 && std::strncmp(p, " Mesa<- ", 8) == 0) {
    item->sent = true;
    p += 8;
  } else {
    return false;
  }
  if (end - p >= 7 && std::strncmp(p, "Nbytes:", 7) == 0) {
    p += 7;
    while (p < end && *p >= '0' && *p <= '9' && item->announced < 100000) {
      item->announced = item->announced * 10 + static_cast<uint32_t>(*p - '0');
      item->counted = true;
      ++p;
    }
  }
  // Text after the bytes is not part of them; the count tells what is missing.
  ParsePiece(p, end, item);
  item->kind = Item::Kind::kTransfer;
  return true;
}

bool Complete(const Item& item) {
  return item.counted && item.bytes.size() >= item.announced;
}

// The lines of the log as items. Entries of the two threads may meet: a long
// entry written in pieces can have entries of the other thread between its
// pieces, the first on its line ("...7f 02 00 Time:0000abcd ->PC Nbytes:4
// 80 7f 04 fd"), any others on lines of their own, and its own rest on the
// line after them. Such an entry is put together again and comes before the
// entries written inside it.
class ItemReader {
 public:
  explicit ItemReader(std::vector<Item>* items) : items_(items) {}

  void Line(const char* line, size_t length) {
    const char* end = line + length;
    const char* first_time = Find(line, end);
    // The rest of an entry comes on the line after its piece, or after whole
    // entries of the other thread written meanwhile.
    if (first_time == line && !(open_ && OtherThreadOnly(line, end))) Flush();
    if (first_time != line) {
      const char* text_end = first_time != nullptr ? first_time : end;
      if (open_ && IsRestOf(partial_, line, text_end)) {
        ParseRest(line, text_end, &partial_);
        if (Complete(partial_)) Flush();
      } else {
        Flush();
        Push(TextItem(Item::Kind::kStep, std::string(line, text_end)));
      }
    }
    for (const char* at = first_time; at != nullptr;) {
      const char* next = Find(at + 5, end);
      const char* piece_end = next != nullptr ? next : end;
      Item item;
      if (!ParseTransfer(at, piece_end, &item)) {
        Flush();
        Push(TextItem(Item::Kind::kUnreadable, std::string(at, piece_end)));
      } else if (!Complete(item) && !open_) {
        partial_ = std::move(item);
        open_ = true;
      } else if (!Complete(item)) {
        // A second unfinished entry: the first gets no rest.
        Flush();
        partial_ = std::move(item);
        open_ = true;
      } else {
        Push(std::move(item));
      }
      at = next;
    }
  }

  // The entry still waiting for its rest goes as it is, then the entries
  // written inside it.
  void Flush() {
    if (!open_) return;
    open_ = false;
    items_->push_back(std::move(partial_));
    for (Item& held : held_) items_->push_back(std::move(held));
    held_.clear();
  }

 private:
  static const char* Find(const char* from, const char* end) {
    for (const char* p = from; end - p >= 5; ++p)
      if (std::strncmp(p, "Time:", 5) == 0) return p;
    return nullptr;
  }
  // True when the line holds only whole entries of the other thread, the
  // other direction than the open entry's: the open entry's own thread has
  // not gone on, so its rest may still come.
  bool OtherThreadOnly(const char* line, const char* end) const {
    for (const char* at = line; at != nullptr;) {
      const char* next = Find(at + 5, end);
      Item item;
      if (!ParseTransfer(at, next != nullptr ? next : end, &item) || !Complete(item) ||
          item.sent == partial_.sent)
        return false;
      at = next;
    }
    return true;
  }
  void Push(Item item) {
    if (open_)
      held_.push_back(std::move(item));
    else
      items_->push_back(std::move(item));
  }

  std::vector<Item>* items_;
  Item partial_;
  bool open_ = false;
  std::vector<Item> held_;
};

// Times from the first transfer. The stamp is taken before its entry is
// written, so entries of the two threads come out of stamp order, but only
// by the time an entry takes to be written: a stamp behind the one before by
// at most kMaxStepBackMicros is earlier. Any other stamp is later, across the
// counter's wrap after 2^32 us if need be: a pause of 40 minutes at a prompt
// (more than half the counter's round) is still a pause forward.
void ComputeTimes(std::vector<Item>* items) {
  bool first = true;
  uint32_t last_raw = 0;
  int64_t time = 0;
  for (Item& item : *items) {
    if (item.kind != Item::Kind::kTransfer) continue;
    if (!first) {
      const uint32_t back = last_raw - item.raw;
      if (back != 0 && back <= kMaxStepBackMicros)
        time -= back;
      else
        time += static_cast<uint32_t>(item.raw - last_raw);
    }
    first = false;
    last_raw = item.raw;
    item.time = time;
  }
}

// Transfers are read in stamp order; step lines stay where the program
// wrote them.
void SortByStamp(std::vector<Item>* items) {
  std::vector<Item>& v = *items;
  for (size_t i = 1; i < v.size(); ++i) {
    for (size_t j = i; j > 0; --j) {
      if (v[j].kind != Item::Kind::kTransfer || v[j - 1].kind != Item::Kind::kTransfer) break;
      if (v[j - 1].time <= v[j].time) break;
      std::swap(v[j - 1], v[j]);
    }
  }
}

void TransferLine(State* s, const Item& item) {
  ++s->r.out->entries;
  if (s->sections.empty()) s->traffic_before_header = true;
  s->r.now = item.time;
  CheckExpiry(s);
  s->r.line.clear();
  s->r.notes.clear();
  const uint32_t n = static_cast<uint32_t>(item.bytes.size());
  if (!item.counted || item.announced > n)
    Anomaly(s, false, "entry cut short: %u bytes announced, %u listed", item.announced, n);
  else if (item.announced < n)
    Anomaly(s, false, "entry too long: %u bytes announced, %u listed", item.announced, n);
  const uint8_t* bytes = item.bytes.data();
  // The boot program's commands never begin with a console frame's start:
  // a frame sent after a boot-mode command belongs to the next command.
  if (n > 0 && item.sent && s->r.boot_mode && bytes[0] == kFrameStart) {
    EndOfCommand(s, true, "the next command");
    s->r.boot_mode = false;
  }
  if (n > 0) {
    if (item.sent) {
      if (s->r.boot_mode) {
        SendBootBytes(s, bytes, n);
      } else {
        SendConsoleBytes(s, bytes, n);
      }
    } else if (s->r.boot_mode) {
      ReceiveBootBytes(s, bytes, n);
    } else {
      ReceiveConsoleBytes(s, bytes, n);
    }
  }
  Append(&s->r.out->transcript, "%12.3f ms %+12.3f  %s  ", Ms(s->r.now),
         Ms(s->r.now - s->r.previous), item.sent ? "sent" : "recv");
  s->r.out->transcript += s->r.line + "\n";
  s->r.out->transcript += s->r.notes;
  s->r.previous = s->r.now;
}

}  // namespace
}  // namespace kxlog

int LogVerdict(const LogReading& reading) {
  if (reading.entries == 0 && !reading.failure_marked) return kKxlogNothingToRead;
  return reading.anomalies > 0 ? kKxlogAnomalies : kKxlogClean;
}

void ReadTrafficLog(const char* text, size_t length, LogReading* reading) {
  reading->transcript.clear();
  reading->summary.clear();
  reading->anomalies = 0;
  reading->entries = 0;
  reading->program.clear();
  reading->failure_marked = false;
  std::vector<kxlog::Item> items;
  kxlog::ItemReader item_reader(&items);
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\n') ++end;
    size_t line_end = end;
    while (line_end > at && (text[line_end - 1] == '\r' || text[line_end - 1] == ' ')) --line_end;
    const char* line = text + at;
    const size_t line_length = line_end - at;
    const size_t name_length = sizeof kRecordProgramName - 1;
    if (at == 0 && line_length > name_length &&
        std::strncmp(line, kRecordProgramName, name_length) == 0)
      reading->program.assign(line, line_length);
    else if (line_length > 0)
      item_reader.Line(line, line_length);
    at = end + 1;
  }
  item_reader.Flush();
  kxlog::ComputeTimes(&items);
  kxlog::SortByStamp(&items);

  kxlog::State state;
  state.r.out = reading;
  ResetFrameReassembly(&state.r.received);
  if (!reading->program.empty()) reading->transcript += "program: " + reading->program + "\n";
  for (const kxlog::Item& item : items) {
    switch (item.kind) {
      case kxlog::Item::Kind::kTransfer:
        kxlog::TransferLine(&state, item);
        break;
      case kxlog::Item::Kind::kStep:
        kxlog::StepLine(&state, item.text);
        break;
      case kxlog::Item::Kind::kUnreadable:
        kxlog::Unreadable(&state, item.text);
        break;
    }
  }
  kxlog::EndOfCommand(&state, true, "the log ends");
  if (!reading->program.empty()) reading->summary += "program: " + reading->program + "\n";
  kxlog::WriteSummary(&state, reading);
}
