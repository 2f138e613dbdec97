// Update Vexpod: the boot record through the Vexpod's boot program at 9600
// bit/s, every byte echoed, then the image through the loader at bus
// address 14 at 250 000 bit/s.
#include <algorithm>
#include <cstdio>

#include "tests/kxlink/vexpod_fixture.h"

namespace {

using kxdev::BusTransmission;
using kxdev::Bytes;
using kxdev::PeripheralRequest;
using kxdev::VexpodFault;
using kxdev::VexpodMisbehaviour;
using kxdev::VexpodStart;
using kxdev::VexpodStep;
using kxtest::VexpodFixture;

constexpr uint32_t kRow = 64;
constexpr uint32_t kImageSize = 2604;

// The 64-byte rows of the image, the last completed with 0xFF.
Bytes ImageRow(uint32_t at) {
  const std::vector<uint8_t> image = kxtest::VexpodImage();
  Bytes row(kRow, 0xFF);
  for (uint32_t i = 0; i < kRow && at + i < image.size(); ++i) row[i] = image[at + i];
  return row;
}

bool BlankRow(uint32_t at) {
  const Bytes row = ImageRow(at);
  return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0xFF; });
}

std::vector<uint32_t> NonBlankRows() {
  std::vector<uint32_t> rows;
  for (uint32_t at = 0; at < kImageSize; at += kRow)
    if (!BlankRow(at)) rows.push_back(at);
  return rows;
}

// The loader's row packet for `at` as the bus carries it (every later 0x80
// doubled), built here from the image alone.
Bytes RowPacketOnBus(uint32_t at) {
  Bytes packet = {0x80, 0x2E, 0x02, 0, 0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
  const Bytes row = ImageRow(at);
  packet.insert(packet.end(), row.begin(), row.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  packet.push_back(sum & 0x7F);
  Bytes bus = {packet[0]};
  for (size_t i = 1; i < packet.size(); ++i) {
    bus.push_back(packet[i]);
    if (packet[i] == 0x80) bus.push_back(0x80);
  }
  return bus;
}

// The loader's requests, readable in a failure message.
std::vector<std::string> Described(const std::vector<PeripheralRequest>& requests) {
  std::vector<std::string> out;
  const char* kinds[] = {"begin", "erase", "row", "end"};
  for (const PeripheralRequest& r : requests)
    out.push_back(std::string(kinds[r.kind]) + " " + std::to_string(r.value));
  return out;
}

// The whole flash after a good update: erased by the boot program, then the
// image's rows; 0xFF beyond the image.
std::vector<uint8_t> UpdatedFlash() {
  std::vector<uint8_t> flash(kxdev::kVexpodFlashSize, 0xFF);
  const std::vector<uint8_t> image = kxtest::VexpodImage();
  std::copy(image.begin(), image.end(), flash.begin());
  return flash;
}

class VexpodUpdateTest : public VexpodFixture {
 protected:
  void RunUpdate() {
    PickServiceCommand(kxtest::kUpdateVexpod);
    RunToEnd();
  }
  std::vector<Bytes> SentAt(uint32_t bit_rate) const {
    std::vector<Bytes> found;
    for (const BusTransmission& t : bus->Transmissions())
      if (t.bit_rate == bit_rate) found.push_back(t.bytes);
    return found;
  }
  // What the PC sent at 9600 bit/s after the first 55.
  std::vector<Bytes> SentAfterSync() const {
    std::vector<Bytes> slow = SentAt(kxdev::kVexpodBootRate);
    auto at = std::find(slow.begin(), slow.end(), Bytes{0x55});
    if (at == slow.end()) return {};
    return std::vector<Bytes>(at + 1, slow.end());
  }
};

TEST_F(VexpodUpdateTest, FlashHoldsTheImageAfterBothStages) {
  auto vexpod = AddVexpod(VexpodStart::kBootMode);
  RunUpdate();

  EXPECT_EQ(kxtest::FirstDifference(vexpod->Flash()->Contents(), UpdatedFlash()), -1);
  EXPECT_TRUE(vexpod->Flash()->UnerasedWrites().empty());
  EXPECT_EQ(vexpod->Record(), kxtest::VexpodBootRecord());
  EXPECT_TRUE(vexpod->Finished());
  EXPECT_TRUE(vexpod->Violations().empty());
  std::vector<PeripheralRequest> requests = {{PeripheralRequest::kBegin, 0}};
  for (uint32_t row : NonBlankRows()) requests.push_back({PeripheralRequest::kProgram, row});
  requests.push_back({PeripheralRequest::kEnd, 0});
  EXPECT_EQ(Described(vexpod->Requests()), Described(requests));  // no erase among them

  // The first frame after connecting sets 9600 bit/s; no discovery at all.
  const Bytes wire = desk->ReceivedBytes();
  const Bytes set_9600 = {0x80, 0x04, 0x80, 0x80, 0x25, 0x00, 0x00, 0xD7};
  ASSERT_GE(wire.size(), set_9600.size());
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), set_9600);
  EXPECT_EQ(bridge->BitRates(), (std::vector<uint32_t>{9600, 250000}));
  EXPECT_EQ(bridge->Ends(), 1);
  const std::vector<Bytes> all = BusTransmissions();
  EXPECT_EQ(std::find(all.begin(), all.end(), Bytes({0x80, 0xE0, 0x60})), all.end());

  // Stage 1: the size 03 9A, then the record, one byte per 0x05 frame.
  std::vector<Bytes> expected = {{0x03}, {0x9A}};
  for (uint8_t b : kxtest::VexpodBootRecord()) expected.push_back({b});
  EXPECT_EQ(SentAfterSync(), expected);

  for (const char* shown : {"Disconnect Vexpod of KX-LINK, put jumper,",
                            " connect to KX-LINK port on ZANTIKO & switch "
                            "on Vexpod",
                            "Updating Vexpod...", "Bit-Rate-Adjustment...", "Deleting Flash...",
                            "Sending boot record...", "Programming Flash...", "Vexpod Updated",
                            "Switch off or disconnect of KX-LINK, remove jumper(s),",
                            " switch on or connect to KX-LINK...", "Disconnecting..."})
    EXPECT_TRUE(Showed(shown)) << shown;
  EXPECT_TRUE(Matching("...ERROR").empty());
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.find("-----Vexpod Update-----") != std::string::npos;
                         }),
            log.end());
}

