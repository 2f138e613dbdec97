// The service history: C:\ProgramData\Kxsfupdt\history.csv, one line for
// every menu command run (Exit aside), so that a department can say later
// which desk got which firmware, when, and how the command ended. CSV as
// RFC 4180 has it, ASCII, CR LF; the first line names the columns. Lines are
// only ever appended, each flushed before the command's closing prompt; the
// file is never rewritten or pruned.
#pragma once

#include <cstddef>

#include "platform/win.h"

constexpr char kServiceHistoryName[] = "history.csv";
constexpr char kServiceHistoryColumns[] = "time,program,command,outcome,desk,sent,record\r\n";

// How a command ended, as the history's outcome column names it.
enum class CommandOutcome {
  kSucceeded,
  kFailed,
  kNotFound,   // the desk or the peripheral was not there
  kCancelled,  // the technician said no or pressed the right arrow
  kClosed,     // the program or the session ended during the command
};
const char* OutcomeText(CommandOutcome outcome);

struct HistoryEntry {
  SYSTEMTIME time;      // local time
  const char* command;  // the menu name, "Update Console"
  CommandOutcome outcome;
  const char* desk;    // the desk's instance id, or ""
  const char* sent;    // what went to the device, or ""
  const char* record;  // the failure record's file name, or ""
};

// The longest line the history takes; a longer one is cut in its "sent"
// field, never elsewhere.
constexpr size_t kHistoryLineBytes = 1024;

// One field as CSV writes it: quoted when it holds a comma or a double
// quote (which is then doubled); bytes outside printable ASCII become '?',
// so that a line stays one line of ASCII. Returns the length written, or
// 0 with `out` empty when it does not fit.
size_t FormatCsvField(char* out, size_t size, const char* field);
// The entry's line, CR LF at its end. False when it does not fit.
bool FormatHistoryLine(char* out, size_t size, const HistoryEntry& entry);
// Appends the entry's line to the file at `path` (the column line first when
// the file is new or empty) and flushes it. False when anything failed.
bool AppendHistoryLine(const char* path, const HistoryEntry& entry);
// Appends to the per-machine history. A history that cannot be written is
// said once in a box (owned by `owner`) per run; the command goes on.
void RecordInServiceHistory(HWND owner, const HistoryEntry& entry);
// ---- the command being run
// A menu command begins: its menu name (an '&' of the menu text is dropped)
// and the embedded images it sends, by the names About Kxsfupdt lists them
// under, ", " between two ("Vexpod boot record, Vexpod"; "" for none).
void BeginHistoryEntry(const char* menu_text, const char* images);
bool HistoryEntryOpen();
// How the command came out short of a failure: the desk or the peripheral
// was not there, or the technician said no; the last word counts. Once the
// device is being programmed, neither counts any more.
void NoteCommandOutcome(CommandOutcome outcome);
// Something else that went to the device: the languages put into the desk,
// a MAC address set ("; " between two).
void NoteCommandSent(const char* what);
// The command's line, once: `closed` when the program or the session ends
// during it. The outcome is failed when the command was marked failed,
// else what was noted; the images count as sent once programming began or
// the command succeeded; the desk is the one opened, the record the one
// kept. Appended before the command's closing prompt.
void FinishHistoryEntry(HWND owner, bool closed);
// A step line "Sent: ..." with what went out, for the record of a command
// that failed (written before the record is kept; kxlog's summary names it).
void LogWhatWasSent();

// A new run: the box about an unwritable history may be shown again.
void ResetServiceHistoryState();
