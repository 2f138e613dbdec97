#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/usb_control.h"
#include "shell/failure_advice.h"
#include "shell/failure_record.h"
#include "shell/terminal.h"
#include "usblink/receive_ring.h"

namespace kxtest {

namespace {
// The program's receive thread parks outside its read while the receive
// ring is full; the simulated clock must not wait for it then. Installed
// once for every PC of the test program.
class ParkedReaderProbe : public ::testing::Environment {
 public:
  void SetUp() override { kxp::SetReaderParkedProbe(RingFull); }
};
const auto* const g_probe_environment = ::testing::AddGlobalTestEnvironment(new ParkedReaderProbe);

// Every failure that any test drives the program into must have its row in
// the next-step table (shell/failure_advice.cpp): a new diagnostic without
// one fails the test that first shows it.
class FailureAdviceCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    const char* text = CommandFailureText();
    if (text[0] != 0 && FailureAdviceFor(text) == nullptr)
      ADD_FAILURE() << "the failure \"" << text
                    << "\" has no row in the next-step table (shell/failure_advice.cpp)";
  }
};
struct FailureAdviceCheckInstaller {
  FailureAdviceCheckInstaller() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureAdviceCheck);
  }
};
const FailureAdviceCheckInstaller g_failure_advice_check;
// Every program run by a test answers messages sent to its window within
// the time after which Windows calls it "not responding".
class NotRespondingRule : public ::testing::Environment {
 public:
  void SetUp() override {
    kxp::Pc::SetPowerOffCheck([](const kxp::Pc& pc) {
      EXPECT_LE(pc.LongestWithoutLookMicros(), kxp::Pc::kNotRespondingMicros)
          << "the program's window took no sent message for that long (not responding)";
    });
  }
};
const auto* const g_rule_environment = ::testing::AddGlobalTestEnvironment(new NotRespondingRule);
}  // namespace

void StartProgram(kxp::Pc& pc, const std::string& command_line) {
  // The shared string keeps the command line alive after this function returns, and gives WinMain
  // the writable buffer its signature asks for.
  auto line = std::make_shared<std::string>(command_line);
  pc.Start([line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line->data(), SW_SHOW); });
}

bool RunUntilText(kxp::Pc& pc, const std::string& text, double max_sim_seconds) {
  return pc.RunUntil([&] { return kxop::ScreenContains(pc, text); }, max_sim_seconds);
}

bool RunUntilEnded(kxp::Pc& pc, double max_sim_seconds) {
  pc.RunUntil([&] { return pc.Ended(); }, max_sim_seconds);
  // The answer comes from the PC's own state, so the result of the wait above is not needed.
  return pc.Ended();
}

std::string BufferRow(int row) {
  return std::string(reinterpret_cast<const char*>(g_screen) + kTermColumns * row, kTermColumns);
}

std::string BufferText() {
  std::string text;
  for (int row = 0; row < kTermRows; ++row) {
    std::string line = BufferRow(row);
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

std::string HexList(const uint8_t* bytes, size_t count) {
  std::string text;
  // Two digits, a blank and the closing zero.
  char hex[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
    text += hex;
  }
  return text;
}

void ExpectTaskbarProgress(const std::vector<kxp::TaskbarCall>& calls, uint64_t total,
                           uint64_t last_value, const std::vector<TBPFLAG>& states,
                           size_t min_values) {
  std::vector<TBPFLAG> seen_states;
  uint64_t previous = 0;
  size_t values = 0;
  for (const kxp::TaskbarCall& call : calls) {
    // States and values are checked apart, so their order relative to each other is not tested.
    if (call.is_state) {
      seen_states.push_back(call.state);
      continue;
    }
    ++values;
    EXPECT_EQ(call.total, total);
    // Repeated values pass; only a smaller one fails.
    EXPECT_GE(call.completed, previous) << "the bar went back";
    EXPECT_LE(call.completed, total);
    previous = call.completed;
  }
  EXPECT_GE(values, min_values);
  EXPECT_EQ(previous, last_value);
  EXPECT_EQ(seen_states, states);
}

}  // namespace kxtest
