// Removal of the six registry key trees: order, depth first, keys that
// resist, paths that would not fit the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "clean/key_tree.h"
#include "platform/registry_control.h"
#include "tests/clean/clean_fixture.h"

namespace {

using KeyTreeTest = CleanFixture;

// Checks how the removal of registry keys walks a tree. Each test builds keys in a simulated
// registry, runs the whole tool or DeleteKeyTree on one path, then looks at the log of delete
// calls, the keys left over, or both. The logs show the scheme: a key is first deleted plainly,
// and if that is refused its sub-keys are taken one by one before the key is tried again.
// Undeletable keys, over-long paths and injected API failures show where the walk stops.
const std::string kUsb = "SYSTEM\\CurrentControlSet\\Enum\\USB";
// Endings of the log entries, the code each delete returned. 5 (access denied) comes both from a
// key that still has sub-keys and from one marked undeletable, so only the position in the log
// tells them apart.
const std::string kOk = " -> 0";
const std::string kDenied = " -> 5";
const std::string kMissing = " -> 2";

// An empty sub gives the key itself without a trailing backslash, so a loop can pass "" for the
// root of the tree. The index must lie within kUsbKeys.
std::string Under(int index, const std::string& sub = "") {
  return sub.empty() ? std::string(kUsbKeys[index]) : std::string(kUsbKeys[index]) + "\\" + sub;
}

// Runs DeleteKeyTree on one path in a buffer of the tool's size.
bool DeleteTree(const std::string& path, std::string* buffer_after = nullptr) {
  // DeleteKeyTree works in the caller's buffer, so it gets a writable copy of the path.
  char buffer[kKeyPathSize];
  strcpy(buffer, path.c_str());
  const bool deleted = DeleteKeyTree(HKEY_LOCAL_MACHINE, buffer);
  if (buffer_after) *buffer_after = buffer;
  return deleted;
}

TEST_F(KeyTreeTest, WithNoKeyPresentEachOfTheSixIsTriedOnceInTableOrder) {
  kxp::CreateRegistryKey(kUsb);
  RunCleanAndCheckOutput();
  std::vector<std::string> expected;
  for (const char* key : kUsbKeys) expected.push_back(key + kMissing);
  // Comparing the whole list fixes order and number: a result of 2 ends the work on that key,
  // while a 5 leads to a descent and a second try.
  EXPECT_EQ(DeleteCalls(), expected);
  EXPECT_TRUE(kxp::RegistryKeyExists(kUsb));
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

TEST_F(KeyTreeTest, AMissingKeyIsPassedOverAndTheNextOneFollows) {
  // Only the second and the last identity are present.
  kxp::CreateRegistryKey(Under(1));
  kxp::CreateRegistryKey(Under(5, "Inst\\Device Parameters"));
  // A neighbour under the same parent that is not in the table; it has to survive with its
  // sub-key.
  kxp::CreateRegistryKey(kUsb + "\\Vid_1d2b&Pid_0005\\Inst");
  RunCleanAndCheckOutput();
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(1)));
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(5)));
  EXPECT_EQ(kxp::RegistryKeyPaths(),
            (std::vector<std::string>{
                "SYSTEM", "SYSTEM\\CurrentControlSet", "SYSTEM\\CurrentControlSet\\Enum", kUsb,
                kUsb + "\\Vid_1d2b&Pid_0005", kUsb + "\\Vid_1d2b&Pid_0005\\Inst"}));
  const std::vector<std::string> calls = DeleteCalls();
  // Identities 0 to 4 take one call each. The last one takes five: itself refused, Inst refused,
  // Device Parameters deleted, Inst deleted, itself deleted.
  ASSERT_EQ(calls.size(), 10u);  // five for the tree of the last identity
  EXPECT_EQ(calls[0], Under(0) + kMissing);
  EXPECT_EQ(calls[1], Under(1) + kOk);
  EXPECT_EQ(calls[2], Under(2) + kMissing);
}

