/*
 * Turns kxlog's arguments into a KxlogOptions, words the complaints about them, and shows one log
 * whose text is already in memory. ParseKxlogOptions prints nothing: it notes what is wrong in
 * bad_argument, two_files and misplaced, and the Report functions turn those fields into a message
 * and an exit code. ShowTrafficLog may first narrow a failure record with RecordCommandStart, then
 * has the log reader judge the text and prints the transcript or the summary. Complaints and hints
 * go to stderr and the reading itself to stdout, so either can be redirected alone.
 */
#include "kxlog/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/command_names.h"
#include "kxlog/command_headers.h"
#include "kxlog/history_table.h"
#include "shell/record_lines.h"
#include "shell/record_names.h"
#include "kxlog/log_reader.h"
#include "resources/version.h"

const char kKxlogUsage[] =
    "usage: kxlog [--summary] [--all] [<traffic log or failure record>]\n"
    "       kxlog [--summary] [--all] --latest\n"
    "       kxlog --history [--desk TEXT] [--since YYYY-MM-DD] [<history.csv>]\n"
    "       kxlog --help | -h | /? | --version\n"
    "\n"
    "Reads a traffic log of Kxsfupdt (TEMP\\log.txt) or a failure record and\n"
    "shows it as a protocol transcript, with what went wrong marked \"!!\".\n"
    "With no file, or with --latest, it reads the newest failure record in the\n"
    "program's folder (C:\\ProgramData\\Kxsfupdt).\n"
    "  --summary  only the program, each command, how it ended and its marks\n"
    "  --all      a failure record's whole log (without it, a record is read\n"
    "             from the header of the command it is named after)\n"
    "  --history  the service history (history.csv in that folder): every menu\n"
    "             command run, newest last; --desk keeps the lines whose desk\n"
    "             holds TEXT, --since those from that day on\n"
    "\n"
    "Answers are judged against the program's own waits, with 32 ms more for\n"
    "the time between an entry's stamp and its writing.\n"
    "\n"
    "Exit code: 0  the log shows no failure, no resend, no late or unasked\n"
    "              answer, no bad checksum and no cut frame\n"
    "           1  it shows at least one of them (marked \"!!\")\n"
    "           2  nothing to read: no such record, a file that cannot be\n"
    "              read, or one that holds no traffic entry\n";

// The text says 32 ms and the constant counts microseconds, so changing the tolerance stops the
// build until the usage is reworded with it.
static_assert(kWaitToleranceMicros == 32000, "the usage names the log's tolerance");

namespace {

// A leading slash alone makes no option, since a path may begin with one: /tmp/log.txt is a file.
// Whatever starts with a dash counts, even a lone dash.
bool IsOption(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && argument[1] == '?');
}

}  // namespace

// Goes on after a mistake, and bad_argument keeps the first one found. Expects a fresh
// KxlogOptions, because fields are set here but not cleared.
void ParseKxlogOptions(int argc, char** argv, KxlogOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 || std::strcmp(a, "/?") == 0)
      options->help = true;
    else if (std::strcmp(a, "--version") == 0)
      options->version = true;
    else if (std::strcmp(a, "--summary") == 0)
      options->summary = true;
    else if (std::strcmp(a, "--all") == 0)
      options->all = true;
    else if (std::strcmp(a, "--latest") == 0)
      options->latest = true;
    else if (std::strcmp(a, "--history") == 0)
      options->history = true;
    else if (std::strcmp(a, "--desk") == 0 || std::strcmp(a, "--since") == 0) {
      // The third character tells the two apart, 'd' or 's'. The next argument is taken as the
      // value whatever it looks like: "--desk --all" looks for the text "--all" and leaves
      // options->all false.
      const bool desk = a[2] == 'd';
      if (i + 1 >= argc) {
        if (options->bad_argument == nullptr) options->bad_argument = a;
        continue;
      }
      (desk ? options->desk : options->since) = argv[++i];
    } else if (IsOption(a) && options->bad_argument == nullptr)
      options->bad_argument = a;
    else if (IsOption(a))
      continue;
    else if (options->path == nullptr)
      options->path = a;
    else
      options->two_files = true;
  }
  // Has to come before the default at the end, which sets latest itself when no file is named.
  // Here latest still means that --latest was typed.
  if (options->path != nullptr && options->latest) options->two_files = true;
  if (options->history) {
    // One complaint is kept, the last that applies: --latest with --all is reported as "--all",
    // and a wrong day replaces either. For the wrong day misplaced holds the same pointer as
    // since, which ReportMisplacedOption relies on.
    if (options->latest) options->misplaced = "--latest";
    if (options->summary) options->misplaced = "--summary";
    if (options->all) options->misplaced = "--all";
    if (options->since != nullptr && !IsHistoryDay(options->since))
      options->misplaced = options->since;
    // Returning here keeps latest false when --history names no file, so the newest failure record
    // is not chosen in its place.
    return;
  }
  if (options->desk != nullptr) options->misplaced = "--desk";
  if (options->since != nullptr) options->misplaced = "--since";
  if (options->path == nullptr) options->latest = true;
}

