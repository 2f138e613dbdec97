// The failure records the demo copies out of its PC: a copy never replaces a
// file of an earlier run, and the hint names the record and the kxlog
// command that sums it up, wrapped at spaces so that it can be pasted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_records.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(DemoRecords, ACopyNeverReplacesAnEarlierRunsRecord) {
  const fs::path out =
      fs::temp_directory_path() / ("kxdemo-records-test-" + std::to_string(getpid()));
  fs::remove_all(out);
  const std::string name = "2027-01-03_21-37-46_update-console.log";
  Write(out / name, "the earlier run's record");
  Write(out / "2027-01-03_21-37-46_update-console-2.log", "an even earlier one");
  {
    kxp::Pc pc;
    const fs::path records = pc.HostPathOf("C:\\ProgramData\\Kxsfupdt");
    Write(records / name, "this run's record");
    Write(records / "traffic.txt", "not a record");
    const std::vector<std::string> copies = CopyNewRecords(pc, out.string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], (out / "2027-01-03_21-37-46_update-console-3.log").string());
    EXPECT_EQ(Read(copies[0]), "this run's record");
    // Copied once: the next look copies nothing again.
    EXPECT_TRUE(CopyNewRecords(pc, out.string()).empty());
  }
  EXPECT_EQ(Read(out / name), "the earlier run's record");
  EXPECT_EQ(Read(out / "2027-01-03_21-37-46_update-console-2.log"), "an even earlier one");
  EXPECT_FALSE(fs::exists(out / "traffic.txt"));
  fs::remove_all(out);
}

// The hint's lines: the record, then the command whole on one line when it
// fits, else wrapped at spaces with " \" at the end of every line but the
// last; no line is longer than the columns given.
TEST(DemoRecords, HintIsTheSummaryCommandWrappedAtSpaces) {
  const struct {
    std::string record;
    size_t columns;
    bool wrapped;
  } cases[] = {
      {"/r/a.log", 80, false},
      {"/home/someone/.local/state/kxdemo/records/2027-01-03_21-37-46_update-console.log", 80,
       true},
      {"/home/someone/.local/state/kxdemo/records/2027-01-03_21-37-46_update-console.log", 40,
       true},
  };
  for (const auto& c : cases) {
    const std::string hint = RecordHint(c.record, c.columns);
    std::vector<std::string> lines;
    std::istringstream in(hint);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u) << hint;
    EXPECT_EQ(lines[0], "Failure record: " + c.record);
    std::string command;
    if (!c.wrapped) {
      ASSERT_EQ(lines.size(), 2u) << hint;
      ASSERT_EQ(lines[1].rfind("Read it with: ", 0), 0u) << hint;
      command = lines[1].substr(14);
      EXPECT_LE(lines[1].size(), c.columns);
    } else {
      ASSERT_GE(lines.size(), 4u) << hint;
      EXPECT_EQ(lines[1], "Read it with:");
      for (size_t i = 2; i < lines.size(); ++i) {
        std::string line = lines[i];
        // A path longer than the line stands alone on its line.
        if (line.find(c.record) == std::string::npos) {
          EXPECT_LE(line.size(), c.columns) << line;
        }
        const bool last = i + 1 == lines.size();
        EXPECT_EQ(line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0, !last) << line;
        if (!last) line.resize(line.size() - 2);
        command += line.substr(line.find_first_not_of(' ')) + (last ? "" : " ");
      }
    }
    // No kxlog beside the test: the plain name, looked up in PATH.
    EXPECT_EQ(command, "kxlog --summary " + c.record) << hint;
  }
}

}  // namespace