// Rows start at 0, 64, ..., 2560; blank ones are neither shown nor sent, and
// the last holds the image's final 44 bytes and 20 bytes 0xFF.
TEST_F(VexpodUpdateTest, RowsOfSixtyFourBytesSkippingBlankOnes) {
  AddVexpod(VexpodStart::kBootMode);
  RunUpdate();
  const std::vector<Bytes> fast = SentAt(kxdev::kPeripheralRate);
  // begin, the rows, end
  ASSERT_EQ(fast.size(), NonBlankRows().size() + 2);
  EXPECT_EQ(fast.front(), (Bytes{0x80, 0x2E, 0x00, 0x2E}));
  EXPECT_EQ(fast.back(), (Bytes{0x80, 0x2E, 0x03, 0x31}));
  char line[48];
  for (uint32_t at = 0; at < kImageSize; at += kRow) {
    std::snprintf(line, sizeof line, "Programing address %08x...", at);
    const bool sent = std::find(fast.begin(), fast.end(), RowPacketOnBus(at)) != fast.end();
    EXPECT_EQ(Showed(line), !BlankRow(at)) << line;
    EXPECT_EQ(sent, !BlankRow(at)) << at;
  }
  EXPECT_EQ(Matching("Programing address ").size(), NonBlankRows().size());
  // The synthetic image has blank rows, and its last row is not blank.
  EXPECT_TRUE(BlankRow(512));
  ASSERT_FALSE(BlankRow(2560));
  const Bytes last = RowPacketOnBus(2560);
  EXPECT_EQ(std::count(fast.begin(), fast.end(), last), 1);
}

}  // namespace
