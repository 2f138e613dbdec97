/*
 * Prints CSV history text as an aligned table on stdout. ShowServiceHistory has Lines cut the text
 * and SplitCsvLine break each line into fields, and keeps the rows with the full set of columns.
 * The filter then picks from those rows, and column widths are measured over the picked ones, so
 * the table starts only after the whole text has been read.
 */
#include "kxlog/history_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kxlog/command_line.h"

namespace {

// The history's columns, as its first line names them.
constexpr const char* kColumns[] = {"time", "program", "command", "outcome",
                                    "desk", "sent",    "record"};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
constexpr size_t kDeskColumn = 4;

// An empty `part` matches every text. The casts are needed because tolower is undefined for the
// negative values a plain char can hold.
bool HoldsAnyCase(const std::string& text, const char* part) {
  const size_t length = std::strlen(part);
  if (length == 0) return true;
  for (size_t i = 0; i + length <= text.size(); ++i) {
    size_t j = 0;
    while (j < length && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                             std::tolower(static_cast<unsigned char>(part[j])))
      ++j;
    if (j == length) return true;
  }
  return false;
}

// The lines of `text`, CR LF or LF ended, without their ends.
std::vector<std::string> Lines(const char* text, size_t length) {
  std::vector<std::string> lines;
  size_t start = 0;
  // i goes one step past the last character so that a last line without a line end is still taken:
  // "a\r\nb" gives "a" and "b". The bound is tested before text[i] is read.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\n') continue;
    size_t end = i;
    if (end > start && text[end - 1] == '\r') --end;
    if (end > start || i < length) lines.emplace_back(text + start, end - start);
    start = i + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool IsColumnLine(const std::vector<std::string>& fields) {
  if (fields.size() != kColumnCount) return false;
  for (size_t i = 0; i < kColumnCount; ++i)
    if (fields[i] != kColumns[i]) return false;
  return true;
}

}  // namespace

// On false, `fields` holds just the fields before the bad one, so callers must not use it then. An
// empty line gives one empty field.
bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields) {
  fields->clear();
  std::string field;
  size_t i = 0;
  for (;;) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;  // the quote never closed
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') return false;
    } else {
      while (i < line.size() && line[i] != ',') {
        if (line[i] == '"') return false;  // a quote inside an unquoted field
        field += line[i++];
      }
    }
    fields->push_back(field);
    if (i >= line.size()) return true;
    // A comma opens another field even at the line's end: "a," gives "a" and an empty field.
    ++i;  // the comma
  }
}

bool IsHistoryDay(const char* day) {
  // The length is settled first, so the fixed positions read here and below lie inside the string.
  if (day == nullptr || std::strlen(day) != 10 || day[4] != '-' || day[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  const int month = (day[5] - '0') * 10 + (day[6] - '0');
  const int date = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

int ShowServiceHistory(const char* path, const char* text, size_t length,
                       const HistoryFilter& filter) {
  std::vector<std::vector<std::string>> rows;
  int unreadable = 0;
  std::vector<std::string> fields;
  for (const std::string& line : Lines(text, length)) {
    if (line.empty()) continue;
    if (!SplitCsvLine(line, &fields) || fields.size() != kColumnCount) {
      ++unreadable;
      continue;
    }
    if (IsColumnLine(fields)) continue;
    rows.push_back(fields);
  }
  if (rows.empty()) {
    std::fprintf(stderr,
                 "kxlog: %s holds no command yet. Kxsfupdt adds a line when a menu command "
                 "ends.\n",
                 path);
    return kKxlogNothingToRead;
  }
  std::vector<std::vector<std::string>> shown;
  for (const auto& row : rows) {
    if (filter.desk != nullptr && !HoldsAnyCase(row[kDeskColumn], filter.desk)) continue;
    // Zero-padded dates sort as text the way they sort as days: "2024-03-09" compares below
    // "2024-03-10" and is dropped, while a row of the day itself stays.
    if (filter.since != nullptr && row[0].compare(0, 10, filter.since) < 0) continue;
    shown.push_back(row);
  }
  size_t width[kColumnCount];
  for (size_t c = 0; c < kColumnCount; ++c) width[c] = std::strlen(kColumns[c]);
  for (const auto& row : shown)
    for (size_t c = 0; c < kColumnCount; ++c)
      if (row[c].size() > width[c]) width[c] = row[c].size();
  auto print_row = [&](const auto& cell) {
    std::string out;
    for (size_t c = 0; c < kColumnCount; ++c) {
      const std::string value = cell(c);
      out += value;
      // The subtraction is unsigned and would wrap if a value were wider than its column; the
      // widths above take in the column names and every shown row. With width 7, "desk" gets 7 - 4
      // + 2 = 5 spaces.
      if (c + 1 < kColumnCount) out.append(width[c] - value.size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  };
  print_row([&](size_t c) { return std::string(kColumns[c]); });
  for (const auto& row : shown) print_row([&](size_t c) { return row[c]; });
  if (shown.empty()) std::fprintf(stdout, "(none of its %zu lines matches)\n", rows.size());
  if (unreadable > 0)
    std::fprintf(stderr, "kxlog: %d line(s) of %s could not be read and are not shown.\n",
                 unreadable, path);
  return kKxlogClean;
}
