// Set MAC Address over many consoles, in one run of the program and across
// runs, with everything going wrong at random: reports lost, repeated,
// late, cut or garbled (tests/chaos/chaos_function.h), desks that ignore the
// set or report with a wrong checksum, OK and Exit at random moments, saves
// refused at random, and the program killed at random points. Whatever
// happens, no address is sent to two consoles, and every run ends. Each
// seed chooses its own story; a failing one is replayed alone with
// --gtest_filter='Seeds/MacChaosTest.*/<seed>'.
#include <random>
#include <set>
#include <sstream>

#include "platform/usb_control.h"
#include "tests/chaos/chaos_function.h"
#include "tests/mac/mac_fixture.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {
namespace {

constexpr int kConsoles = 8;

kxp::PcOptions OptionsOf(uint32_t seed) {
  kxp::PcOptions options;
  options.elevated = seed % 3 == 0;  // most PCs run the program as a standard user
  return options;
}

class MacChaosTest : public MacTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  MacChaosTest() : MacTest(OptionsOf(GetParam())), random_(GetParam() * 2654435761u + 7) {}

  uint32_t Draw(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  // A console with a random address and random manners behind a USB
  // function that mangles its answers.
  void PlugConsole(int number) {
    kxdev::MacAddress address = {0x00,
                                 0x1F,
                                 0x19,
                                 static_cast<uint8_t>(Draw(256)),
                                 static_cast<uint8_t>(Draw(256)),
                                 static_cast<uint8_t>(Draw(256))};
    if (Draw(3) == 0) address = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // never set
    kxdev::MacPlan plan;
    plan.ignore_set = Draw(5) == 0;
    plan.report_delay = Draw(4) == 0 ? 150'000 + Draw(300'000) : 300 + Draw(2000);
    plan.bad_checksum = Draw(10) == 0;
    ChaosSettings chaos;
    const double chances[] = {0.0, 0.05, 0.2, 0.5};
    chaos.chance = chances[Draw(4)];
    const Mangle all[] = {Mangle::kDrop,      Mangle::kTruncate, Mangle::kCorrupt, Mangle::kPad,
                          Mangle::kDuplicate, Mangle::kSplit,    Mangle::kDelay};
    for (Mangle m : all)
      if (Draw(2)) chaos.kinds.push_back(m);
    chaos.max_delay = 700'000;
    story_ << "\nconsole " << number << ": " << MacText(address)
           << (plan.ignore_set ? "ignores " : "") << "report after " << plan.report_delay
           << (plan.bad_checksum ? " bad sums" : "") << ", chance " << chaos.chance << " of";
    for (Mangle m : chaos.kinds) story_ << " " << MangleName(m);
    if (!desk_path.empty()) kxp::DetachUsbDevice(desk_path);
    desk = std::make_shared<kxdev::DeskFirmware>();
    mac = kxdev::MacService::AddTo(*desk, address, plan);
    services_.push_back(mac);
    chaoses_.push_back(std::make_shared<ChaosFunction>(desk, GetParam() * 31 + number, chaos));
    kxp::UsbAttachment attachment;
    desk_path = kxp::AttachUsbDevice(attachment, chaoses_.back());
  }

  // Saves that fail from now on, for a while.
  void RefuseSomeSaves() {
    const kxp::FailRule rules[] = {
        {"WritePrivateProfileStringA", "kx.ini", 0, 0, ERROR_ACCESS_DENIED},
        {"WritePrivateProfileStringA", "ProgramData", 0, 0, ERROR_ACCESS_DENIED},
        {"CreateFileA", "mac_ledger", 0, 0, ERROR_SHARING_VIOLATION},
        {"WriteFile", "mac_ledger", 0, 0, ERROR_DISK_FULL},
        {"FlushFileBuffers", "mac_ledger", 0, 0, ERROR_GEN_FAILURE},
        {"SHGetFolderPathA", "", 0, 0, ERROR_ACCESS_DENIED},
    };
    for (const kxp::FailRule& base : rules) {
      if (Draw(3) != 0) continue;
      kxp::FailRule rule = base;
      rule.skip = static_cast<int>(Draw(3));
      rule.times = Draw(4) == 0 ? -1 : 1 + static_cast<int>(Draw(3));
      pc.Fail(rule);
      story_ << " [refuses " << rule.api << " " << rule.detail << " after " << rule.skip << " for "
             << rule.times << "]";
    }
  }

  // Runs the program for up to `micros`, answering message boxes.
  bool Run(uint64_t micros) {
    const uint64_t until = pc.Now() + micros;
    for (int i = 0; i < 8; ++i) {
      if (!pc.RunUntil([&] { return pc.Now() >= until || pc.OpenMessageBox().has_value(); }, 5, 60))
        return false;
      if (!pc.OpenMessageBox()) return true;
      story_ << " [box: " << pc.OpenMessageBox()->text.substr(0, 40) << "]";
      pc.AnswerMessageBox(IDOK);
    }
    return true;
  }

