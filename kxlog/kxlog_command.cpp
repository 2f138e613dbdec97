/*
 * Carries out one kxlog command line. KxlogMain calls Run, which parses the options and picks one
 * action: the usage, the version, a complaint, the history table or a log's transcript. The last
 * two read their file whole into memory before anything is printed from it. Each action's result
 * is the exit code, which KxlogMain returns after the output is flushed and any wait for ENTER is
 * over.
 */
#include "kxlog/kxlog_command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kxlog/command_line.h"
#include "kxlog/history_table.h"
#include "platform/win.h"
#include "shell/machine_folder.h"
#include "shell/record_names.h"
#include "shell/service_history.h"

namespace {

// Appends to `text`, so callers pass an empty string. After a failed read it may hold part of the
// file, and the callers then leave it unused.
bool ReadWholeFile(const char* path, std::string* text) {
  // The program may still be writing the traffic log.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  static char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, NULL)) {
      ok = false;
      break;
    }
    // A read that succeeds with no bytes is the end of the file.
    if (got == 0) break;
    text->append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

int ShowFile(const char* path, bool summary, bool all) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return ReportUnreadable(path);
  return ShowTrafficLog(path, text.data(), text.size(), summary, all);
}

int ShowLatest(bool summary, bool all) {
  char folder[MAX_PATH];
  if (!MachineFolder(folder, sizeof folder)) {
    std::fputs(
        "kxlog: the program's folder for failure records (Kxsfupdt in the common application "
        "data folder) cannot be found. Name the file to read: kxlog <file>.\n",
        stderr);
    return kKxlogNothingToRead;
  }
  char path[2 * MAX_PATH];
  if (!NewestOwnRecord(folder, path, sizeof path)) {
    std::fprintf(stderr,
                 "kxlog: no failure record in %s (looked for "
                 "YYYY-MM-DD_hh-mm-ss_<command>.log). Kxsfupdt keeps one only when a command "
                 "fails; to read another log, name it: kxlog <file>.\n",
                 folder);
    return kKxlogNothingToRead;
  }
  // Goes to stderr so that stdout carries the transcript alone.
  std::fprintf(stderr, "kxlog: reading the newest failure record, %s\n", path);
  return ShowFile(path, summary, all);
}

int ShowHistory(const KxlogOptions& options) {
  char path[2 * MAX_PATH];
  if (options.path != nullptr) {
    std::snprintf(path, sizeof path, "%s", options.path);
  } else {
    char folder[MAX_PATH];
    if (!MachineFolder(folder, sizeof folder) ||
        !FolderFilePath(path, sizeof path, folder, kServiceHistoryName)) {
      std::fputs(
          "kxlog: the program's folder (Kxsfupdt in the common application data folder) cannot "
          "be found. Name the history to read: kxlog --history <history.csv>.\n",
          stderr);
      return kKxlogNothingToRead;
    }
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    // A file the user named must be readable, so failing is an error there. At the default path it
    // is taken to mean that no history has been written yet.
    if (options.path != nullptr) return ReportUnreadable(path);
    std::fprintf(stderr,
                 "kxlog: no service history in %s yet. Kxsfupdt writes it when a menu command "
                 "ends.\n",
                 path);
    return kKxlogNothingToRead;
  }
  HistoryFilter filter;
  filter.desk = options.desk;
  filter.since = options.since;
  return ShowServiceHistory(path, text.data(), text.size(), filter);
}

int Run(int argc, char** argv) {
  KxlogOptions options;
  ParseKxlogOptions(argc, argv, &options);
  // The order of these tests decides which option wins: help is answered even when a bad argument
  // was noted too, and a bad argument is reported before the version is printed.
  if (options.help) {
    std::fputs(kKxlogUsage, stdout);
    return kKxlogClean;
  }
  if (options.bad_argument != nullptr || options.two_files) return ReportBadCommandLine(options);
  if (options.version) return PrintKxlogVersion();
  if (options.misplaced != nullptr) return ReportMisplacedOption(options);
  if (options.history) return ShowHistory(options);
  if (options.latest) return ShowLatest(options.summary, options.all);
  return ShowFile(options.path, options.summary, options.all);
}

// A second record within one second is named "...-2.log" and so on.
int CopyNumber(const char* name) {
  // The digit stands just before the four characters of ".log": a name ending in "-3.log" gives 3,
  // and one without such an ending gives 1. The length test keeps both positions inside the name.
  const size_t length = std::strlen(name);
  if (length > 6 && name[length - 6] == '-' && name[length - 5] >= '2' && name[length - 5] <= '9')
    return name[length - 5] - '0';
  return 1;
}

// FILETIME as one number.
uint64_t Ticks(const FILETIME& time) {
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1 and
  // low 5 give 4294967301.
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

bool NewestOwnRecord(const char* folder, char* path, size_t size) {
  char pattern[MAX_PATH];
  if (!FolderFilePath(pattern, sizeof pattern, folder, "*.log")) return false;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  char newest[MAX_PATH] = "";
  uint64_t newest_time = 0;
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to the
    // next file.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!IsOwnRecordName(found.cFileName)) continue;
    const uint64_t time = Ticks(found.ftLastWriteTime);
    // Of two written within the same tick, the later copy wins.
    if (newest[0] == 0 || time > newest_time ||
        (time == newest_time && CopyNumber(found.cFileName) > CopyNumber(newest))) {
      std::snprintf(newest, sizeof newest, "%s", found.cFileName);
      newest_time = time;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  if (newest[0] == 0) return false;
  return FolderFilePath(path, size, folder, newest);
}

bool ConsoleIsOwn() {
  DWORD processes[4];
  // The call returns how many processes share the console, or 0 when it fails, so just 1 means
  // kxlog is alone. A count above the array's four is still returned as a number and is not 1.
  if (GetConsoleProcessList(processes, 4) != 1) return false;
  // Output sent to a file or a pipe is read there, not in the window.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void WaitForEnter() {
  std::fputs("\nPress ENTER to close this window.\n", stdout);
  // The prompt could otherwise sit in the buffer while the read below blocks.
  std::fflush(stdout);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char c = 0;
    DWORD got = 0;
    // Other characters are read and dropped one by one until the line's end. A failed or empty
    // read returns at once, as it does when input is not a console, so the loop cannot spin.
    if (!ReadConsoleA(input, &c, 1, &got, NULL) || got == 0) return;
    if (c == '\r' || c == '\n') return;
  }
}

int KxlogMain(int argc, char** argv) {
  const int code = Run(argc, argv);
  std::fflush(stdout);
  if (ConsoleIsOwn()) WaitForEnter();
  return code;
}
