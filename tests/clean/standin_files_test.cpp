// The stand-in's files and directories: drive mapping, names without regard
// to case, text mode, enumeration and the errors the programs look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/pc.h"
#include "platform/win.h"

namespace {

// Pins down how the simulated Windows file calls behave, so that programs built on them meet the
// results and error codes they would see on Windows. A test usually prepares files directly in the
// host folder that stands for drive C, calls the Windows or C function with a Windows path, and
// checks the return value, the last error and what is left on the host. Failures are injected by
// rules that name a function and part of a file name. Last errors are read straight after the call
// they belong to, since a later call may replace them.
class StandInFilesTest : public ::testing::Test {
 protected:
  StandInFilesTest() : drive_c_(pc_.MapDrive('C')) {}

  // Goes straight to the host, past the simulated calls, so neither injected failures nor sharing
  // rules touch the setup. Parent folders are made as needed, and binary mode keeps line ends and
  // Ctrl-Z as given.
  void Write(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(
        std::filesystem::path(drive_c_ + "/" + relative).parent_path());
    std::ofstream(drive_c_ + "/" + relative, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, just like a file without bytes; Exists tells the two
  // apart.
  std::string Read(const std::string& relative) {
    std::ifstream in(drive_c_ + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Looks for the host name exactly as spelled and is true for folders as well.
  bool Exists(const std::string& relative) {
    return std::filesystem::exists(drive_c_ + "/" + relative);
  }

  // Must stay declared before drive_c_: members are initialised in this order, and the constructor
  // calls pc_.MapDrive to fill drive_c_.
  kxp::Pc pc_;
  std::string drive_c_;
};

TEST_F(StandInFilesTest, NamesMapBelowTheDriveFolderMatchingExistingNamesWithoutRegardToCase) {
  Write("Windows/Inf/Oem1.inf", "x");
  EXPECT_EQ(kxp::HostPath("c:\\WINDOWS\\inf\\OEM1.INF"), drive_c_ + "/Windows/Inf/Oem1.inf");
  // No new.inf exists, so the last part keeps the caller's spelling while the folders before it
  // still take that of the host.
  EXPECT_EQ(kxp::HostPath("C:/Windows/Inf/new.inf"), drive_c_ + "/Windows/Inf/new.inf");
  // Relative names start at the current directory, C:\Work. TEMP need not exist, because mapping a
  // name does not require the file or folder to be there.
  EXPECT_EQ(kxp::HostPath("TEMP\\log.txt"), drive_c_ + "/Work/TEMP/log.txt");
  EXPECT_EQ(kxp::HostPath("..\\Windows\\.\\Inf"), drive_c_ + "/Windows/Inf");
  EXPECT_EQ(kxp::HostPath("\\Windows"), drive_c_ + "/Windows");
  // A leading forward slash marks a host path, which passes unchanged; the leading backslash in
  // the line before means the root of the current drive.
  EXPECT_EQ(kxp::HostPath("/tmp/elsewhere"), "/tmp/elsewhere");
  // Drive D has not been mapped here, yet its name still translates to a folder below the root.
  EXPECT_EQ(kxp::HostPath("D:\\FTRFB.FTD"), pc_.Root() + "/D/FTRFB.FTD");
}

struct TextModeCase {
  const char* label;
  std::string bytes;
  std::string text;
};

void PrintTo(const TextModeCase& c, std::ostream* os) {
  *os << c.label;
}

class StandInTextModeTest : public StandInFilesTest,
                            public ::testing::WithParamInterface<TextModeCase> {};

TEST_P(StandInTextModeTest, ReadingInTextModeGivesWhatWindowsGives) {
  Write("Work/t.txt", GetParam().bytes);
  // A plain "r" has to behave as text mode too, as it does by default on Windows.
  for (const char* mode : {"rt", "r"}) {
    FILE* file = fopen("t.txt", mode);
    ASSERT_NE(file, nullptr) << mode;
    char buffer[64];
    const size_t count = fread(buffer, 1, sizeof buffer, file);
    EXPECT_EQ(std::string(buffer, count), GetParam().text) << mode;
    // The buffer is larger than each sample, so one fread runs into the end. After a Ctrl-Z that
    // end is reported as well, although bytes follow it in the file.
    EXPECT_TRUE(feof(file));
    EXPECT_FALSE(ferror(file));
    fclose(file);
  }
  // Binary mode is the counter-check: the same file gives back every byte, carriage returns and
  // Ctrl-Z included.
  FILE* raw = fopen("t.txt", "rb");
  ASSERT_NE(raw, nullptr);
  char buffer[64];
  EXPECT_EQ(std::string(buffer, fread(buffer, 1, sizeof buffer, raw)), GetParam().bytes);
  fclose(raw);
}

// Only a CR directly before an LF is dropped. In "a\r\r\nb" the first CR is followed by another CR
// and stays, the second goes, which leaves "a\r\nb". The NUL sample gives its length of 3 because
// a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StandInTextModeTest,
    ::testing::Values(TextModeCase{"cr_lf_reads_as_lf", "a\r\nb\r\n", "a\nb\n"},
                      TextModeCase{"lone_cr_stays", "a\rb\r", "a\rb\r"},
                      TextModeCase{"cr_before_cr_lf_stays", "a\r\r\nb", "a\r\nb"},
                      TextModeCase{"ctrl_z_ends_the_file", "ab\x1a\r\ncd", "ab"},
                      TextModeCase{"nul_is_just_a_byte", std::string("a\0b", 3),
                                   std::string("a\0b", 3)},
                      TextModeCase{"empty_file", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StandInFilesTest, FopenFailsForMissingFilesFoldersAndInjectedFailures) {
  EXPECT_EQ(fopen("C:\\nothing.txt", "rt"), nullptr);
  // The folder exists from the start, since mapping the drive provides Windows and Work; fopen
  // refuses it because it is a folder.
  EXPECT_EQ(fopen("C:\\Windows", "rt"), nullptr);
  Write("Work/x.txt", "x");
  pc_.Fail({"fopen", "x.txt", 0, 1, ERROR_ACCESS_DENIED});
  EXPECT_EQ(fopen("x.txt", "rt"), nullptr);
  FILE* file = fopen("x.txt", "rt");  // the rule fired once only
  ASSERT_NE(file, nullptr);
  fclose(file);
}

TEST_F(StandInFilesTest, AnInjectedReadErrorLeavesTheStreamInErrorNotAtItsEnd) {
  Write("Work/x.txt", "some text");
  pc_.Fail({"fread", "x.txt", 0, -1, ERROR_GEN_FAILURE});
  FILE* file = fopen("x.txt", "rt");
  ASSERT_NE(file, nullptr);
  char buffer[16];
  // A count of 0 alone could also mean the end of the file, so a reader has to ask ferror to
  // notice the failure.
  EXPECT_EQ(fread(buffer, 1, sizeof buffer, file), 0u);
  EXPECT_TRUE(ferror(file));
  EXPECT_FALSE(feof(file));
  fclose(file);
}

TEST_F(StandInFilesTest, FopenForWritingAndAppendingUsesTheMappedPath) {
  FILE* file = fopen("C:\\Work\\log.txt", "wt");
  ASSERT_NE(file, nullptr);
  fputs("one\n", file);
  fclose(file);
  file = fopen("log.txt", "a");
  ASSERT_NE(file, nullptr);
  fputs("two\n", file);
  fclose(file);
  // Both names reach one file, as log.txt is looked up in C:\Work. Read is binary, so this also
  // fixes that text-mode writing stores a bare LF here.
  EXPECT_EQ(Read("Work/log.txt"), "one\ntwo\n");
}

// fopen shares reading and writing, and its handle lives until fclose: a
// handle that does not share writing cannot be opened on a file that a
// stream writes, and a stream cannot open a file that a handle holds without
// sharing what the stream wants.
struct StreamSharingCase {
  // One pairing of a stream with a later handle. The handle opens only if its share flags allow
  // the access the stream already has; the stream itself shares reading and writing.
  const char* name;
  const char* mode;  // the stream's, opened first
  DWORD access;      // then CreateFileA's
  DWORD share;
  bool opens;
};

void PrintTo(const StreamSharingCase& c, std::ostream* os) {
  *os << c.name;
}

class StandInStreamSharingTest : public StandInFilesTest,
                                 public ::testing::WithParamInterface<StreamSharingCase> {};

TEST_P(StandInStreamSharingTest, OpenStreamCountsAsAHandleSharingReadAndWrite) {
  const StreamSharingCase& c = GetParam();
  Write("Work/log.txt", "entry\n");
  FILE* stream = fopen("log.txt", c.mode);
  ASSERT_NE(stream, nullptr);
  HANDLE other = CreateFileA("log.txt", c.access, c.share, NULL, OPEN_EXISTING, 0, NULL);
  EXPECT_EQ(other != INVALID_HANDLE_VALUE, c.opens);
  if (other != INVALID_HANDLE_VALUE) {
    CloseHandle(other);
  } else {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  fclose(stream);
  // Once the stream is closed, nothing holds the file.
  other = CreateFileA("log.txt", c.access, c.share, NULL, OPEN_EXISTING, 0, NULL);
  // The same call with the same arguments now succeeds, which proves that the open stream alone
  // caused any refusal above.
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
}

// "a+" holds write access, so a reader must share writing. "rb" holds only read access: sharing
// reading is enough for a second reader, while a writer that shares only writing is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, StandInStreamSharingTest,
    ::testing::Values(StreamSharingCase{"AppendingThenReaderSharingWrite", "a+", GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      StreamSharingCase{"AppendingThenReaderNotSharingWrite", "a+", GENERIC_READ,
                                        FILE_SHARE_READ, false},
                      StreamSharingCase{"AppendingThenWriterSharingAll", "a", GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      StreamSharingCase{"ReadingBinaryThenReaderNotSharingWrite", "rb",
                                        GENERIC_READ, FILE_SHARE_READ, true},
                      StreamSharingCase{"ReadingBinaryThenWriterNotSharingRead", "rb",
                                        GENERIC_WRITE, FILE_SHARE_WRITE, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandInFilesTest, StreamCannotOpenAFileAHandleHoldsWithoutSharingWrite) {
  Write("Work/log.txt", "entry\n");
  HANDLE holder =
      CreateFileA("log.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // The reverse direction: "a+" wants to write, but the holder shares reading only. fopen then
  // returns null and also leaves the Windows error code.
  EXPECT_EQ(fopen("log.txt", "a+"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  FILE* reader = fopen("log.txt", "rb");  // reading is shared
  ASSERT_NE(reader, nullptr);
  fclose(reader);
  CloseHandle(holder);
  FILE* writer = fopen("log.txt", "a+");
  ASSERT_NE(writer, nullptr);
  fclose(writer);
}

TEST_F(StandInFilesTest, FindListsMatchingNamesWithoutRegardToCaseThenNoMoreFiles) {
  for (const char* name : {"b.INF", "a.inf", "c.pnf", "d.inf.bak", "e1.inf", "e22.inf"}) {
    Write(std::string("Windows/Inf/") + name, "x");
  }
  // Collects all names for a pattern. FindFirstFileA already delivers the first match, hence the
  // do loop; the last error is read before FindClose could change it. A search that cannot start
  // gives an empty list.
  auto list = [](const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
  };
  // The pattern must cover the whole name, so d.inf.bak is left out. The names come back in
  // alphabetical order although b.INF was written first.
  EXPECT_EQ(list("C:\\Windows\\Inf\\*.inf"),
            (std::vector<std::string>{"a.inf", "b.INF", "e1.inf", "e22.inf"}));
  // A question mark stands for one character here: e1.inf matches and e22.inf does not.
  EXPECT_EQ(list("C:\\Windows\\Inf\\e?.INF"), std::vector<std::string>{"e1.inf"});
  EXPECT_EQ(list("C:\\Windows\\Inf\\B.inf"), std::vector<std::string>{"b.INF"});
  EXPECT_EQ(list("C:\\Windows\\Inf\\*").size(), 8u) << "six files, \".\" and \"..\"";
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\windows\\INF"));
  EXPECT_EQ(list("*.pnf"), std::vector<std::string>{"c.pnf"});
}

TEST_F(StandInFilesTest, FindReportsWhyItFoundNothing) {
  WIN32_FIND_DATAA data;
  // The folder exists but holds no match, which is "file not found"; a missing folder, as in the
  // next search, is "path not found".
  EXPECT_EQ(FindFirstFileA("C:\\Work\\*.inf", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\Nowhere\\*.inf", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(StandInFilesTest, DeleteFileRemovesFilesOnlyAndSaysWhyNot) {
  Write("Work/a.txt", "x");
  EXPECT_TRUE(DeleteFileA("C:\\WORK\\A.TXT"));
  EXPECT_FALSE(Exists("Work/a.txt"));
  struct {
    const char* name;
    DWORD error;
  } const failures[] = {
      {"C:\\Work\\a.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\a.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Windows", ERROR_ACCESS_DENIED},
      {"Q:\\a.txt", ERROR_PATH_NOT_FOUND},
  };
  // The error separates a missing file from a missing folder or drive, and a folder is refused
  // with "access denied" rather than reported as missing.
  for (const auto& f : failures) {
    EXPECT_FALSE(DeleteFileA(f.name)) << f.name;
    EXPECT_EQ(GetLastError(), f.error) << f.name;
  }
  Write("Work/ro.txt", "x");
  // Taking the write permission away on the host is how a file becomes read-only to the simulated
  // calls; it then shows the attribute and resists deletion.
  std::filesystem::permissions(drive_c_ + "/Work/ro.txt", std::filesystem::perms::owner_read);
  EXPECT_FALSE(DeleteFileA("ro.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFileAttributesA("ro.txt") & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  Write("Work/b.txt", "x");
  pc_.Fail({"DeleteFileA", "b.txt", 0, -1, ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(DeleteFileA("b.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists("Work/b.txt"));
}

TEST_F(StandInFilesTest, DirectoriesAreCreatedOnceAndRemovedOnlyWhenEmpty) {
  EXPECT_TRUE(CreateDirectoryA("TEMP", nullptr));
  // Another spelling of the same name must hit the existing folder and not create a second one
  // beside it on the host.
  EXPECT_FALSE(CreateDirectoryA("temp", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last level of a path is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA("C:\\No\\Such", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  Write("Work/TEMP/log.txt", "x");
  EXPECT_FALSE(RemoveDirectoryA("TEMP"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(GetFileAttributesA("TEMP"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(DeleteFileA("TEMP\\log.txt"));
  EXPECT_TRUE(RemoveDirectoryA("TEMP"));
  EXPECT_EQ(GetFileAttributesA("TEMP"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StandInFilesTest, TheCurrentDirectoryStartsAtWorkAndChangesOnlyToExistingFolders) {
  char buffer[MAX_PATH];
  // On success the length comes back without the NUL: "C:\Work" has 7 characters. With room for
  // only 7 the call returns 8, which counts the NUL.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Work");
  EXPECT_EQ(GetCurrentDirectoryA(7, buffer), 8u) << "too small: the size it needs";
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Windows\\Inf"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Write("Work/file", "x");
  EXPECT_FALSE(SetCurrentDirectoryA("file"));
  // Neither the missing folder nor the plain file may have moved the current directory. The
  // relative step to ..\Windows further down relies on still being in Work.
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "C:\\Work");
  EXPECT_TRUE(SetCurrentDirectoryA("..\\Windows"));
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "C:\\Windows");
}

// One creation mode of CreateFileA, tried with the file present or absent. A present file starts
// with the contents "old", so the contents afterwards show whether it was kept or emptied.
struct DispositionCase {
  const char* label;
  DWORD disposition;
  bool file_exists;
  bool opens;
  DWORD error;           // last error afterwards
  const char* contents;  // file contents afterwards, or nullptr: no file
};

void PrintTo(const DispositionCase& c, std::ostream* os) {
  *os << c.label;
}

class StandInCreateFileTest : public StandInFilesTest,
                              public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(StandInCreateFileTest, DispositionsBehaveAsOnWindows) {
  const DispositionCase& c = GetParam();
  if (c.file_exists) {
    Write("Work/f.bin", "old");
  }
  HANDLE h = CreateFileA("f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
  // Checked after successful opens too: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file
  // and still report ERROR_ALREADY_EXISTS. It has to come before CloseHandle.
  EXPECT_EQ(GetLastError(), c.error);
  if (h != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(CloseHandle(h));
  }
  if (c.contents) {
    EXPECT_EQ(Read("Work/f.bin"), c.contents);
  } else {
    EXPECT_FALSE(Exists("Work/f.bin"));
  }
}

// CREATE_ALWAYS and TRUNCATE_EXISTING empty the file, OPEN_EXISTING and OPEN_ALWAYS keep it. The
// refused CREATE_NEW leaves "old" untouched, and the two modes that need a file do not create one.
INSTANTIATE_TEST_SUITE_P(
    Dispositions, StandInCreateFileTest,
    ::testing::Values(
        DispositionCase{"create_new_fresh", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"create_new_existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        DispositionCase{"create_always_fresh", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"create_always_existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS,
                        ""},
        DispositionCase{"open_existing_missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
                        nullptr},
        DispositionCase{"open_existing_existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        DispositionCase{"open_always_fresh", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"open_always_existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS,
                        "old"},
        DispositionCase{"truncate_existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        DispositionCase{"truncate_missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
                        nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StandInFilesTest, FileHandlesReadWriteSeekAndSize) {
  HANDLE h = CreateFileA("C:\\FTRFB.FTD", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(h, "abcdef", 6, &done, nullptr));
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(GetFileSize(h, nullptr), 6u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  char buffer[8] = {};
  // Eight bytes are asked for but only four remain after position 2; a short read at the end
  // succeeds and reports the count.
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "cdef");
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 5u);
  // From position 5, ten back would lie before the start of the file, so the move is refused with
  // the failure value.
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), 0xFFFFFFFFu);
  EXPECT_TRUE(FlushFileBuffers(h));
  // Part of the file name is enough for the rule to match. The failed write must not alter the
  // file, which still reads "abcdef" after closing.
  pc_.Fail({"WriteFile", "FTRFB", 0, 1, ERROR_GEN_FAILURE});
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read("FTRFB.FTD"), "abcdef");
  EXPECT_EQ(CreateFileA("C:\\Windows", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(StandInFilesTest, OnlyMappedDrivesExist) {
  // One bit per drive letter with A as bit 0, so C is bit 2 and E is bit 4. The drive types below
  // are 3 for fixed, 2 for removable and 1 for no such root.
  EXPECT_EQ(GetLogicalDrives(), 1u << 2);
  EXPECT_EQ(GetDriveTypeA("C:\\"), 3u);
  EXPECT_EQ(GetDriveTypeA("E:\\"), 1u);
  pc_.MapDrive('E');
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4));
  EXPECT_EQ(GetDriveTypeA("e:\\"), 2u);
}

}  // namespace

namespace {

// MoveFileExA: a rename within the drive, refused as Windows refuses it.
struct MoveCase {
  const char* label;
  bool target_exists;
  DWORD flags;
  std::string from, to;  // below C:\ (host names below the drive folder)
  bool elevated;
  bool moved;
  DWORD error;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.label;
}

// Does not build on StandInFilesTest, because elevation is an option given when the Pc is
// constructed and differs from case to case.
class StandInMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StandInMoveTest, RenamesOrSaysWhyNot) {
  const MoveCase& c = GetParam();
  kxp::PcOptions options;
  options.elevated = c.elevated;
  kxp::Pc pc(options);
  const std::string drive = pc.MapDrive('C');
  auto write = [&](const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(drive + "/" + name).parent_path());
    std::ofstream(drive + "/" + name, std::ios::binary) << text;
  };
  // Returns a marker for a missing file, so that an absent file cannot be mistaken for an empty
  // one.
  auto read = [&](const std::string& name) -> std::string {
    std::ifstream in(drive + "/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  };
  write(c.from, "old");
  if (c.target_exists) write(c.to, "there");
  std::string from = "C:\\" + c.from;
  std::string to = "C:\\" + c.to;
  // The cases use forward slashes for the host; the Windows call gets the same names with
  // backslashes.
  for (auto* name : {&from, &to})
    for (char& ch : *name)
      if (ch == '/') ch = '\\';
  // Clears any code left by earlier calls, so that the error checked after a refusal comes from
  // the move itself.
  SetLastError(0);
  EXPECT_EQ(MoveFileExA(from.c_str(), to.c_str(), c.flags) != FALSE, c.moved);
  if (c.moved) {
    EXPECT_EQ(read(c.from), "<none>");
    EXPECT_EQ(read(c.to), "old");
  } else {
    EXPECT_EQ(GetLastError(), c.error);
    // A refused move must change nothing: the source keeps its text, and the target keeps its own
    // or stays absent.
    EXPECT_EQ(read(c.from), "old");
    EXPECT_EQ(read(c.to), c.target_exists ? "there" : "<none>");
  }
}

// The two Windows-folder cases show the effect of elevation: a standard user is denied there, an
// administrator is not. An existing target is replaced only with MOVEFILE_REPLACE_EXISTING.
INSTANTIATE_TEST_SUITE_P(
    Table, StandInMoveTest,
    ::testing::Values(MoveCase{"ToAFreeName", false, 0, "Data/kx.ini", "Data/kx.ini.aside", false,
                               true, 0},
                      MoveCase{"OntoAFileRefused", true, 0, "Data/a.txt", "Data/b.txt", false,
                               false, ERROR_ALREADY_EXISTS},
                      MoveCase{"OntoAFileReplacing", true, MOVEFILE_REPLACE_EXISTING, "Data/a.txt",
                               "Data/b.txt", false, true, 0},
                      MoveCase{"WindowsFolderOfAStandardUser", false, 0, "Windows/kx.ini",
                               "Windows/kx.ini.aside", false, false, ERROR_ACCESS_DENIED},
                      MoveCase{"WindowsFolderOfTheAdministrator", false, MOVEFILE_WRITE_THROUGH,
                               "Windows/kx.ini", "Windows/kx.ini.aside", true, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

TEST_F(StandInFilesTest, MoveFailsOnAMissingSourceAndAFileOpenWithoutDeleteSharing) {
  EXPECT_FALSE(MoveFileExA("C:\\nothing.txt", "C:\\else.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Write("held.txt", "x");
  // The handle shares reading but not deletion, and a rename needs the latter. The same move
  // succeeds once the handle is closed.
  HANDLE held = CreateFileA("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileExA("C:\\held.txt", "C:\\moved.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_TRUE(MoveFileExA("C:\\held.txt", "C:\\moved.txt", 0));
  EXPECT_TRUE(Exists("moved.txt"));
}

TEST_F(StandInFilesTest, KnownFoldersAndTheWindowsFolder) {
  char path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA, NULL, 0, path), S_OK);
  EXPECT_STREQ(path, "C:\\Users\\Technician\\AppData\\Local");
  ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, 0, path), S_OK);
  EXPECT_STREQ(path, "C:\\ProgramData");
  EXPECT_NE(SHGetFolderPathA(NULL, 0x0005, NULL, 0, path), S_OK);  // CSIDL_PERSONAL: none
  // "C:\Windows" has 10 characters, returned without the NUL. A buffer of 10 is therefore one
  // short, and the call returns 11 instead.
  EXPECT_EQ(GetWindowsDirectoryA(path, sizeof path), 10u);
  EXPECT_STREQ(path, "C:\\Windows");
  char small[10];
  EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), 11u);  // the size it needs
}

// Flushes of files and writes to USB pipes are journalled in order; a flush
// that fails is not.
TEST_F(StandInFilesTest, FlushesAreJournalled) {
  HANDLE file = CreateFileA("C:\\Data.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Creating the file leaves no entry, so the journal starts empty and the one entry expected at
  // the end belongs to the successful flush.
  EXPECT_TRUE(pc_.Journal().empty());
  EXPECT_TRUE(FlushFileBuffers(file));
  pc_.Fail({"FlushFileBuffers", "Data.txt", 0, 1, ERROR_GEN_FAILURE});
  EXPECT_FALSE(FlushFileBuffers(file));
  CloseHandle(file);
  EXPECT_EQ(pc_.Journal(), std::vector<std::string>{"flush C:\\Data.txt"});
}
