/*
 * Builds reference data for the update tests, drives the program on a simulated PC and records its
 * terminal. ExpectedFlash assembles the final flash straight from the payload arrays,
 * independently of what the program writes. SetUp hooks CaptureScreen to the PC's paints, and the
 * line queries read the records it fills. StartProgram must come first, since it waits for the
 * message loop; OpenUpdate and ConfirmLanguages follow in that order.
 */
#include "tests/console_update/update_fixture.h"

#include <fstream>
#include <sstream>

#include "payloads/payloads.h"
#include "shell/terminal.h"
#include "tests/support/program.h"

namespace kxtest {

namespace {

constexpr uint32_t kMessages = 171;
constexpr uint32_t kHeader = 2 + 2 * kMessages;

// The source table is little-endian: bytes 0x34, 0x12 give 0x1234. ExpectedFlash stores its own
// offsets high byte first.
uint32_t TableNumber(uint32_t offset) {
  return kLanguageTable[offset] | kLanguageTable[offset + 1] << 8;
}

// The text of a message in a language, with its NUL, read from the table.
std::vector<uint8_t> TableText(uint32_t message, int language) {
  // A message's texts lie one after another from this offset, so language n is reached by passing
  // n NULs; the table must hold that language.
  uint32_t at = TableNumber(2 + 2 * message);
  for (int skip = 0; skip < language; ++skip)
    while (kLanguageTable[at++] != 0) {
    }
  std::vector<uint8_t> text;
  do text.push_back(kLanguageTable[at]);
  while (kLanguageTable[at++] != 0);
  return text;
}

}  // namespace

std::vector<uint8_t> ExpectedFlash(const std::vector<int>& languages) {
  std::vector<uint8_t> flash(kConsoleImage, kConsoleImage + kConsoleImageSize);
  std::vector<uint8_t> block(kHeader, 0);
  block[0] = static_cast<uint8_t>(languages.size());
  for (uint32_t message = 0; message < kMessages; ++message) {
    // Offsets count from the start of the block, not of the flash: the first message gets 344,
    // stored as 0x01, 0x58. Only two bytes are kept, so they must stay below 64 KiB.
    const size_t at = block.size();
    block[2 + 2 * message] = static_cast<uint8_t>(at >> 8);
    block[3 + 2 * message] = static_cast<uint8_t>(at);
    for (int language : languages) {
      const std::vector<uint8_t> text = TableText(message, language);
      block.insert(block.end(), text.begin(), text.end());
    }
  }
  flash.insert(flash.end(), block.begin(), block.end());
  flash.resize(kWorkBufferSize, 0xFF);
  return flash;
}

std::vector<uint32_t> NonBlankPieces(const std::vector<uint8_t>& buffer, uint32_t unit) {
  std::vector<uint32_t> pieces;
  for (uint32_t at = 0; at < buffer.size(); at += unit) {
    // The last piece may be short: 10 bytes in units of 4 end with a two-byte piece at 8. A unit
    // of 0 would never advance.
    const uint32_t end = std::min<uint32_t>(at + unit, static_cast<uint32_t>(buffer.size()));
    for (uint32_t i = at; i < end; ++i) {
      if (buffer[i] != 0xFF) {
        pieces.push_back(at);
        break;
      }
    }
  }
  return pieces;
}

std::vector<uint8_t> OldFirmware() {
  std::vector<uint8_t> old(kWorkBufferSize);
  // The pattern repeats every 251 bytes, out of step with power-of-two blocks. It gives 0xFF where
  // i * 7 % 251 is 0xA5, first at i = 167; the next loop turns those bytes into 0x00.
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x5A ^ (i * 7 % 251));
  for (uint8_t& b : old)
    if (b == 0xFF) b = 0x00;
  return old;
}

kxdev::DeskTiming FastDesk() {
  kxdev::DeskTiming t;
  t.erase_small_block = 20'000;
  t.erase_large_block = 50'000;
  t.program_kilobyte = 1'000;
  return t;
}

kxdev::BootTiming FastBoot() {
  kxdev::BootTiming t;
  t.erase = 100'000;
  t.load_writer = 10'000;
  return t;
}

long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  // When one buffer is a prefix of the other, the shorter length is the answer: sizes 3 and 5 give
  // 3.
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void UpdateConsoleTest::SetUp() {
  pc.SetAfterPaint([this] { CaptureScreen(); });
}

void UpdateConsoleTest::TearDown() {
  // The paint hook writes into members that are destroyed before pc, so the PC is stopped while
  // they still exist.
  pc.Stop();
}

void UpdateConsoleTest::StartProgram(const std::string& command_line) {
  kxtest::StartProgram(pc, command_line);
  ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }));
}

std::string UpdateConsoleTest::Attach(std::shared_ptr<kxdev::Device> device, uint16_t vendor,
                                      uint16_t product, uint64_t plug_at) {
  kxp::UsbAttachment attachment;
  attachment.vendor = vendor;
  attachment.product = product;
  attachment.plug_at = plug_at;
  return kxp::AttachUsbDevice(attachment, std::move(device));
}

void UpdateConsoleTest::OpenUpdate() {
  ASSERT_TRUE(pc.PickMenu(101));
  ASSERT_TRUE(
      pc.RunUntil([&] { return pc.OpenDialog() == std::optional<std::string>("IdiomaDialog"); }));
}

void UpdateConsoleTest::ConfirmLanguages() {
  ASSERT_TRUE(pc.ClickDialogButton(IDOK));
  ASSERT_TRUE(pc.RunUntil([&] { return !pc.OpenDialog(); }));
}

bool UpdateConsoleTest::RunUntilText(const std::string& text, double max_sim_seconds) {
  return kxtest::RunUntilText(pc, text, max_sim_seconds);
}

void UpdateConsoleTest::CaptureScreen() {
  const uint64_t now = pc.Now();
  std::map<std::string, int> rows;
  for (int row = 0; row < kTermRows; ++row) {
    std::string line(reinterpret_cast<const char*>(g_screen) + row * kTermColumns, kTermColumns);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    // This runs before the check for known lines, so repeats still raise the maximum: three equal
    // rows in one paint count 1, 2, 3.
    most_rows_[line] = std::max(most_rows_[line], ++rows[line]);
    if (shown_at_.count(line)) continue;
    shown_at_[line] = now;
    lines_.push_back(line);
  }
}

int UpdateConsoleTest::MostRowsAtOnce(const std::string& line) const {
  auto it = most_rows_.find(line);
  return it == most_rows_.end() ? 0 : it->second;
}

std::vector<std::string> UpdateConsoleTest::Lines() const {
  return lines_;
}

bool UpdateConsoleTest::Showed(const std::string& line) const {
  return shown_at_.count(line) != 0;
}

// A line that never appeared gives UINT64_MAX, so check for it before subtracting times. The text
// must equal a whole row without its trailing blanks.
uint64_t UpdateConsoleTest::FirstShown(const std::string& line) const {
  auto it = shown_at_.find(line);
  return it == shown_at_.end() ? UINT64_MAX : it->second;
}

std::string UpdateConsoleTest::Log() const {
  std::ifstream in(const_cast<kxp::Pc&>(pc).HostPathOf("C:\\Work\\TEMP\\log.txt"),
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> UpdateConsoleTest::LogLines() const {
  std::vector<std::string> lines;
  std::stringstream text(Log());
  // Log() reads in binary, so a '\r' before the '\n' stays at the end of the line.
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> UpdateConsoleTest::Matching(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : Lines())
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

}  // namespace kxtest
