// The stand-in's profile functions over "kx.ini" and other simple INI files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/pc.h"
#include "platform/win.h"

namespace {

// Runs the profile calls against INI text that a test puts on the mapped C drive, and checks both
// the values returned and the bytes left in the file. The fixture's PC is elevated, so writes to
// the Windows folder succeed. WriteIni and ReadIni go straight to the host file, while Get and the
// write calls name a bare "kx.ini" that must resolve to that same file. The last two tests build
// their own PC, one as a standard user and one elevated, and compare what the Windows folder lets
// them change.
kxp::PcOptions AsAdministrator() {
  kxp::PcOptions options;
  options.elevated = true;
  return options;
}

// As administrator: the Windows folder takes changes.
class StandInProfileTest : public ::testing::Test {
 protected:
  // ini_ is built from pc_.MapDrive, so pc_ must stay declared before it: members are initialised
  // in order of declaration, not in the order of this list.
  StandInProfileTest() : pc_(AsAdministrator()), ini_(pc_.MapDrive('C') + "/Windows/kx.ini") {}

  // Binary mode keeps the line ends exactly as the test spells them. The temporary stream closes
  // at the end of the statement, so the text is in the file before the next profile call.
  void WriteIni(const std::string& text) { std::ofstream(ini_, std::ios::binary) << text; }
  // Reads raw characters, so blanks and CR LF survive for an exact comparison. A file that can't
  // be opened gives an empty string.
  std::string ReadIni() {
    std::ifstream in(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The default size of 8 holds a six-digit value and its NUL with one byte to spare. A caller's
  // size must not exceed the 64 bytes of the local buffer.
  std::string Get(const char* section, const char* key, const char* fallback = "000000",
                  DWORD size = 8, DWORD* count = nullptr) {
    char out[64];
    const DWORD n = GetPrivateProfileStringA(section, key, fallback, out, size, "kx.ini");
    if (count) *count = n;
    // Takes the length from the returned count instead of searching for the NUL, so a wrong count
    // shows up as a wrong string.
    return std::string(out, n);
  }

  kxp::Pc pc_;
  std::string ini_;
};

// The first lookup runs before there is a file. The second finds the key's name under another
// section, which must not count as a match.
TEST_F(StandInProfileTest, AMissingFileOrKeyGivesTheDefault) {
  EXPECT_EQ(Get("Kxsfupdt", "Mac"), "000000");
  WriteIni("[Other]\r\nMac=123456\r\n");
  EXPECT_EQ(Get("Kxsfupdt", "Mac"), "000000");
  EXPECT_EQ(Get("Other", "Mac"), "123456");
}

TEST_F(StandInProfileTest, NamesMatchWithoutRegardToCaseAndBlanksAreIgnored) {
  WriteIni("; settings\r\n[ kxsfupdt ]\r\n  MAC =  0000FF  \r\n");
  EXPECT_EQ(Get("Kxsfupdt", "Mac"), "0000FF");
}

// A buffer of 8 takes seven characters and the NUL, so "0123456789AB" comes back as "0123456" with
// a count of 7.
TEST_F(StandInProfileTest, ALongValueIsCutToTheBuffer) {
  WriteIni("[Kxsfupdt]\nMac=0123456789AB\n");
  DWORD count = 0;
  EXPECT_EQ(Get("Kxsfupdt", "Mac", "000000", 8, &count), "0123456");
  EXPECT_EQ(count, 7u);
}

// No INI text is prepared here, so the write has to make file, section and key. The byte
// comparison also fixes CR LF line ends and no blank line before the first section.
TEST_F(StandInProfileTest, WritingCreatesTheFileInTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileStringA("Kxsfupdt", "Mac", "000100", "kx.ini"));
  EXPECT_EQ(ReadIni(), "[Kxsfupdt]\r\nMac=000100\r\n");
  EXPECT_EQ(Get("Kxsfupdt", "Mac"), "000100");
}

TEST_F(StandInProfileTest, WritingReplacesTheKeyAndKeepsEverythingElse) {
  WriteIni("[A]\r\nx=1\r\n\r\n[Kxsfupdt]\r\nMac=0000FF\r\nOther=2\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("Kxsfupdt", "Mac", "000100", "kx.ini"));
  EXPECT_EQ(ReadIni(), "[A]\r\nx=1\r\n\r\n[Kxsfupdt]\r\nMac=000100\r\nOther=2\r\n");
  // A new key goes behind the last key of its section, so y=3 lands before the blank line that
  // separates [A] from the next section.
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "3", "kx.ini"));
  EXPECT_EQ(ReadIni(), "[A]\r\nx=1\r\ny=3\r\n\r\n[Kxsfupdt]\r\nMac=000100\r\nOther=2\r\n");
  // A null value removes one key. A null key, as in the next call, removes the whole section
  // together with the blank line behind it.
  ASSERT_TRUE(WritePrivateProfileStringA("Kxsfupdt", "Other", nullptr, "kx.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, "kx.ini"));
  EXPECT_EQ(ReadIni(), "[Kxsfupdt]\r\nMac=000100\r\n");
}

TEST_F(StandInProfileTest, AFailedWriteLeavesTheFileAsItWas) {
  WriteIni("[Kxsfupdt]\r\nMac=0000FF\r\n");
  // The failure is tied to the name of the write function, so the Get at the end still reads the
  // file normally.
  pc_.Fail({"WritePrivateProfileStringA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(WritePrivateProfileStringA("Kxsfupdt", "Mac", "000100", "kx.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get("Kxsfupdt", "Mac"), "0000FF");
}

TEST_F(StandInProfileTest, SectionAndKeyNamesCanBeListed) {
  WriteIni("[A]\r\nx=1\r\ny=2\r\n[B]\r\n");
  char out[32];
  // The names come as a list with a NUL after each and one more at the end. "A" and "B" take four
  // bytes, and the count leaves out the closing NUL. [B] is listed although it has no keys.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", out, sizeof out, "kx.ini"), 4u);
  // The explicit length of 5 keeps the embedded NULs; built from the literal alone, the string
  // would end after "A".
  EXPECT_EQ(std::string(out, 5), std::string("A\0B\0\0", 5));
  EXPECT_EQ(GetPrivateProfileStringA("a", nullptr, "", out, sizeof out, "kx.ini"), 4u);
  EXPECT_EQ(std::string(out, 5), std::string("x\0y\0\0", 5));
}

// A standard user may read kx.ini in the Windows folder but not write it,
// as on Windows for a program that asks for no elevation.
TEST(StandInStandardUserTest, TheWindowsFolderRefusesEveryChange) {
  kxp::Pc pc;
  const std::string windows = pc.MapDrive('C') + "/Windows";
  // The files are laid down through the host file system, since this PC's own calls would refuse
  // them.
  std::filesystem::create_directories(windows + "/Inf");
  std::ofstream(windows + "/kx.ini", std::ios::binary) << "[Kxsfupdt]\r\nMac=0000FF\r\n";
  std::ofstream(windows + "/Inf/oem1.inf", std::ios::binary) << "x";
  char out[8];
  GetPrivateProfileStringA("Kxsfupdt", "Mac", "000000", out, sizeof out, "kx.ini");
  EXPECT_STREQ(out, "0000FF");
  // Wraps calls with different result types so that true means the change went through; the text
  // names the case when a check fails.
  struct Change {
    const char* what;
    std::function<bool()> call;
  };
  const Change changes[] = {
      {"profile write",
       [] { return WritePrivateProfileStringA("Kxsfupdt", "Mac", "1", "kx.ini") != 0; }},
      {"profile write by path",
       [] { return WritePrivateProfileStringA("A", "b", "1", "c:\\windows\\other.ini") != 0; }},
      {"new file",
       [] {
         // The file doesn't exist yet, so CREATE_NEW has no other reason to fail than the refused
         // access.
         HANDLE h =
             CreateFileA("C:\\Windows\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         return h != INVALID_HANDLE_VALUE;
       }},
      {"file opened for writing",
       [] {
         HANDLE h = CreateFileA("C:\\Windows\\kx.ini", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
         return h != INVALID_HANDLE_VALUE;
       }},
      {"delete", [] { return DeleteFileA("C:\\Windows\\Inf\\oem1.inf") != 0; }},
      {"new folder", [] { return CreateDirectoryA("C:\\Windows\\Kx", nullptr) != 0; }},
      {"remove folder", [] { return RemoveDirectoryA("C:\\Windows\\Inf") != 0; }},
      {"fopen for writing", [] { return fopen("C:\\Windows\\log.txt", "w") != nullptr; }},
  };
  for (const Change& change : changes) {
    // Clears the code left by the previous case, which would otherwise satisfy the check below
    // even if this call set none.
    SetLastError(0);
    EXPECT_FALSE(change.call()) << change.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << change.what;
  }
  // Inf still holds a file when its removal is tried, so the expected code also shows that access
  // is judged before emptiness.
  EXPECT_TRUE(std::filesystem::exists(windows + "/Inf/oem1.inf"));
  // Reading is allowed, and so is every change elsewhere.
  HANDLE h = CreateFileA("C:\\Windows\\kx.ini", GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(WritePrivateProfileStringA("Kxsfupdt", "Mac", "000100", "C:\\Work\\kx.ini"));
  // "C:\WindowsOld" begins with the same letters as the protected folder. A bare prefix comparison
  // without the separator would refuse it.
  EXPECT_TRUE(CreateDirectoryA("C:\\WindowsOld", nullptr));
}

TEST(StandInStandardUserTest, AsAdministratorTheWindowsFolderTakesChanges) {
  kxp::PcOptions options;
  options.elevated = true;
  kxp::Pc pc(options);
  // The same bare name that a standard user is refused; the elevated option alone makes the
  // difference.
  EXPECT_TRUE(WritePrivateProfileStringA("Kxsfupdt", "Mac", "000100", "kx.ini"));
  EXPECT_TRUE(CreateDirectoryA("C:\\Windows\\Kx", nullptr));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Windows\\Kx"));
}

}  // namespace
