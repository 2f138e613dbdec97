// The program's items in the system menu: present after the system's own,
// "Open records folder" (made when missing, opened in Explorer) and "About
// Kxsfupdt" (version, every embedded image with size, CRC-32 and version).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "payloads/payloads.h"
#include "shell/about_box.h"
#include "shell/system_menu.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

class SystemMenuTest : public ::testing::Test {
 protected:
  // Each test gets its own Pc, so menus, folders and recorded calls start fresh. The rules go in
  // before the program starts, and the call returns once it is idle in the message loop.
  void Start(const std::vector<kxp::FailRule>& failures = {}) {
    pc_ = std::make_unique<kxp::Pc>();
    for (const auto& rule : failures) pc_->Fail(rule);
    kxtest::StartProgram(*pc_, "");
    ASSERT_TRUE(pc_->RunUntil([&] { return pc_->NowWaiting() == kxp::Waiting::kMessageLoop; }));
  }
  std::unique_ptr<kxp::Pc> pc_;
};

TEST_F(SystemMenuTest, FourItemsFollowTheSystemsOwnAfterABar) {
  Start();
  const std::vector<kxp::MenuItemInfo> items = pc_->SystemMenu();
  ASSERT_GE(items.size(), 5u);
  const size_t first = items.size() - 5;
  EXPECT_TRUE(items[first].separator);
  EXPECT_EQ(items[first + 1].id, kSysCopyScreenText);
  EXPECT_EQ(items[first + 1].text, "&Copy screen text\tCtrl+Ins");
  EXPECT_EQ(items[first + 2].id, kSysOpenRecordsFolder);
  EXPECT_EQ(items[first + 2].text, "Open &records folder");
  EXPECT_EQ(items[first + 3].id, kSysShowHistory);
  EXPECT_EQ(items[first + 3].text, "Show service &history");
  EXPECT_EQ(items[first + 4].id, kSysAbout);
  EXPECT_EQ(items[first + 4].text, "&About Kxsfupdt");
  // The system's Close stays where it was.
  bool close = false;
  for (size_t i = 0; i < first; ++i) close = close || items[i].id == SC_CLOSE;
  EXPECT_TRUE(close);
}

TEST_F(SystemMenuTest, OpenRecordsFolderMakesItAndOpensItInExplorer) {
  Start();
  const std::string host = pc_->HostPathOf("C:\\ProgramData\\Kxsfupdt");
  // The folder must be missing at first; otherwise finding it later would not show that the menu
  // item made it.
  ASSERT_FALSE(fs::exists(host));
  ASSERT_TRUE(pc_->PickSystemMenu(kSysOpenRecordsFolder));
  pc_->RunUntilWaiting();
  EXPECT_TRUE(fs::is_directory(host));
  const auto calls = pc_->ShellExecutes();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, "C:\\ProgramData\\Kxsfupdt");
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  EXPECT_TRUE(pc_->MessageBoxes().empty());
}

TEST_F(SystemMenuTest, ShowServiceHistoryOpensItInNotepad) {
  Start();
  const std::string host = pc_->HostPathOf("C:\\ProgramData\\Kxsfupdt\\history.csv");
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << "time,program,command,outcome,desk,sent,record\r\n";
  ASSERT_TRUE(pc_->PickSystemMenu(kSysShowHistory));
  pc_->RunUntilWaiting();
  const auto calls = pc_->ShellExecutes();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, "notepad.exe");
  EXPECT_EQ(calls[0].parameters, "\"C:\\ProgramData\\Kxsfupdt\\history.csv\"");
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  EXPECT_TRUE(pc_->MessageBoxes().empty());
}

TEST_F(SystemMenuTest, NoServiceHistoryYetIsSaid) {
  Start();
  ASSERT_TRUE(pc_->PickSystemMenu(kSysShowHistory));
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->OpenMessageBox().has_value(); }));
  EXPECT_EQ(pc_->OpenMessageBox()->caption, "Service history");
  EXPECT_NE(pc_->OpenMessageBox()->text.find("No command has been noted yet"), std::string::npos);
  EXPECT_TRUE(pc_->ShellExecutes().empty());
  ASSERT_TRUE(pc_->AnswerMessageBox());
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
}

