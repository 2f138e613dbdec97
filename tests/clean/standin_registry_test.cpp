// The stand-in's registry calls as the programs use them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pc.h"
#include "platform/registry_control.h"
#include "platform/win.h"

namespace {

// Exercises registry calls against a simulated PC that is new for each test, so keys from one test
// don't reach the next. Keys come from RegCreateKeyExA or from the kxp helper, and are then
// opened, listed, deleted or given values through the Windows calls. Other kxp helpers look behind
// those calls at the key paths, the open handles and the log of deletions. Results are compared as
// returned error codes, since these calls don't report through GetLastError.
class StandInRegistryTest : public ::testing::Test {
 protected:
  // The registry calls take no PC argument, so most tests don't name this member, yet it has to
  // live as long as the test does.
  kxp::Pc pc_;
};

TEST_F(StandInRegistryTest, CreateOpensExistingKeysAndOpenMatchesNamesWithoutRegardToCase) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Enum\\Vid_1d2b", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // 1 is REG_CREATED_NEW_KEY. The second creation, spelled in other case, must report 2,
  // REG_OPENED_EXISTING_KEY.
  EXPECT_EQ(disposition, 1u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "system\\ENUM\\vid_1D2B", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, 2u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Creating the deep path also made its two parents. The spelling of the first creation stays,
  // and the second call added no entry.
  EXPECT_EQ(kxp::RegistryKeyPaths(),
            (std::vector<std::string>{"SYSTEM", "SYSTEM\\Enum", "SYSTEM\\Enum\\Vid_1d2b"}));
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\enum", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Opening relative to a key handle has to ignore case just as opening from the root does.
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExA(key, "VID_1D2B", 0, KEY_READ, &sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(key, "Vid_ffff", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The handle's value is still in the variable, but it was closed one line above, so a second
  // close must be refused.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  // Also shows that the failed open of "Vid_ffff" left no handle behind.
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

TEST_F(StandInRegistryTest, EnumerationFollowsCreationOrderAndReportsShortBuffers) {
  // Zeta is made before Alpha so that creation order and alphabetical order differ.
  kxp::CreateRegistryKey("K\\Zeta");
  kxp::CreateRegistryKey("K\\Alpha");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[MAX_PATH];
  DWORD size = sizeof name;
  FILETIME written;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Zeta");
  EXPECT_EQ(size, 4u);
  // The size goes in as the buffer's capacity and comes out as the name's length without its NUL,
  // here 4. Without this reset the next call would see a buffer of four bytes.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  size = 5;  // "Alpha" needs six with its NUL
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, &written),
            ERROR_MORE_DATA);
  // With the full size restored, index 2 fails because there are just two subkeys, not because the
  // buffer is short.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &size, nullptr, nullptr, nullptr, &written),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// The order matters: K can't go while it has a child, and the child can't go while it is marked.
// Once the mark is lifted the child goes first, then K.
TEST_F(StandInRegistryTest, DeleteRefusesKeysWithSubKeysAndProtectedKeys) {
  kxp::CreateRegistryKey("K\\Child");
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K\\Missing"), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(kxp::SetRegistryKeyUndeletable("k\\child"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K\\Child"), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(kxp::SetRegistryKeyUndeletable("K\\Child", false));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K\\CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K"), ERROR_SUCCESS);
  EXPECT_TRUE(kxp::RegistryKeyPaths().empty());
  // The key is gone by now, so there is nothing to mark and the helper reports false.
  EXPECT_FALSE(kxp::SetRegistryKeyUndeletable("K"));
  const auto log = kxp::RegistryDeleteLog();
  // Refused and failed deletions are logged too: K, Missing, Child, CHILD and K make five.
  ASSERT_EQ(log.size(), 5u);
  // Index 3 is the fourth attempt, the first that succeeds. Its path is kept as the caller spelled
  // it, not as the key was created.
  EXPECT_EQ(log[3].path, "K\\CHILD");
  EXPECT_EQ(log[3].result, ERROR_SUCCESS);
}

// Deleting a key doesn't close handles to it: enumeration through the handle fails, while closing
// it still succeeds.
TEST_F(StandInRegistryTest, AHandleToADeletedKeyNoLongerEnumerates) {
  kxp::CreateRegistryKey("K");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K"), ERROR_SUCCESS);
  char name[MAX_PATH];
  DWORD size = sizeof name;
  EXPECT_NE(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(StandInRegistryTest, ValuesAreStoredAndReadBack) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD linked = 1;
  EXPECT_EQ(RegSetValueExA(key, "Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&linked),
                           sizeof linked),
            ERROR_SUCCESS);
  // The size of 4 counts the NUL behind "abc", as is usual for REG_SZ data.
  EXPECT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4),
            ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "LINKED", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
  // One byte too small for the four stored. The query must report ERROR_MORE_DATA and still set
  // the size to the 4 bytes needed, so that a caller can try again with a larger buffer.
  char text[3];
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(StandInRegistryTest, InjectedFailuresAreReturnedAsTheCallsResult) {
  kxp::CreateRegistryKey("K\\Child");
  // With these arguments the first deletion fails and the second reaches the key. That it then
  // succeeds shows the injected failure left the key in place.
  pc_.Fail({"RegDeleteKeyA", "Child", 0, 1, ERROR_ACCESS_DENIED});
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K\\Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "K\\Child"), ERROR_SUCCESS);
}

}  // namespace
