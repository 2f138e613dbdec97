/*
 * Puts a simulated desk, with peripherals on the bus behind its bridge, under the program, plays
 * the operator at the prompts, and works out what the flash and the bus traffic should look like.
 * SetUp builds desk, bus and bridge before a test adds peripherals, since these attach to that
 * bus. Both expected-flash functions take their rows from the same walk over the image, so they
 * agree on padding and on which rows count as blank. The two traffic readers work on recordings
 * and change nothing.
 */
#include "tests/kxlink/kxlink_fixture.h"

#include "payloads/payloads.h"

namespace kxtest {

namespace {
constexpr uint32_t kRow = 128;
constexpr uint32_t kBlock = 4096;
constexpr uint32_t kFlash = 65536;

// Bytes past the end of the image keep the 0xFF fill, so a partial last row still comes out at
// full length. For an image of 300 bytes the row at 256 holds 44 image bytes and 84 of 0xFF.
std::vector<uint8_t> Row(const std::vector<uint8_t>& image, uint32_t at) {
  std::vector<uint8_t> row(kRow, 0xFF);
  for (uint32_t i = 0; i < kRow && at + i < image.size(); ++i) row[i] = image[at + i];
  return row;
}

bool Blank(const std::vector<uint8_t>& row) {
  for (uint8_t b : row)
    if (b != 0xFF) return false;
  return true;
}
}  // namespace

std::vector<uint8_t> ImageOf(int command) {
  if (command == kUpdateRemote)
    return std::vector<uint8_t>(kRemoteImage, kRemoteImage + kRemoteImageSize);
  return std::vector<uint8_t>(kReceiverImage, kReceiverImage + kReceiverImageSize);
}

std::vector<uint32_t> ImageRows(const std::vector<uint8_t>& image, bool with_block_1) {
  std::vector<uint32_t> rows;
  for (uint32_t at = 0; at < image.size(); at += kRow) {
    // Addresses 4096 to 8191 divide to 1 and are left out: rows 32 to 63 of the image.
    if (!with_block_1 && at / kBlock == 1) continue;
    if (!Blank(Row(image, at))) rows.push_back(at);
  }
  return rows;
}

std::vector<uint8_t> AppModeFlash(const std::vector<uint8_t>& image,
                                  const std::vector<uint8_t>& old) {
  std::vector<uint8_t> flash(kFlash, 0xFF);
  // `old` must hold at least 8192 bytes. The loop below cannot overwrite this copy, as it asks for
  // the rows without block 1.
  std::copy(old.begin() + kBlock, old.begin() + 2 * kBlock, flash.begin() + kBlock);
  for (uint32_t at : ImageRows(image, false)) {
    const std::vector<uint8_t> row = Row(image, at);
    std::copy(row.begin(), row.end(), flash.begin() + at);
  }
  return flash;
}

std::vector<uint8_t> BootModeFlash(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> flash(kFlash, 0xFF);
  for (uint32_t at : ImageRows(image, true)) {
    const std::vector<uint8_t> row = Row(image, at);
    // A row is copied whole to its own address, so the image must not be longer than the 65536
    // bytes of flash.
    std::copy(row.begin(), row.end(), flash.begin() + at);
  }
  return flash;
}

std::vector<uint8_t> OldPeripheralFirmware() {
  std::vector<uint8_t> old(kFlash);
  // The remainder runs from 0 to 240, and 195 (0xC3) turns into 0xFF: at i = 15, 15 * 13 = 195 and
  // 0x3C ^ 0xC3 = 0xFF. The loop below makes such bytes 0x00, so a 0xFF found after an update
  // cannot be left over from the old firmware.
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(0x3C ^ (i * 13 % 241));
  for (uint8_t& b : old)
    if (b == 0xFF) b = 0x00;
  return old;
}

kxdev::PeripheralTiming FastPeripheral() {
  kxdev::PeripheralTiming t;
  t.erase_block = 40'000;
  return t;
}

kxdev::BootTiming FastPeripheralBoot() {
  kxdev::BootTiming t = kxdev::PeripheralBootTiming();
  t.erase = 150'000;
  t.load_writer = 20'000;
  return t;
}

void KxLinkTest::SetUp() {
  UpdateConsoleTest::SetUp();
  desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(), FastDesk());
  bus = std::make_shared<kxdev::KxBus>();
  bridge = kxdev::AddKxLinkBridge(*desk, bus);
  // With attach_desk_ false the desk, bus and bridge exist all the same, but the PC has no desk
  // attached yet.
  if (attach_desk_) Attach(desk, kDeskVendor, 0x0003);
}

