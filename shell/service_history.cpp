#include "shell/service_history.h"

#include <cstdio>
#include <cstring>

#include "resources/version.h"
#include "shell/date_text.h"
#include "shell/machine_folder.h"
#include "shell/messages.h"
#include "shell/terminal.h"

namespace {

bool g_unwritable_said = false;

constexpr DWORD kBadPosition = 0xFFFFFFFF;

bool NeedsQuotes(const char* field) {
  return std::strpbrk(field, ",\"") != nullptr;
}

char AsciiOnly(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F ? c : '?';
}

// Appends `text` (length `length`) at out[*n]; false when it does not fit.
bool Put(char* out, size_t size, size_t* n, const char* text, size_t length) {
  if (*n + length >= size) return false;
  std::memcpy(out + *n, text, length);
  *n += length;
  out[*n] = 0;
  return true;
}

bool PutField(char* out, size_t size, size_t* n, const char* field) {
  const size_t length = FormatCsvField(out + *n, size - *n, field);
  if (length == 0 && field[0] != 0) return false;
  *n += length;
  return true;
}

}  // namespace

const char* OutcomeText(CommandOutcome outcome) {
  switch (outcome) {
    case CommandOutcome::kSucceeded:
      return "succeeded";
    case CommandOutcome::kFailed:
      return "failed";
    case CommandOutcome::kNotFound:
      return "not found";
    case CommandOutcome::kCancelled:
      return "cancelled";
    case CommandOutcome::kClosed:
      return "closed";
  }
  return "failed";
}

size_t FormatCsvField(char* out, size_t size, const char* field) {
  if (size == 0) return 0;
  out[0] = 0;
  const bool quoted = NeedsQuotes(field);
  size_t n = 0;
  if (quoted && !Put(out, size, &n, "\"", 1)) return 0;
  for (const char* c = field; *c != 0; ++c) {
    const char ascii = AsciiOnly(*c);
    const bool ok = ascii == '"' ? Put(out, size, &n, "\"\"", 2) : Put(out, size, &n, &ascii, 1);
    if (!ok) {
      out[0] = 0;
      return 0;
    }
  }
  if (quoted && !Put(out, size, &n, "\"", 1)) {
    out[0] = 0;
    return 0;
  }
  return n;
}

bool FormatHistoryLine(char* out, size_t size, const HistoryEntry& entry) {
  if (size == 0) return false;
  out[0] = 0;
  char time[32];
  FormatDateTime(time, sizeof time, entry.time, ' ', ':');
  const char* fields[] = {time,
                          "Kxsfupdt " KX_UPDATER_VERSION_TEXT,
                          entry.command != nullptr ? entry.command : "",
                          OutcomeText(entry.outcome),
                          entry.desk != nullptr ? entry.desk : "",
                          entry.sent != nullptr ? entry.sent : "",
                          entry.record != nullptr ? entry.record : ""};
  size_t n = 0;
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    if (i > 0 && !Put(out, size, &n, ",", 1)) return false;
    if (!PutField(out, size, &n, fields[i])) {
      out[0] = 0;
      return false;
    }
  }
  if (!Put(out, size, &n, "\r\n", 2)) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool AppendHistoryLine(const char* path, const HistoryEntry& entry) {
  char line[kHistoryLineBytes];
  if (!FormatHistoryLine(line, sizeof line, entry)) {
    // Too long: the "sent" field gives way, the rest of the line stays.
    HistoryEntry shorter = entry;
    shorter.sent = "(too long to keep)";
    if (!FormatHistoryLine(line, sizeof line, shorter)) return false;
  }
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD end = SetFilePointer(file, 0, NULL, FILE_END);
  bool ok = !(end == kBadPosition && GetLastError() != NO_ERROR);
  DWORD written = 0;
  if (ok && end == 0) {
    const DWORD length = static_cast<DWORD>(sizeof kServiceHistoryColumns - 1);
    ok = WriteFile(file, kServiceHistoryColumns, length, &written, NULL) && written == length;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(line));
  ok = ok && WriteFile(file, line, length, &written, NULL) && written == length;
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  return ok;
}

void RecordInServiceHistory(HWND owner, const HistoryEntry& entry) {
  char path[MAX_PATH];
  if (MachineFilePath(kServiceHistoryName, path, sizeof path) && AppendHistoryLine(path, entry))
    return;
  if (g_unwritable_said) return;
  g_unwritable_said = true;
  char text[MAX_PATH + 256];
  std::snprintf(text, sizeof text, PickMessage(kMsgHistoryUnwritable),
                path[0] != 0 ? path : "C:\\ProgramData\\Kxsfupdt\\history.csv");
  MessageBoxA(owner, text, "Service history", MB_OK | MB_ICONWARNING);
}

void ResetServiceHistoryState() {
  g_unwritable_said = false;
}
