// kxlog: reads a traffic log of Kxsfupdt (TEMP\log.txt, or a failure record
// from the program's folder) and prints it as a protocol transcript.
//   kxlog [--summary] <file>
// Exit code 0 when the log reads cleanly, 1 when it shows anomalies, 2 when
// the file cannot be read.
#include <cstdio>
#include <cstring>
#include <string>

#include "kxlog/log_reader.h"

namespace {

constexpr char kUsage[] = "usage: kxlog [--summary] <traffic log>\n";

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
  bool summary = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--summary") == 0)
      summary = true;
    else if (path == nullptr)
      path = argv[i];
    else
      path = "";
  }
  if (path == nullptr || path[0] == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    std::fprintf(stderr, "kxlog: cannot read %s\n", path);
    return 2;
  }
  LogReading reading;
  ReadTrafficLog(text.data(), text.size(), &reading);
  const std::string& shown = summary ? reading.summary : reading.transcript;
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  return reading.anomalies > 0 ? 1 : 0;
}
