#include "tests/mac/mac_fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/usb_control.h"
#include "shell/terminal.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {

namespace {
std::string IniPath(kxp::Pc& pc) {
  return pc.MapDrive('C') + "/Windows/kx.ini";
}
std::string StorePath(kxp::Pc& pc) {
  return pc.MapDrive('C') + "/ProgramData/Kxsfupdt/kx.ini";
}
std::string LedgerPath(kxp::Pc& pc) {
  return pc.MapDrive('C') + "/ProgramData/Kxsfupdt/mac_ledger.txt";
}
std::string BlockPath(kxp::Pc& pc) {
  return pc.MapDrive('C') + "/ProgramData/Kxsfupdt/mac_block.txt";
}
std::optional<std::string> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void WriteHostFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

kxp::PcOptions StandardUser() {
  return kxp::PcOptions();
}

kxp::PcOptions Administrator() {
  kxp::PcOptions options;
  options.elevated = true;
  return options;
}

std::string Ini(const std::string& mac) {
  return "[Kxsfupdt]\r\nMac=" + mac + "\r\n";
}

// Expects six hex digits: "00AB12" becomes the last three bytes 00, AB, 12. A pair that is missing
// or does not start as hex makes std::stoi or substr throw.
kxdev::MacAddress Given(const std::string& digits) {
  kxdev::MacAddress address = {0x00, 0x1F, 0x19, 0, 0, 0};
  for (int i = 0; i < 3; ++i)
    address[3 + i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  return address;
}

std::string MacText(const kxdev::MacAddress& address) {
  return HexList(address.data(), address.size());
}

void MacTest::SetUp() {
  pc.SetAfterPaint([this] { CaptureScreen(); });
}

void MacTest::TearDown() {
  // The paint hook writes to lines_, which is destroyed before pc, so the program is stopped here
  // while both still exist.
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
  WriteHostFile(IniPath(pc), text);
}

std::optional<std::string> MacTest::ReadIni() const {
  return ReadHostFile(IniPath(const_cast<kxp::Pc&>(pc)));
}

void MacTest::WriteStore(const std::string& text) {
  WriteHostFile(StorePath(pc), text);
}

std::optional<std::string> MacTest::ReadStore() const {
  return ReadHostFile(StorePath(const_cast<kxp::Pc&>(pc)));
}

void MacTest::WriteLedger(const std::string& text) {
  WriteHostFile(LedgerPath(pc), text);
}

void MacTest::WriteBlock(const std::string& text) {
  WriteHostFile(BlockPath(pc), text);
}

std::optional<std::string> MacTest::ReadLedger() const {
  return ReadHostFile(LedgerPath(const_cast<kxp::Pc&>(pc)));
}

// A missing ledger gives an empty list.
std::vector<std::string> MacTest::LedgerEntries() const {
  std::vector<std::string> entries;
  const std::string text = ReadLedger().value_or("");
  static const std::regex stamp("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ");
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp with its trailing space is 20 characters, so "2026-01-02 10:00:01 confirmed
    // 00-1F-19-000100" becomes "confirmed 00-1F-19-000100". Shorter lines stay whole, as
    // substr(20) could throw on them.
    entries.push_back(line.size() > 20 ? line.substr(20) : line);
    // Without this break, npos + 2 would wrap to 1 and the loop would scan the text again.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return entries;
}

void MacTest::StartService() {
  StartProgram(pc, "ST");
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
}

void MacTest::PickSetMac() {
  ASSERT_TRUE(pc.PickMenu(104));
  ASSERT_TRUE(
      pc.RunUntil([&] { return pc.OpenDialog() == std::optional<std::string>("MacDialog"); }, 30));
}

void MacTest::OpenDialog() {
  StartService();
  PickSetMac();
}

void MacTest::ExitDialog() {
  ASSERT_TRUE(pc.ClickDialogButton(IDCANCEL));
  ASSERT_TRUE(RunUntilText(pc, "Push [ENTER] on PC-Keyboard to continue", 5));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
  // Waiting in the message loop is not enough on its own: the screen must also begin with
  // "Process".
  ASSERT_TRUE(pc.RunUntil([&] {
    return pc.NowWaiting() == kxp::Waiting::kMessageLoop &&
           kxop::ScreenText(pc).rfind("Process", 0) == 0;
  }));
}

void MacTest::SwapDesk(const kxdev::MacAddress& address, const kxdev::MacPlan& plan) {
  // Must run first, because AttachDesk overwrites desk_path. Afterwards Requests and WireSets
  // count for the new desk alone.
  kxp::DetachUsbDevice(desk_path);
  AttachDesk(address, plan);
}

void MacTest::RunFor(uint64_t micros) {
  const uint64_t until = pc.Now() + micros;
  // The limit is in seconds and one second longer than the wait, so the clock condition ends the
  // run.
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
  // The result is ignored because a refused OK sends no set frame.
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
    // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty() || Showed(line)) continue;
    lines_.push_back(line);
  }
}

}  // namespace kxtest
