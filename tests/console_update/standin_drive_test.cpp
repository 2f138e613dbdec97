// The stand-in's drives as a USB stick behaves on Windows: missing,
// write-protected, full, a write cut short, a failing close, and the
// sharing rules that keep an open file from being deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc.h"
#include "platform/win.h"

namespace {

// A file that cannot be opened yields an empty string, just as an empty file does, so absence
// needs its own exists() check.
std::string ReadAll(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StandInDriveTest : public ::testing::Test {
 protected:
  // The defaults replace an existing file and share nothing, so a second open or a delete fails
  // until the caller closes the handle.
  HANDLE Create(const char* name, DWORD access = GENERIC_WRITE, DWORD share = 0,
                DWORD disposition = CREATE_ALWAYS) {
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  }
  // The Win32 calls below take no PC argument; the drives mapped and the faults set here decide
  // what they return.
  kxp::Pc pc;
};

TEST_F(StandInDriveTest, AnUnmappedDriveIsAMissingPath) {
  EXPECT_EQ(Create("Q:\\FTRFB.FTD"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(pc.Root() + "/Q"));
}

TEST_F(StandInDriveTest, AWriteProtectedDriveTakesNoChange) {
  const std::string e = pc.MapDrive('E');
  // The file is laid down through the host folder first; the second MapDrive changes the drive's
  // options and keeps its contents.
  std::ofstream(e + "/old.bin", std::ios::binary) << "old";
  kxp::DriveOptions options;
  options.write_protected = true;
  pc.MapDrive('E', options);

  EXPECT_EQ(Create("E:\\FTRFB.FTD"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(Create("E:\\old.bin"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(DeleteFileA("E:\\old.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(CreateDirectoryA("E:\\folder", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  // Reading is fine.
  HANDLE h = Create("E:\\old.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadAll(e + "/old.bin"), "old");
  EXPECT_FALSE(std::filesystem::exists(e + "/FTRFB.FTD"));
}

// What a write of 100 bytes does on a drive.
struct WriteCase {
  const char* name;
  kxp::DriveOptions drive;
  std::string before;  // an existing file's contents, replaced by the write
  bool succeeds;
  DWORD error;
  DWORD written;  // reported, and what the file holds afterwards
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class StandInWriteTest : public StandInDriveTest,
                         public ::testing::WithParamInterface<WriteCase> {};

TEST_P(StandInWriteTest, WriteTakesWhatTheMediumHolds) {
  const WriteCase& c = GetParam();
  const std::string d = pc.MapDrive('D');
  // These 1000 bytes do not count against free_bytes: with FreeBytes(100) the 100-byte write still
  // fits, so the option means room left, not drive size.
  std::ofstream(d + "/other.bin", std::ios::binary) << std::string(1000, 'o');
  if (!c.before.empty()) std::ofstream(d + "/FILE.BIN", std::ios::binary) << c.before;
  pc.MapDrive('D', c.drive);
  // CREATE_ALWAYS drops the old contents here, before the write. In RoomOfTheReplacedFile that
  // adds 80 bytes to the 20 free ones, just enough for 100.
  HANDLE h = Create("D:\\FILE.BIN");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::string data(100, 'x');
  // No case expects 12345, so a write that leaves the count untouched shows up, even in Full,
  // where it must be 0.
  DWORD written = 12345;
  // Opening can leave a code behind, as Windows does with ERROR_ALREADY_EXISTS when CREATE_ALWAYS
  // replaces a file. Once it is cleared, the successful cases can expect 0.
  SetLastError(0);
  EXPECT_EQ(WriteFile(h, data.data(), 100, &written, nullptr) != FALSE, c.succeeds);
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(written, c.written);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadAll(d + "/FILE.BIN"), std::string(c.written, 'x'));
}

kxp::DriveOptions FreeBytes(int64_t n) {
  kxp::DriveOptions o;
  o.free_bytes = n;
  return o;
}
kxp::DriveOptions WriteLimit(int64_t n) {
  kxp::DriveOptions o;
  o.write_limit = n;
  return o;
}

// A write comes up short in two ways. With 60 bytes free it fails with ERROR_DISK_FULL, yet those
// 60 bytes stay in the file; with a limit of 40 it reports success and only the count tells.
INSTANTIATE_TEST_SUITE_P(
    Table, StandInWriteTest,
    ::testing::Values(WriteCase{"Plain", {}, "", true, 0, 100},
                      WriteCase{"RoomForAll", FreeBytes(100), "", true, 0, 100},
                      WriteCase{"RoomForSome", FreeBytes(60), "", false, ERROR_DISK_FULL, 60},
                      WriteCase{"Full", FreeBytes(0), "", false, ERROR_DISK_FULL, 0},
                      // The replaced file's room is free again.
                      WriteCase{"RoomOfTheReplacedFile", FreeBytes(20), std::string(80, 'b'), true,
                                0, 100},
                      WriteCase{"CutShort", WriteLimit(40), "", true, 0, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandInDriveTest, AFailingCloseStillReleasesTheHandle) {
  pc.MapDrive('D');
  HANDLE h = Create("D:\\FTRFB.FTD");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The fault is spent on the first close. The second finds the handle already gone, and the
  // delete works because nothing holds the file open any more.
  pc.Fail({"CloseHandle", "FTRFB", 0, 1, ERROR_GEN_FAILURE});
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteFileA("D:\\FTRFB.FTD"));
}

TEST_F(StandInDriveTest, AnOpenFileIsDeletedOnlyWhenItsHandleSharesDeletion) {
  const std::string d = pc.MapDrive('D');
  HANDLE h = Create("D:\\FTRFB.FTD");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The lower-case name must reach the same open file, since names on a drive ignore case.
  EXPECT_FALSE(DeleteFileA("D:\\ftrfb.ftd"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Nor opened again while its handle shares nothing.
  EXPECT_EQ(
      Create("D:\\FTRFB.FTD", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(DeleteFileA("D:\\FTRFB.FTD"));
  EXPECT_FALSE(std::filesystem::exists(d + "/FTRFB.FTD"));

  h = Create("D:\\shared.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Sharing is checked both ways: h admits readers, and the reader must in turn admit the write
  // access that h already has. Both also share deletion, which the delete below needs while they
  // are open.
  HANDLE reader = Create("D:\\shared.bin", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeleteFileA("D:\\shared.bin"));
  EXPECT_TRUE(CloseHandle(reader));
  EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