TEST_F(KeyTreeTest, AKeyWithoutSubKeysGoesWithTheFirstPlainDelete) {
  kxp::CreateRegistryKey(Under(2));
  EXPECT_TRUE(DeleteTree(Under(2)));
  EXPECT_EQ(DeleteCalls(), std::vector<std::string>{Under(2) + kOk});
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(2)));
  EXPECT_TRUE(kxp::RegistryKeyExists(kUsb));
}

TEST_F(KeyTreeTest, AThreeLevelTreeGoesDeepestFirstEachParentAfterItsLastChild) {
  kxp::CreateRegistryKey(Under(0, "A\\A1"));
  kxp::CreateRegistryKey(Under(0, "A\\A2"));
  kxp::CreateRegistryKey(Under(0, "B"));
  std::string buffer_after;
  EXPECT_TRUE(DeleteTree(Under(0), &buffer_after));
  EXPECT_EQ(buffer_after, Under(0)) << "the buffer is cut back to the key's own path";
  // A and the root appear twice, refused on the way down and deleted on the way up. A1, A2 and B
  // have no sub-keys and need one call each.
  EXPECT_EQ(DeleteCalls(), (std::vector<std::string>{
                               Under(0) + kDenied,
                               Under(0, "A") + kDenied,
                               Under(0, "A\\A1") + kOk,
                               Under(0, "A\\A2") + kOk,
                               Under(0, "A") + kOk,
                               Under(0, "B") + kOk,
                               Under(0) + kOk,
                           }));
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(0)));
  EXPECT_TRUE(kxp::RegistryKeyExists(kUsb));
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u) << "every opened key is closed again";
}

TEST_F(KeyTreeTest, ASubKeyThatResistsStopsItsParentAndEveryKeyAbove) {
  kxp::CreateRegistryKey(Under(3, "A"));
  kxp::CreateRegistryKey(Under(3, "B\\B1"));
  kxp::CreateRegistryKey(Under(3, "C"));
  ASSERT_TRUE(kxp::SetRegistryKeyUndeletable(Under(3, "B")));
  EXPECT_FALSE(DeleteTree(Under(3)));
  // B1 goes, yet B is refused again because it is marked undeletable. That ends the loop over the
  // root's sub-keys before C, and the root's own second try fails since B and C are still there.
  EXPECT_EQ(DeleteCalls(), (std::vector<std::string>{
                               Under(3) + kDenied,
                               Under(3, "A") + kOk,
                               Under(3, "B") + kDenied,
                               Under(3, "B\\B1") + kOk,
                               Under(3, "B") + kDenied,
                               Under(3) + kDenied,
                           }))
      << "B is tried once more after its children, C never";
  EXPECT_TRUE(kxp::RegistryKeyExists(Under(3, "B")));
  EXPECT_TRUE(kxp::RegistryKeyExists(Under(3, "C")));
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(3, "A")));
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(3, "B\\B1")));
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

