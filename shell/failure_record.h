// Failure records: when a command ends on its failure path, the traffic log
// as it stands is copied into the per-machine folder under a name that gives
// the date, the time and the command, e.g.
// "2026-12-16_14-03-22_update-console.log", after one first line that names
// the program and its version ("Kxsfupdt 2.02\r\n"). 50 of the program's
// own records are kept (shell/record_names.h); other files stay. The
// traffic log itself is left as it is, and a copy that fails is not made.
#pragma once

#include <cstddef>

#include "platform/win.h"
#include "shell/record_names.h"

constexpr int kFailureRecordsKept = 50;

// A command starts: no failure yet; `command` is its menu number (0 outside
// any command, for instance at start-up).
void BeginCommandRecord(unsigned command);
// The command is on its failure path (FailCommand, FatalError); what the
// terminal shows plays no part.
void MarkCommandFailed();
bool CommandFailed();
// The text the failure printed, kept on one line (the breaks around it
// dropped, those inside it made blanks); "" while the command has not
// failed through FailCommand.
constexpr size_t kFailureTextBytes = 256;
void NoteFailureText(const char* printed);
// The command was marked failed, whether or not its record has been kept
// since (until the next command begins).
bool CommandEndedFailed();
// The file name of the record kept for the command; "" when none was since
// ForgetKeptRecord.
const char* KeptRecordName();
void ForgetKeptRecord();
const char* CommandFailureText();
// A command has begun and its record is not settled yet.
bool CommandRecordOpen();
// After the command (or before a fatal end): keeps the record when the
// command failed.
void KeepFailureRecord();
// The command goes on but may never end (the PC goes to sleep): keeps its
// record now and leaves it marked failed, so that its end keeps the whole
// record in place of this one.
void KeepInterimFailureRecord();

// WM_ENDSESSION: when the session ends (TRUE) during a command, a step line
// says that Windows ended it, the command is marked failed and its record is
// kept (on the disk) before this returns, for Windows may end the process
// right after; the traffic log goes, so that it is not kept twice.
void OnEndSession(WPARAM ending);
// At start, before the traffic log is used: a log left by a run that never
// closed (power lost, process ended) is kept as a failure record of the
// command it holds (its last header line; "start" when none), with a step
// line saying that the program did not close, and then deleted. An empty
// log is only deleted.
void KeepLeftTrafficLog();
// The command whose header line comes last in the log text; 0 for none.
unsigned CommandOfLog(const char* text);
void ResetFailureRecordState();

// The name of a record: "YYYY-MM-DD_hh-mm-ss_<command>.log".
void FailureRecordName(char* name, size_t size, const SYSTEMTIME& time, const char* command);
// Writes the first line and copies the traffic log into `folder` under the
// time's name (with "-2" to "-9" added when that name is taken); `written`
// gets the name used (may be null). False when no copy was made; a partial
// copy is removed.
bool SaveFailureRecord(const char* folder, const SYSTEMTIME& time, const char* command,
                       char* written = nullptr, size_t written_size = 0);
// While `folder` holds more than `keep` of the program's own records, removes
// the oldest other than `newest` (the record just written, never removed;
// may be null): first those dated later than `newest` (written before the
// clock was set back), earliest name first, then the earliest of the rest.
// Other files stay.
void PruneFailureRecords(const char* folder, int keep, const char* newest = nullptr);
