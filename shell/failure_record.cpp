#include "shell/failure_record.h"

#include <cstdio>
#include <cstring>

#include "app/command_names.h"
#include "resources/command_ids.h"
#include "resources/version.h"
#include "shell/command_session.h"
#include "shell/date_text.h"
#include "shell/machine_folder.h"
#include "shell/record_lines.h"
#include "shell/service_history.h"
#include "usblink/traffic_log.h"

namespace {

bool g_command_failed = false;
unsigned g_command = 0;
char g_failure_text[kFailureTextBytes] = "";
// The command was marked failed (still so after its record was kept).
bool g_ended_failed = false;
// The name of the record kept for the command, "" while none is.
char g_kept_record[MAX_PATH] = "";
// Windows has ended the session: the process may be gone at any moment, and
// the one record of the command is kept already.
bool g_session_ended = false;
// The record kept for the running command while it went on (before the PC
// went to sleep); the command's final record replaces it.
char g_interim_record[MAX_PATH] = "";

// The step lines of a command cut from outside.
constexpr char kSessionEndedLine[] = "Windows ended the session\n";
constexpr char kDidNotCloseLine[] = "The program did not close\n";

// Which command a traffic log holds: its last header line names it.
struct HeaderCommand {
  const char* header;
  unsigned command;
};
constexpr HeaderCommand kHeaderCommands[] = {
    {kUserUpdateHeader, IDM_UPDATE_CONSOLE},      {kBootUpdateHeader, IDM_UPDATE_CONSOLE},
    {kVinculumUpdateHeader, IDM_VINCULUM_CABLE},  {kRemoteUpdateHeader, IDM_UPDATE_REMOTE},
    {kReceiverUpdateHeader, IDM_UPDATE_RECEIVER}, {kVexpodUpdateHeader, IDM_UPDATE_VEXPOD},
    {kRemoteTestHeader, IDM_TEST_REMOTE},         {kReceiverTestHeader, IDM_TEST_RECEIVER},
    {kVexpodTestHeader, IDM_TEST_VEXPOD},
};

// Copy buffer: the log goes over in pieces of this size.
char g_copy_buffer[65536];

bool CopyFileContents(HANDLE from, HANDLE to) {
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, g_copy_buffer, sizeof g_copy_buffer, &read, NULL)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!WriteFile(to, g_copy_buffer, read, &written, NULL) || written != read) return false;
  }
}

}  // namespace

void ResetFailureRecordState() {
  g_command_failed = false;
  g_command = 0;
  g_session_ended = false;
  g_interim_record[0] = 0;
}

void BeginCommandRecord(unsigned command) {
  g_command = command;
  g_command_failed = false;
  g_failure_text[0] = 0;
  g_ended_failed = false;
  g_interim_record[0] = 0;
}

bool CommandEndedFailed() {
  return g_ended_failed;
}

const char* KeptRecordName() {
  return g_kept_record;
}

void ForgetKeptRecord() {
  g_kept_record[0] = 0;
}

void NoteFailureText(const char* printed) {
  while (*printed == '\n' || *printed == '\r' || *printed == ' ') ++printed;
  size_t n = 0;
  for (; printed[n] != 0 && n + 1 < sizeof g_failure_text; ++n)
    g_failure_text[n] = printed[n] == '\n' || printed[n] == '\r' ? ' ' : printed[n];
  while (n > 0 && g_failure_text[n - 1] == ' ') --n;
  g_failure_text[n] = 0;
}

const char* CommandFailureText() {
  return g_failure_text;
}

void MarkCommandFailed() {
  g_command_failed = true;
  g_ended_failed = true;
}

bool CommandFailed() {
  return g_command_failed;
}

bool CommandRecordOpen() {
  return g_command != 0;
}

void FailureRecordName(char* name, size_t size, const SYSTEMTIME& time, const char* command) {
  FormatDateTime(name, size, time, '_', '-');
  const size_t length = std::strlen(name);
  std::snprintf(name + length, size - length, "_%s.log", command);
}

