// The session that the dispatch runs for every row whose session kind is the
// bus: with no peripheral on the KX-LINK, each such command connects, writes
// its row's header as the log's first line, ends the bus use exactly once
// (80 08 78, the last frame on the wire), says "Disconnecting" and closes
// the link.
#include <algorithm>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "platform/program.h"
#include "tests/kxlink/kxlink_fixture.h"

namespace {

using kxdev::Bytes;

std::vector<unsigned> BridgeRows() {
  std::vector<unsigned> ids;
  for (int i = 0; i < kCommandCount; ++i)
    if (kCommandTable[i].session == SessionKind::kBridge) ids.push_back(kCommandTable[i].id);
  return ids;
}

class BridgeSessionTest : public kxtest::KxLinkTest,
                          public ::testing::WithParamInterface<unsigned> {};

TEST_P(BridgeSessionTest, HeaderFirstOneBridgeEndThenTheDisconnect) {
  const CommandRow& row = *FindCommand(GetParam());
  StartProgram("ST");
  ASSERT_TRUE(pc.PickMenu(row.id));
  RunToEnd();
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0] + "\n", row.log_header);
  EXPECT_EQ(std::count(log.begin(), log.end(), log[0]), 1);
  EXPECT_EQ(bridge->Ends(), 1);
  const Bytes wire = desk->ReceivedBytes();
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x80, 0x08, 0x78}));
  EXPECT_TRUE(Showed("Disconnecting..."));
  EXPECT_EQ(kxp::RunningProgramThreads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeSessionTest, ::testing::ValuesIn(BridgeRows()),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