TEST_F(SystemMenuTest, RecordsFolderThatCannotBeMadeIsReported) {
  Start({{"CreateDirectoryA", "Kxsfupdt", 0, -1, ERROR_ACCESS_DENIED}});
  ASSERT_TRUE(pc_->PickSystemMenu(kSysOpenRecordsFolder));
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->OpenMessageBox().has_value(); }));
  EXPECT_EQ(pc_->OpenMessageBox()->caption, "Open records folder");
  // Explorer must not be called for a folder that could not be made.
  EXPECT_TRUE(pc_->ShellExecutes().empty());
  ASSERT_TRUE(pc_->AnswerMessageBox());
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
}

TEST(Crc32Test, KnownValues) {
  // An array, not a string literal, so that sizeof gives the 9 digits without a terminating zero.
  // Their CRC-32, 0xCBF43926, is the standard's usual check value.
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(digits, sizeof digits), 0xCBF43926u);
  // With no bytes the start value of all ones is only inverted, which gives 0.
  EXPECT_EQ(Crc32(digits, 0), 0u);
  const uint8_t a = 'a';
  EXPECT_EQ(Crc32(&a, 1), 0xE8B7BE43u);
}

// A CRC-32 computed the table way, apart from the program's bitwise one.
uint32_t TableCrc32(const uint8_t* bytes, size_t count) {
  static uint32_t table[256];
  // Entry 1 tells whether the table is filled, since it is nonzero once computed. Entry 0 could
  // not serve: it is 0 even in a finished table.
  if (table[1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Bits leave at the low end, so the polynomial is used in its mirrored form, 0xEDB88320, and
      // the update below shifts right and indexes with the low byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Gives one whole line of the box with its line break. A version brings its own leading comma, and
// an empty one leaves the colon directly after the name. The size is both printed and used as the
// length for the CRC, so the two cannot disagree.
std::string ImageLine(const char* name, const char* version, const uint8_t* bytes, uint32_t size) {
  char line[160];
  std::snprintf(line, sizeof line, "%s%s: %u bytes, CRC-32 %08X\n", name, version, size,
                TableCrc32(bytes, size));
  return line;
}

TEST_F(SystemMenuTest, AboutShowsTheVersionAndEveryEmbeddedImage) {
  Start();
  ASSERT_TRUE(pc_->PickSystemMenu(kSysAbout));
  ASSERT_TRUE(pc_->RunUntil([&] { return pc_->OpenMessageBox().has_value(); }));
  const kxp::MessageBoxRecord box = *pc_->OpenMessageBox();
  EXPECT_EQ(box.caption, "About Kxsfupdt");
  // Searching backwards from position 0 can match only at the start, so the version must open the
  // text.
  EXPECT_EQ(box.text.rfind("Kxsfupdt 2.02\n", 0), 0u) << box.text;
  // The console's entry covers two bytes more than kConsoleImageSize, in the printed size and the
  // CRC alike; the others use their size constant as it is.
  const std::string lines[] = {
      ImageLine("Console", "", kConsoleImage, kConsoleImageSize + 2),
      ImageLine("Console languages", "", kLanguageTable, kLanguageTableSize),
      ImageLine("Vinculum file", ", version 03.68VDAPF", kVinculumFile, kVinculumFileSize),
      ImageLine("Vinculum ROM", "", kVinculumRom, kVinculumRomSize),
      ImageLine("Remote", "", kRemoteImage, kRemoteImageSize),
      ImageLine("Receiver", "", kReceiverImage, kReceiverImageSize),
      ImageLine("Vexpod boot record", "", kVexpodBoot, kVexpodBootSize),
      ImageLine("Vexpod", "", kVexpodImage, kVexpodImageSize),
      ImageLine("Terminal font", "", kTerminalFont, kTerminalFontSize),
  };
  // The line break put in front makes each name start a line, so a match inside a longer name does
  // not count. The order of the lines is not checked.
  for (const std::string& line : lines)
    EXPECT_NE(box.text.find("\n" + line), std::string::npos) << line << "in\n" << box.text;
  ASSERT_TRUE(pc_->AnswerMessageBox());
  pc_->RunUntilWaiting();
  EXPECT_FALSE(pc_->Ended());
}

TEST(AboutTextTest, ASmallBufferIsCutAndTerminated) {
  char text[16];
  // The result counts the characters stored, not the length the full text would need: 8 for the
  // name, 1 space, 4 for the number, 1 line break and the Z make 15, and the terminator fills the
  // 16th byte.
  const int n = AboutText(text, sizeof text);
  EXPECT_EQ(n, 15);
  EXPECT_STREQ(text, "Kxsfupdt 2.02\nZ");
}

}  // namespace
