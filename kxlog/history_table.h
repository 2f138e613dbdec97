// kxlog --history: the program's service history (history.csv in its
// per-machine folder) as an aligned table, in the order the commands ran
// (newest last), optionally only the lines of one desk or from one day on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The fields of one CSV line (RFC 4180: quoted fields, doubled quotes).
// False when the line is not well formed (an open quote, text after a
// closing quote).
bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields);

struct HistoryFilter {
  const char* desk = nullptr;   // lines whose desk holds this text (any case)
  const char* since = nullptr;  // "YYYY-MM-DD": lines from that day on
};

// True when `day` reads as YYYY-MM-DD with a real month and day.
bool IsHistoryDay(const char* day);

// Prints the history held in `text` as a table; `path` names it in messages.
// Exit code 0, or 2 when it holds no command line (kKxlogNothingToRead).
int ShowServiceHistory(const char* path, const char* text, size_t length,
                       const HistoryFilter& filter);