std::shared_ptr<kxdev::PeripheralFirmware> KxLinkTest::AddPeripheral(uint8_t address,
                                                                     uint8_t type) {
  kxdev::PeripheralIdentity identity;
  identity.address = address;
  identity.type = type;
  auto peripheral = std::make_shared<kxdev::PeripheralFirmware>(
      identity, std::make_shared<kxdev::FlashMemory>(kFlash), FastPeripheral());
  peripheral->Flash()->Load(OldPeripheralFirmware());
  bus->Attach(peripheral);
  return peripheral;
}

std::shared_ptr<kxdev::BusBootProgram> KxLinkTest::AddBootPeripheral(kxdev::BootConfig config) {
  auto boot = std::make_shared<kxdev::BusBootProgram>(std::make_shared<kxdev::FlashMemory>(kFlash),
                                                      config, FastPeripheralBoot());
  boot->Flash()->Load(OldPeripheralFirmware());
  bus->Attach(boot);
  return boot;
}

void KxLinkTest::PickCommand(int command) {
  StartProgram();
  ASSERT_TRUE(pc.PickMenu(command));
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed("Push [ENTER] on PC-Keyboard to continue") &&
           pc.NowWaiting() == kxp::Waiting::kKeys;
  }));
  ASSERT_TRUE(pc.PressKey(VK_RETURN));
}

void KxLinkTest::Answer(const std::string& question, int key) {
  ASSERT_TRUE(pc.RunUntil([&] {
    return Showed(question) && pc.NowWaiting() == kxp::Waiting::kKeys;
  })) << question;
  // The operator reads the question before pressing: the program has seen
  // the keys of earlier answers up and waits for a fresh press. Each of the
  // program's key polls gives the operator a turn: a few of them take it
  // through its wait for both keys up.
  int turns = 0;
  // The condition counts its own evaluations and turns true at the seventh; the result of RunUntil
  // does not matter here.
  pc.RunUntil([&] { return ++turns > 6; });
  ASSERT_TRUE(pc.PressKey(key));
}

void KxLinkTest::RunToEnd() {
  // The ending is looked for before each press, so it must show at one of the first five key
  // waits, after four presses at most.
  for (int presses = 0; presses < 5; ++presses) {
    ASSERT_TRUE(pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kKeys; }));
    if (Showed("Disconnecting...")) return;
    ASSERT_TRUE(pc.PressKey(VK_RETURN));
  }
  FAIL() << "the command did not end";
}

std::vector<kxdev::Bytes> KxLinkTest::BusTransmissions(uint32_t bit_rate) const {
  std::vector<kxdev::Bytes> found;
  // Rate 0 takes everything. Otherwise the flag stays set after the first match, so later
  // transmissions are kept even at another rate.
  bool from_here = bit_rate == 0;
  for (const kxdev::BusTransmission& t : bus->Transmissions()) {
    from_here = from_here || t.bit_rate == bit_rate;
    if (from_here) found.push_back(t.bytes);
  }
  return found;
}

std::vector<Listen> KxLinkTest::Listens() const {
  std::vector<Listen> listens;
  for (const kxdev::Reception& w : desk->Received()) {
    // Undo the doubling of every 0x80 after the first byte.
    kxdev::Bytes frame;
    // Byte 0 is never treated as half of a pair. A later 80 80 is stored once and its second byte
    // skipped; a lone 0x80 at the end is kept.
    for (size_t i = 0; i < w.bytes.size(); ++i) {
      frame.push_back(w.bytes[i]);
      if (i > 0 && w.bytes[i] == 0x80 && i + 1 < w.bytes.size() && w.bytes[i + 1] == 0x80) ++i;
    }
    if (frame.size() != 8 || frame[0] != 0x80 || frame[1] != 0x06) continue;
    uint32_t window = 0;
    // The window is little-endian: 30 75 00 00 gives 0x7530, or 30000 microseconds.
    for (int i = 0; i < 4; ++i) window |= static_cast<uint32_t>(frame[3 + i]) << (8 * i);
    listens.push_back({frame[2], window});
  }
  return listens;
}

}  // namespace kxtest