int ReportBadCommandLine(const KxlogOptions& options) {
  // The parser consumes --desk and --since when a value follows, so they can stand in bad_argument
  // only for a missing value. With bad_argument null the caller is taken to have found two_files
  // set.
  if (options.bad_argument != nullptr && (std::strcmp(options.bad_argument, "--desk") == 0 ||
                                          std::strcmp(options.bad_argument, "--since") == 0))
    std::fprintf(stderr, "kxlog: %s needs a value: %s\n", options.bad_argument,
                 std::strcmp(options.bad_argument, "--desk") == 0
                     ? "the text to look for in the desk column"
                     : "a day, YYYY-MM-DD");
  else if (options.bad_argument != nullptr)
    std::fprintf(stderr, "kxlog: unknown option %s. Type kxlog --help for the options.\n",
                 options.bad_argument);
  else
    std::fputs(
        "kxlog: give one file, or --latest for the newest failure record. Type kxlog --help for "
        "the options.\n",
        stderr);
  return kKxlogNothingToRead;
}

int ReportMisplacedOption(const KxlogOptions& options) {
  // Compares pointers, not text: they are equal when the parser copied since into misplaced for a
  // wrong day. The option names are separate literals. misplaced must not be null here.
  if (options.history && options.since == options.misplaced)
    std::fprintf(stderr, "kxlog: --since takes a day as YYYY-MM-DD, not %s.\n", options.misplaced);
  else if (options.history)
    std::fprintf(stderr,
                 "kxlog: %s does not go with --history. Type kxlog --help for the options.\n",
                 options.misplaced);
  else
    std::fprintf(stderr, "kxlog: %s goes with --history: kxlog --history %s ...\n",
                 options.misplaced, options.misplaced);
  return kKxlogNothingToRead;
}

int PrintKxlogVersion() {
  std::fputs("kxlog " KX_KXLOG_VERSION_TEXT "\n", stdout);
  return kKxlogClean;
}

size_t RecordCommandStart(const char* path, const char* text, size_t length) {
  const std::string_view log(text, length);
  // A search limited to position 0 tests whether the log begins with the program's name, without
  // scanning the rest of it.
  if (log.rfind(kRecordProgramName, 0) != 0) return 0;  // no record
  // The command of the record's own name (after the last folder separator).
  const char* name = path;
  for (const char* c = path; *c != 0; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  const char* command = OwnRecordCommand(name);
  if (command == nullptr) return 0;
  for (const KxlogMenuRow& row : kKxlogMenuRows) {
    // Rows lacking a record name or a header are passed over before strcmp, which must not be
    // given a null pointer.
    if (row.record == nullptr || row.header == nullptr || std::strcmp(command, row.record) != 0)
      continue;
    // The newline in front ties the match to the start of a line, and rfind finds the command's
    // last run. With that newline at offset 499 the result is 500, the header's first character.
    const size_t at = log.rfind(std::string("\n") + row.header);
    return at == std::string::npos ? 0 : at + 1;
  }
  return 0;
}

int ShowTrafficLog(const char* path, const char* text, size_t length, bool summary, bool whole) {
  // A record's own command first: its first line, then the log from the
  // command's header on.
  std::string part;
  const size_t start = whole ? 0 : RecordCommandStart(path, text, length);
  if (start > 0) {
    const char* first_end = static_cast<const char*>(std::memchr(text, '\n', length));
    // The length of the first line with its newline, so that the line can be kept whole in front
    // of the cut.
    const size_t first = first_end != nullptr ? static_cast<size_t>(first_end - text) + 1 : 0;
    // With a first line of 30 bytes and the header at 500, bytes 30 to 499 are dropped. A header
    // at 30 follows the first line directly, so there is nothing to cut and no notice is printed.
    if (start > first) {
      part.assign(text, first);
      part.append(text + start, length - start);
      // From here text points into part, which is why part is declared outside this block: it has
      // to live until the reading is done.
      text = part.data();
      length = part.size();
      std::fprintf(stderr,
                   "kxlog: the record's own command, from its header on; kxlog --all %s reads "
                   "the whole log.\n",
                   path);
    }
  }
  LogReading reading;
  ReadTrafficLog(text, length, &reading);
  const int verdict = LogVerdict(reading);
  // A log without entries can still have a verdict of its own, so this case is told apart before
  // the one with nothing to read.
  if (verdict != kKxlogNothingToRead && reading.entries == 0) {
    std::fprintf(stderr,
                 "kxlog: %s is a record of a command that failed before anything went to the "
                 "desk. Its lines follow.\n",
                 path);
  } else if (verdict == kKxlogNothingToRead) {
    if (length == 0)
      std::fprintf(stderr, "kxlog: %s is empty: it holds no traffic entry to read.\n", path);
    else if (!reading.program.empty())
      // A record of a command that failed before it sent anything (a USB
      // stick that could not be written): its step lines tell the rest.
      std::fprintf(stderr,
                   "kxlog: %s is a record of %s that holds no traffic entry: the command ended "
                   "before anything went to the desk. Its lines follow.\n",
                   path, reading.program.c_str());
    else
      std::fprintf(stderr,
                   "kxlog: %s holds no traffic entry (no \"Time:\" line). Is it a traffic log or "
                   "a failure record of Kxsfupdt?\n",
                   path);
  }
  const std::string& shown = summary ? reading.summary : reading.transcript;
  // Written for every verdict, so even a log without entries shows its lines. Passing the size
  // keeps a zero byte in the text from ending the output early.
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  return verdict;
}

int ReportUnreadable(const char* path) {
  std::fprintf(stderr,
               "kxlog: cannot read %s. Check the name and the folder (kxlog --latest reads the "
               "newest failure record).\n",
               path);
  return kKxlogNothingToRead;
}