  bool Started() {
    StartProgram(pc, "ST");
    return pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }, 30, 60);
  }

  // Back to the instructions after the dialog, answering what comes.
  bool BackToIdle() {
    for (int i = 0; i < 8; ++i) {
      if (!pc.RunUntil(
              [&] {
                return pc.OpenMessageBox().has_value() ||
                       kxop::ScreenContains(pc, "Push [ENTER] on PC-Keyboard to continue");
              },
              30, 60))
        return false;
      if (pc.OpenMessageBox()) {
        pc.AnswerMessageBox(IDOK);
        continue;
      }
      if (!pc.PressKey(VK_RETURN)) return false;
      return pc.RunUntil(
          [&] {
            return pc.NowWaiting() == kxp::Waiting::kMessageLoop &&
                   kxop::ScreenText(pc).rfind("Process", 0) == 0;
          },
          30, 60);
    }
    return false;
  }

  std::mt19937 random_;
  std::ostringstream story_;
  std::vector<std::shared_ptr<kxdev::MacService>> services_;
  std::vector<std::shared_ptr<ChaosFunction>> chaoses_;
};

TEST_P(MacChaosTest, NoAddressGoesToTwoConsolesAndEveryRunEnds) {
  story_ << (OptionsOf(GetParam()).elevated ? "administrator" : "standard user");
  switch (Draw(3)) {
    case 0:
      break;
    case 1:
      WriteIni(Ini("00ff" + std::to_string(10 + Draw(80))));
      break;
    default:
      WriteIni(Ini("FFFFF" + std::string(1, "EF"[Draw(2)])));  // near the wrap
      break;
  }
  int runs = 1;
  ASSERT_TRUE(Started()) << story_.str();
  for (int console = 0; console < kConsoles; ++console) {
    PlugConsole(console);
    if (Draw(3) == 0) RefuseSomeSaves();
    ASSERT_TRUE(pc.PickMenu(104)) << story_.str();
    ASSERT_TRUE(pc.RunUntil(
        [&] {
          return pc.OpenDialog().has_value() || pc.OpenMessageBox().has_value() ||
                 kxop::ScreenContains(pc, "Push [ENTER]");
        },
        30, 60))
        << story_.str();
    bool killed = false;
    const int actions = 1 + static_cast<int>(Draw(5));
    for (int a = 0; a < actions && pc.OpenDialog(); ++a) {
      ASSERT_TRUE(Run(Draw(4) == 0 ? 0 : Draw(1'500'000))) << story_.str();
      if (!pc.OpenDialog()) break;
      if (Draw(6) == 0) {
        story_ << " [killed]";
        pc.Stop();
        killed = true;
        break;
      }
      if (Draw(3) != 0) {
        story_ << " [OK]";
        pc.ClickDialogButton(IDOK);
      }
    }
    pc.ClearFailures();
    if (!killed && Draw(8) == 0) {
      story_ << " [killed]";
      pc.Stop();
      killed = true;
    }
    if (killed) {
      ++runs;
      ASSERT_TRUE(Started()) << story_.str();
      continue;
    }
    if (pc.OpenDialog()) {
      story_ << " [Exit]";
      pc.ClickDialogButton(IDCANCEL);
    }
    ASSERT_TRUE(BackToIdle()) << story_.str();
    if (Draw(4) == 0) {  // the program ends; the next console comes in a new run
      ASSERT_TRUE(pc.PickMenu(111));
      ASSERT_TRUE(RunUntilEnded(pc, 30)) << story_.str();
      EXPECT_EQ(pc.ExitCode(), 0);
      pc.Stop();
      ++runs;
      ASSERT_TRUE(Started()) << story_.str();
    }
  }
  ASSERT_TRUE(pc.PickMenu(111));
  ASSERT_TRUE(RunUntilEnded(pc, 30)) << story_.str();
  EXPECT_EQ(pc.ExitCode(), 0);

  // Every address sent, by console: none in two.
  std::map<std::string, size_t> owner;
  size_t sent = 0;
  for (size_t i = 0; i < services_.size(); ++i) {
    std::set<std::string> own;
    for (const kxdev::MacAddress& a : services_[i]->Sets()) own.insert(MacText(a));
    sent += own.size();
    for (const std::string& a : own) {
      auto [it, fresh] = owner.emplace(a, i);
      EXPECT_TRUE(fresh) << a << " went to consoles " << it->second << " and " << i << " (" << runs
                         << " runs)" << story_.str() << "\nkx.ini: " << ReadIni().value_or("none")
                         << "\nstore: " << ReadStore().value_or("none") << "\nledger:\n"
                         << ReadLedger().value_or("none") << "\n"
                         << chaoses_[i]->Journal();
    }
  }
  RecordProperty("addresses_sent", static_cast<int>(sent));
}

INSTANTIATE_TEST_SUITE_P(Seeds, MacChaosTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace kxtest
