// The host build's kxlog: reads a traffic log or failure record named on the
// command line from the host's own files, with the Windows program's
// reading, messages and exit codes. The checks under Wine run it on the logs
// that the real program writes. It has no per-machine folder to search, so
// it needs the file named, and no console of its own to keep open.
#include <cstdio>
#include <string>

#include "kxlog/command_line.h"
#include "kxlog/history_table.h"

namespace {

bool ReadWholeFile(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  KxlogOptions options;
  ParseKxlogOptions(argc, argv, &options);
  if (options.help) {
    std::fputs(kKxlogUsage, stdout);
    return kKxlogClean;
  }
  if (options.bad_argument != nullptr || options.two_files) return ReportBadCommandLine(options);
  if (options.version) return PrintKxlogVersion();
  if (options.misplaced != nullptr) return ReportMisplacedOption(options);
  if (options.history && options.path == nullptr) {
    std::fputs("kxlog (host build): name the history to read: kxlog --history <history.csv>.\n",
               stderr);
    return kKxlogNothingToRead;
  }
  if (options.path == nullptr) {
    std::fputs("kxlog (host build): name the file to read; it has no folder of records.\n", stderr);
    return kKxlogNothingToRead;
  }
  std::string text;
  if (!ReadWholeFile(options.path, &text)) return ReportUnreadable(options.path);
  if (options.history) {
    HistoryFilter filter;
    filter.desk = options.desk;
    filter.since = options.since;
    return ShowServiceHistory(options.path, text.data(), text.size(), filter);
  }
  return ShowTrafficLog(options.path, text.data(), text.size(), options.summary, options.all);
}
