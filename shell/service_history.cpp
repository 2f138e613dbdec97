/*
 * Gathers what one command did and appends it as a CSV line to the history file. BeginHistoryEntry
 * resets the file-level state, the Note functions add to it while the command runs, and
 * FinishHistoryEntry merges it with what other modules remember (desk opened, record kept,
 * programming begun) into a HistoryEntry. That entry passes through RecordInServiceHistory and
 * AppendHistoryLine to FormatHistoryLine, which escapes each field with FormatCsvField. Without an
 * open entry the Note functions, LogWhatWasSent and FinishHistoryEntry do nothing, so
 * BeginHistoryEntry has to come first.
 */
#include "shell/service_history.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/command_names.h"
#include "resources/version.h"
#include "shell/about_box.h"
#include "shell/date_text.h"
#include "shell/failure_record.h"
#include "shell/programming_hold.h"
#include "shell/record_lines.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"
#include "shell/machine_folder.h"
#include "shell/messages.h"
#include "shell/terminal.h"

namespace {

// Set at the first failed write, so that later failures of the same run stay silent.
bool g_unwritable_said = false;

// The command being run.
bool g_entry_open = false;
char g_menu_name[64] = "";
char g_images[128] = "";
// Only a provisional result: FinishHistoryEntry lets programming begun, a failure or a closing
// override it.
CommandOutcome g_noted = CommandOutcome::kSucceeded;
char g_sent_besides[256] = "";

constexpr DWORD kBadPosition = 0xFFFFFFFF;

// Line breaks need no quotes here, because AsciiOnly turns them into '?' before they are written.
bool NeedsQuotes(const char* field) {
  return std::strpbrk(field, ",\"") != nullptr;
}

char AsciiOnly(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F ? c : '?';
}

// Appends `text` (length `length`) at out[*n]; false when it does not fit.
bool Put(char* out, size_t size, size_t* n, const char* text, size_t length) {
  // The >= keeps a byte for the NUL: with size 4 and *n 0, three characters fit and four do not. A
  // refusal leaves the text and *n untouched.
  if (*n + length >= size) return false;
  std::memcpy(out + *n, text, length);
  *n += length;
  out[*n] = 0;
  return true;
}

bool PutField(char* out, size_t size, size_t* n, const char* field) {
  const size_t length = FormatCsvField(out + *n, size - *n, field);
  // FormatCsvField returns 0 for an empty field as well as for one that does not fit, so only a
  // non-empty field makes 0 a failure.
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
  // A field such as a "b", c is written as "a ""b"", c", while one without comma or quote goes out
  // bare.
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
  // The order must match kServiceHistoryColumns. Null strings become empty fields, so that each
  // line keeps its seven columns.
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
    // Tried once more only; if the other fields alone overflow the line, nothing is written and
    // the file is not opened.
    if (!FormatHistoryLine(line, sizeof line, shorter)) return false;
  }
  // OPEN_ALWAYS creates a missing file and keeps the contents of an existing one. Others may read
  // the history meanwhile, but a program that holds it without sharing writes makes this open
  // fail.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD end = SetFilePointer(file, 0, NULL, FILE_END);
  // 0xFFFFFFFF can also be a valid low half of a position, so only GetLastError tells a failure
  // apart.
  bool ok = !(end == kBadPosition && GetLastError() != NO_ERROR);
  DWORD written = 0;
  // End position 0 means new or empty, so the column line goes first; its length leaves out the
  // array's NUL.
  if (ok && end == 0) {
    const DWORD length = static_cast<DWORD>(sizeof kServiceHistoryColumns - 1);
    ok = WriteFile(file, kServiceHistoryColumns, length, &written, NULL) && written == length;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(line));
  ok = ok && WriteFile(file, line, length, &written, NULL) && written == length;
  ok = ok && FlushFileBuffers(file);
  // CloseHandle stands left of the && so that the handle is closed even after a failed write.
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

void BeginHistoryEntry(const char* menu_text, const char* images) {
  MenuNameOf(menu_text, g_menu_name, sizeof g_menu_name);
  std::snprintf(g_images, sizeof g_images, "%s", images != nullptr ? images : "");
  // A command that notes nothing and is not marked failed therefore ends as succeeded.
  g_noted = CommandOutcome::kSucceeded;
  g_sent_besides[0] = 0;
  g_entry_open = true;
  // The desk, the record and the programming mark live in other modules; left over from the
  // previous command, they would end up in this one's line.
  ForgetOpenedDesk();
  ForgetKeptRecord();
  ForgetProgrammingBegan();
}

bool HistoryEntryOpen() {
  return g_entry_open;
}

void NoteCommandOutcome(CommandOutcome outcome) {
  if (!g_entry_open || ProgrammingBegan()) return;
  g_noted = outcome;
}

void NoteCommandSent(const char* what) {
  if (!g_entry_open || what == nullptr || what[0] == 0) return;
  const size_t length = std::strlen(g_sent_besides);
  // Appends behind what is already there; text beyond the buffer is cut, and a full buffer takes
  // nothing more.
  std::snprintf(g_sent_besides + length, sizeof g_sent_besides - length, "%s%s",
                length > 0 ? "; " : "", what);
}

namespace {

// What went out: each image with its CRC-32, then the rest.
void ComposeSent(char* sent, size_t size, CommandOutcome outcome) {
  sent[0] = 0;
  // A command that programs nothing (the stick's file) sent its image when
  // it succeeded.
  const bool images_went = ProgrammingBegan() || outcome == CommandOutcome::kSucceeded;
  size_t n = 0;
  // Walks the list by its ", " separators: in "Vexpod boot record, Vexpod" the first name has
  // length 18 and the next starts at offset 20. The last name moves the pointer onto the NUL,
  // which ends the loop.
  for (const char* name = g_images; images_went && *name != 0 && n + 1 < size;) {
    const char* end = std::strstr(name, ", ");
    const size_t length = end != nullptr ? static_cast<size_t>(end - name) : std::strlen(name);
    char one[64];
    std::snprintf(one, sizeof one, "%.*s", static_cast<int>(length), name);
    char text[128];
    if (ImageSentText(one, text, sizeof text)) {
      const int wrote = std::snprintf(sent + n, size - n, "%s%s", n > 0 ? "; " : "", text);
      // snprintf returns the length it wanted, not what it stored, so n is held at size - 1, the
      // place of the NUL; a negative result leaves n alone.
      n = wrote < 0 ? n : std::min(size - 1, n + static_cast<size_t>(wrote));
    }
    name = end != nullptr ? end + 2 : name + length;
  }
  if (g_sent_besides[0] != 0 && n + 1 < size)
    std::snprintf(sent + n, size - n, "%s%s", n > 0 ? "; " : "", g_sent_besides);
}

}  // namespace

void LogWhatWasSent() {
  if (!g_entry_open) return;
  char sent[kHistoryLineBytes / 2];
  // Passing kFailed makes the images count only if programming began; things noted by
  // NoteCommandSent are listed either way.
  ComposeSent(sent, sizeof sent, CommandOutcome::kFailed);
  if (sent[0] != 0) LogText("%s%s\n", kSentStepLogPrefix, sent);
}

void FinishHistoryEntry(HWND owner, bool closed) {
  if (!g_entry_open) return;
  // Closed before anything else, so that a second call for the same command adds no second line.
  g_entry_open = false;
  CommandOutcome outcome = g_noted;
  // Later tests win: a noted "not found" gives way to programming begun, that to a marked failure,
  // and closing overrides them all.
  if (ProgrammingBegan()) outcome = CommandOutcome::kSucceeded;
  if (CommandEndedFailed()) outcome = CommandOutcome::kFailed;
  if (closed) outcome = CommandOutcome::kClosed;
  char sent[kHistoryLineBytes / 2];
  ComposeSent(sent, sizeof sent, outcome);
  HistoryEntry entry;
  GetLocalTime(&entry.time);
  // The entry only borrows these strings, among them the local buffer, so it must not outlive this
  // call.
  entry.command = g_menu_name;
  entry.outcome = outcome;
  entry.desk = OpenedDeskInstance();
  entry.sent = sent;
  entry.record = KeptRecordName();
  RecordInServiceHistory(owner, entry);
}

void ResetServiceHistoryState() {
  g_unwritable_said = false;
  g_entry_open = false;
  g_menu_name[0] = 0;
  g_images[0] = 0;
  g_noted = CommandOutcome::kSucceeded;
  g_sent_besides[0] = 0;
}
