#include "tests/mac/mac_fixture.h"

#include <fstream>
#include <sstream>

#include "shell/terminal.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {

namespace {
std::string IniPath(kxp::Pc& pc) {
  return pc.MapDrive('C') + "/Windows/kx.ini";
}
}  // namespace

std::string MacText(const kxdev::MacAddress& address) {
  return HexList(address.data(), address.size());
}

void MacTest::SetUp() {
  pc.SetAfterPaint([this] { CaptureScreen(); });
}

void MacTest::TearDown() {
  pc.Stop();
}

void MacTest::AttachDesk(const kxdev::MacAddress& address, const kxdev::MacPlan& plan) {
  desk = std::make_shared<kxdev::DeskFirmware>();
  mac = kxdev::MacService::AddTo(*desk, address, plan);
  kxp::UsbAttachment attachment;
  attachment.vendor = 0x1D2B;
  attachment.product = 0x0003;
  desk_path = kxp::AttachUsbDevice(attachment, desk);
}

void MacTest::WriteIni(const std::string& text) {
  std::ofstream(IniPath(pc), std::ios::binary) << text;
}

std::optional<std::string> MacTest::ReadIni() const {
  std::ifstream in(IniPath(const_cast<kxp::Pc&>(pc)), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void MacTest::OpenDialog() {
  StartProgram(pc, "ST");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
  ASSERT_TRUE(pc.PickMenu(104));
  ASSERT_TRUE(
      pc.RunUntil([&] { return pc.OpenDialog() == std::optional<std::string>("MacDialog"); }, 30));
}

void MacTest::RunFor(uint64_t micros) {
  const uint64_t until = pc.Now() + micros;
  pc.RunUntil([&] { return pc.Now() >= until; }, static_cast<double>(micros) / 1e6 + 1);
}

bool MacTest::RunUntilItem(int id, const std::string& text, double max_sim_seconds) {
  return pc.RunUntil([&] { return pc.DialogItemText(id) == text; }, max_sim_seconds);
}

void MacTest::PressOk() {
  // Pressed right after a request has gone out: the reader has finished
  // with every earlier report, and the request's report is still to come.
  const int asked = Requests();
  pc.RunUntil([&] { return Requests() > asked; }, 1);
  ASSERT_TRUE(pc.ClickDialogButton(IDOK));
  // The click is taken within the next turn; nothing is waited for.
  const size_t before = WireSets().size();
  pc.RunUntil([&] { return WireSets().size() > before; }, 0.001);
}

void MacTest::TypeAndOk(const std::string& text) {
  ASSERT_TRUE(pc.TypeDialogText(kIdMacNew, text));
  PressOk();
}

std::vector<std::string> MacTest::WireSets() const {
  std::vector<std::string> sets;
  for (const kxdev::Reception& r : desk->Received())
    if (r.bytes.size() >= 2 && r.bytes[1] == kxdev::kMacSetCommand)
      sets.push_back(HexList(r.bytes));
  return sets;
}

bool MacTest::Showed(const std::string& line) const {
  for (const std::string& l : lines_)
    if (l == line) return true;
  return false;
}

void MacTest::CaptureScreen() {
  for (int row = 0; row < kTermRows; ++row) {
    std::string line(reinterpret_cast<const char*>(g_screen) + row * kTermColumns, kTermColumns);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty() || Showed(line)) continue;
    lines_.push_back(line);
  }
}

}  // namespace kxtest