bool SaveFailureRecord(const char* folder, const SYSTEMTIME& time, const char* command,
                       char* written, size_t written_size) {
  if (written != nullptr && written_size > 0) written[0] = 0;
  // A command that failed before anything was logged (the USB stick) still
  // leaves its record, empty.
  HANDLE log = CreateFileA(TrafficLogPath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return false;
  char name[MAX_PATH];
  FailureRecordName(name, sizeof name, time, command);
  const size_t stem = std::strlen(name) - 4;  // before ".log"
  char path[MAX_PATH];
  char made[MAX_PATH] = "";
  HANDLE record = INVALID_HANDLE_VALUE;
  // Two failures within one second: the second record gets "-2" and so on.
  for (int copy = 1; copy <= 9 && record == INVALID_HANDLE_VALUE; ++copy) {
    char copy_name[MAX_PATH];
    std::snprintf(copy_name, sizeof copy_name, "%.*s-%d.log", static_cast<int>(stem), name, copy);
    const char* try_name = copy == 1 ? name : copy_name;
    if (!FolderFilePath(path, sizeof path, folder, try_name)) break;
    record = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (record != INVALID_HANDLE_VALUE) std::snprintf(made, sizeof made, "%s", try_name);
    if (record == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (record == INVALID_HANDLE_VALUE) {
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    return false;
  }
  const DWORD first_length = sizeof kRecordFirstLine - 1;
  DWORD first_written = 0;
  const bool copied = WriteFile(record, kRecordFirstLine, first_length, &first_written, NULL) &&
                      first_written == first_length &&
                      (log == INVALID_HANDLE_VALUE || CopyFileContents(log, record));
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  // On the disk before anything else happens: the record may be all that is
  // left of a command that the end of the session or a power cut stops.
  const bool flushed = copied && FlushFileBuffers(record);
  CloseHandle(record);
  if (!flushed) {
    DeleteFileA(path);
    return false;
  }
  if (written != nullptr && written_size > 0) std::snprintf(written, written_size, "%s", made);
  return true;
}

void PruneFailureRecords(const char* folder, int keep, const char* newest) {
  char pattern[MAX_PATH];
  if (!FolderFilePath(pattern, sizeof pattern, folder, "*")) return;
  // Which goes, while too many of the program's own records remain: never
  // the one just written (`newest`). A record dated later than it was
  // written before the PC's clock was set back, so it is older than every
  // record dated at or before it: those go first, the earliest name first;
  // then the earliest of the rest. So a clock set back to an earlier year
  // loses the records from before, one at a time, never the new ones.
  for (;;) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    int count = 0;
    char oldest[MAX_PATH] = "";
    bool oldest_from_before = false;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      if (!IsOwnRecordName(found.cFileName)) continue;
      ++count;
      if (newest != nullptr && std::strcmp(found.cFileName, newest) == 0) continue;
      const bool from_before = newest != nullptr && std::strcmp(found.cFileName, newest) > 0;
      const bool older =
          oldest[0] == 0 || (from_before && !oldest_from_before) ||
          (from_before == oldest_from_before && std::strcmp(found.cFileName, oldest) < 0);
      if (!older) continue;
      std::snprintf(oldest, sizeof oldest, "%s", found.cFileName);
      oldest_from_before = from_before;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    if (count <= keep || oldest[0] == 0) return;
    char path[2 * MAX_PATH];
    FolderFilePath(path, sizeof path, folder, oldest);
    if (!DeleteFileA(path)) return;  // one that will not go would loop for ever
  }
}

namespace {

// Saves the command's record now, in place of the one kept for it before
// the PC went to sleep (one record per command), and prunes the folder.
// False when no record was written; `written` gets its name.
bool SaveCommandRecord(char* written, size_t size) {
  char folder[MAX_PATH];
  if (!MachineFolder(folder, sizeof folder)) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (!SaveFailureRecord(folder, now, CommandRecordName(g_command), written, size)) return false;
  if (g_interim_record[0] != 0 && std::strcmp(g_interim_record, written) != 0) {
    char path[MAX_PATH];
    if (FolderFilePath(path, sizeof path, folder, g_interim_record)) DeleteFileA(path);
  }
  g_interim_record[0] = 0;
  PruneFailureRecords(folder, kFailureRecordsKept, written);
  return true;
}

}  // namespace

void KeepFailureRecord() {
  if (!g_command_failed || g_session_ended) return;
  g_command_failed = false;
  LogWhatWasSent();
  char written[MAX_PATH];
  if (SaveCommandRecord(written, sizeof written))
    std::snprintf(g_kept_record, sizeof g_kept_record, "%s", written);
}

void KeepInterimFailureRecord() {
  if (g_session_ended) return;
  MarkCommandFailed();
  // The command's final record, kept when it ends, replaces this one.
  char written[MAX_PATH];
  if (SaveCommandRecord(written, sizeof written))
    std::snprintf(g_interim_record, sizeof g_interim_record, "%s", written);
}

void OnEndSession(WPARAM ending) {
  if (!ending || g_session_ended) return;  // FALSE: the session goes on
  // Windows may end the process as soon as this returns (a forced restart,
  // "Shut down anyway"): the command's record now, with the reason.
  if (CommandRecordOpen()) {
    LogText(kSessionEndedLine);
    LogCommandFailed();
    MarkCommandFailed();
    KeepFailureRecord();
    FinishHistoryEntry(NULL, true);
    BeginCommandRecord(0);
  }
  g_session_ended = true;
  // Kept once: nothing for the next start to find and keep again.
  CloseTrafficLogFolder();
}

unsigned CommandOfLog(const char* text) {
  unsigned command = 0;
  const char* last = nullptr;
  for (const HeaderCommand& entry : kHeaderCommands) {
    // The last header in the log is the command that was running.
    for (const char* at = std::strstr(text, entry.header); at != nullptr;
         at = std::strstr(at + 1, entry.header)) {
      if (last == nullptr || at > last) {
        last = at;
        command = entry.command;
      }
    }
  }
  return command;
}

void KeepLeftTrafficLog() {
  // Only a run that never closed leaves a log: its end deletes it.
  HANDLE log = CreateFileA(TrafficLogPath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return;
  // The log's beginning is enough to find its headers in most runs; a longer
  // log is still kept whole, under the command found in that part.
  static char text[sizeof g_copy_buffer + 1];
  DWORD read = 0;
  const bool ok = ReadFile(log, text, sizeof text - 1, &read, NULL) != FALSE;
  CloseHandle(log);
  if (!ok || read == 0) {
    DeleteFileA(TrafficLogPath());
    return;
  }
  text[read] = 0;
  const unsigned command = CommandOfLog(text);
  LogText(kDidNotCloseLine);
  LogCommandFailed();
  BeginCommandRecord(command);
  MarkCommandFailed();
  KeepFailureRecord();
  BeginCommandRecord(0);
  DeleteFileA(TrafficLogPath());  // the new run starts its own log
}
