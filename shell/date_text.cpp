/*
 * Writes each field zero-padded, largest unit first, so texts with the same separators sort by
 * time.
 */
#include "shell/date_text.h"

#include <cstdio>

void FormatDateTime(char* out, size_t size, const SYSTEMTIME& time, char between, char within) {
  std::snprintf(out, size, "%04u-%02u-%02u%c%02u%c%02u%c%02u", time.wYear, time.wMonth, time.wDay,
                between, time.wHour, within, time.wMinute, within, time.wSecond);
}
