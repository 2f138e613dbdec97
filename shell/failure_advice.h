// What a technician does next: one row for each failure the program can
// print (every diagnostic, every cause of "...ERROR...", a desk or a
// peripheral not found, each fault of the USB stick), with its likely cause
// and the next step. The screen's texts stay as they are; kxlog's summary
// prints the row of the failure a record holds, and the technician guide's
// "When a command fails" carries the same table, made from this one.
// Data only: kxlog links it without any of the program's procedures.
#pragma once

#include <cstddef>

struct FailureAdvice {
  // The failure's text as the program prints it, without the line breaks
  // around it; '*' stands for any text (a byte's hex digits, a name).
  const char* text;
  const char* cause;
  const char* next_step;
};

// Every row, most particular first.
const FailureAdvice* FailureAdviceRows(size_t* count);
// The row whose text matches `printed` (line breaks and blanks around it do
// not count), or nullptr.
const FailureAdvice* FailureAdviceFor(const char* printed);
// True when `text` matches `pattern`, '*' standing for any run of characters.
bool MatchesFailureText(const char* pattern, const char* text);
// The table as the guide carries it, NUL-terminated, cut to `size`.
size_t FormatFailureAdviceTable(char* out, size_t size);
