// Helpers the records' tests share: a local time, a host file's bytes, and
// kxlog's whole run (KxlogMain) with what it printed and its exit code.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kxlog/kxlog_command.h"
#include "platform/win.h"

namespace kxtest {

inline SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct KxlogRun {
  int code;
  std::string out;
  std::string err;
};

// kxlog with these arguments, in the stand-in PC of the calling test.
inline KxlogRun RunKxlog(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  static char name[] = "kxlog";
  argv.push_back(name);
  for (std::string& a : arguments) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int code = KxlogMain(static_cast<int>(argv.size()), argv.data());
  KxlogRun run{code, ::testing::internal::GetCapturedStdout(),
               ::testing::internal::GetCapturedStderr()};
  return run;
}

}  // namespace kxtest