TEST_F(KeyTreeTest, AResistingKeyDeepDownKeepsTheWholeChainAboveItAndTheToolGoesOn) {
  // The order of creation matters: Later is expected to survive, which holds only if Z is
  // enumerated before it. Sorted by name, Later would come first and be deleted.
  kxp::CreateRegistryKey(Under(4, "X\\Y\\Z"));
  kxp::CreateRegistryKey(Under(4, "X\\Y\\Later"));
  kxp::CreateRegistryKey(Under(5, "Inst"));
  ASSERT_TRUE(kxp::SetRegistryKeyUndeletable(Under(4, "X\\Y\\Z")));
  RunCleanAndCheckOutput();
  for (const char* sub : {"", "X", "X\\Y", "X\\Y\\Z", "X\\Y\\Later"}) {
    EXPECT_TRUE(kxp::RegistryKeyExists(Under(4, sub))) << sub;
  }
  EXPECT_FALSE(kxp::RegistryKeyExists(Under(5))) << "the next identity is still removed";
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

// Sub-key paths around the buffer's capacity of 260 characters, NUL
// included. The first level below the identity is 200 characters long, so
// its path has 252; a child of n characters makes a path of 253 + n.
struct LongPathCase {
  const char* label;
  size_t child_length;
  bool removed;
};

void PrintTo(const LongPathCase& c, std::ostream* os) {
  *os << c.label;
}

class KeyTreeLongPathTest : public CleanFixture,
                            public ::testing::WithParamInterface<LongPathCase> {};

TEST_P(KeyTreeLongPathTest, APathThatWouldNotFitCountsAsAKeyThatCannotBeDeleted) {
  const std::string level1(200, 'L');
  const std::string child(GetParam().child_length, 'c');
  // Guards the arithmetic of the cases: 51 characters for the identity, one backslash and 200 for
  // the level. If the table's keys change length, the child lengths below must change too.
  ASSERT_EQ(Under(5, level1).size(), 252u);
  kxp::CreateRegistryKey(Under(5, level1 + "\\" + child));
  kxp::CreateRegistryKey(Under(5, level1 + "\\zz"));
  kxp::CreateRegistryKey(Under(5, "Sibling"));

  RunCleanAndCheckOutput();

  EXPECT_EQ(kxp::RegistryKeyExists(Under(5)), !GetParam().removed);
  EXPECT_EQ(kxp::RegistryKeyExists(Under(5, level1 + "\\" + child)), !GetParam().removed);
  if (!GetParam().removed) {
    // The key that cannot be addressed ends its parent's loop like one that
    // resists: its later sibling and the parent's sibling stay untried.
    EXPECT_TRUE(kxp::RegistryKeyExists(Under(5, level1 + "\\zz")));
    EXPECT_TRUE(kxp::RegistryKeyExists(Under(5, "Sibling")));
    // An over-long path must never reach the delete call, not even cut short, as a truncated path
    // could name another key.
    for (const auto& call : kxp::RegistryDeleteLog()) {
      EXPECT_LT(call.path.size(), kKeyPathSize) << call.path;
    }
  }
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

// The limit lies between 6 and 7: 253 + 6 = 259 characters plus the NUL fill the 260 exactly,
// while 253 + 7 = 260 leave no room for it.
INSTANTIATE_TEST_SUITE_P(Lengths, KeyTreeLongPathTest,
                         ::testing::Values(LongPathCase{"fits_with_its_nul", 6, true},
                                           LongPathCase{"one_character_too_long", 7, false},
                                           LongPathCase{"far_too_long", 100, false},
                                           // Longer than the name buffer itself: the enumeration
                                           // fails for it.
                                           LongPathCase{"name_longer_than_name_buffer", 300,
                                                        false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A failing open or enumeration ends the descent at once; nothing below is
// deleted and every handle is closed.
struct FailedCallCase {
  const char* api;
  size_t delete_calls;
};

void PrintTo(const FailedCallCase& c, std::ostream* os) {
  *os << c.api;
}

class KeyTreeFailedCallTest : public CleanFixture,
                              public ::testing::WithParamInterface<FailedCallCase> {};

TEST_P(KeyTreeFailedCallTest, LeavesTheTreeAsItWas) {
  kxp::CreateRegistryKey(Under(2, "A\\A1"));
  pc_.Fail({GetParam().api, "", 0, -1, ERROR_ACCESS_DENIED});
  EXPECT_FALSE(DeleteTree(Under(2)));
  EXPECT_TRUE(kxp::RegistryKeyExists(Under(2, "A\\A1")));
  EXPECT_EQ(DeleteCalls().size(), GetParam().delete_calls);
  EXPECT_EQ(kxp::OpenRegistryHandles(), 0u);
}

// A refused open returns right after the first plain delete, hence 1. A refused enumeration only
// ends the loop, so the key is tried a second time, hence 2.
INSTANTIATE_TEST_SUITE_P(Calls, KeyTreeFailedCallTest,
                         ::testing::Values(FailedCallCase{"RegOpenKeyExA", 1},
                                           FailedCallCase{"RegEnumKeyExA", 2}),
                         [](const auto& info) { return std::string(info.param.api); });

}  // namespace
