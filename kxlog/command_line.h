// kxlog's command line and what it prints, shared by the program and the
// host build's reader of plain files.
#pragma once

#include <cstddef>

struct KxlogOptions {
  bool help = false;
  bool version = false;
  bool summary = false;
  bool all = false;  // a record's whole log, not only its own command
  bool latest = false;  // also when no file is named
  const char* path = nullptr;
  // What was wrong with the command line, for the message; nullptr when
  // nothing was.
  const char* bad_argument = nullptr;
  bool two_files = false;
  // --history: the service history instead of a log (the named file, or the
  // program's own); --desk and --since choose its lines.
  bool history = false;
  const char* desk = nullptr;
  const char* since = nullptr;
  // --desk or --since without --history, or --since with no real day.
  const char* misplaced = nullptr;
};

// Exit codes.
constexpr int kKxlogClean = 0;
constexpr int kKxlogAnomalies = 1;
constexpr int kKxlogNothingToRead = 2;

extern const char kKxlogUsage[];

void ParseKxlogOptions(int argc, char** argv, KxlogOptions* options);
// Prints what is wrong with the command line and what to do. Exit code 2.
int ReportBadCommandLine(const KxlogOptions& options);
// --desk or --since without --history, a wrong day, or an option that does
// not go with --history. Exit code 2.
int ReportMisplacedOption(const KxlogOptions& options);
// "kxlog 1.00". Exit code 0.
int PrintKxlogVersion();
// Reads the text of the log at `path` and prints its transcript (or its
// summary); a log with no transfer entry is said to hold none. Returns the
// exit code.
// A failure record is read from the header line of the command it is named
// after (its last one in the log), so that the failed command comes first,
// whatever commands went well before it in the same run; `whole` reads every
// command of the log.
int ShowTrafficLog(const char* path, const char* text, size_t length, bool summary,
                   bool whole = false);
// Where the part of a record's text that belongs to the command in its file
// name begins (the offset of that command's last header line); 0 for a
// plain log, a name of no command with a header, or no such header.
size_t RecordCommandStart(const char* path, const char* text, size_t length);
// The file could not be read. Exit code 2.
int ReportUnreadable(const char* path);
