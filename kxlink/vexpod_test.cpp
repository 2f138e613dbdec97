// The Vexpod answers the status poll 80, 60 + a, 04, cs with the status
// packet 80, 40 + a, 04, ten status bytes, cs: its SMPTE time (four fields
// and a mode), three EXT flags and GR, MD, AG, PWR.
#include "kxlink/vexpod_test.h"

#include <cstring>

#include "kxlink/bridge.h"
#include "kxlink/live_tests.h"
#include "kxlink/single_peripheral.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"

// Zero at the start, so a first status of ten zero bytes is not shown. It outlives a test: a later
// one stays silent about an unchanged status unless ResetVexpodTestState has run.
uint8_t g_last_vexpod_status[kVexpodStatusSize];

namespace {

constexpr uint8_t kSubStatus = 0x04;  // of the test poll and its answer
// Three header bytes, the status and the checksum: 14 with ten status bytes.
constexpr uint32_t kStatusLength = 3 + kVexpodStatusSize + 1;
constexpr uint32_t kPollWindowMicros = 20000;
constexpr uint8_t kExtBits[3] = {0x01, 0x02, 0x04};

// Indexes into the status bytes, not the packet: kTime1 is packet byte 3 and kPwr packet byte 12.
enum StatusByte { kTime1, kTime2, kTime3, kTime4, kTimeMode, kExtFlags, kGr, kMd, kAg, kPwr };

// Every mode from 2 up reads as ">>".
const char* TimeModeText(uint8_t mode) {
  if (mode == 0) return "NO";
  if (mode == 1) return "<<";
  return ">>";
}

void PrintStatus(uint8_t address, const uint8_t* s) {
  TermPrintf("Id=%u   Smpte %s %02u:%02u:%02u:%02u", address, TimeModeText(s[kTimeMode]), s[kTime1],
             s[kTime2], s[kTime3], s[kTime4]);
  char flags[3];
  // A clear flag prints as a blank, which keeps the columns aligned: 05 gives EXT1=1, EXT2 blank,
  // EXT3=1.
  for (int i = 0; i < 3; ++i) flags[i] = (s[kExtFlags] & kExtBits[i]) ? '1' : ' ';
  TermPrintf("   EXT1=%c EXT2=%c EXT3=%c   GR=%02x MD=%02x AG=%02x  PWR=%02x\n", flags[0], flags[1],
             flags[2], s[kGr], s[kMd], s[kAg], s[kPwr]);
}

// Feeds the bus data to the packet collector and prints every status packet
// of the Vexpod that differs from the last one shown.
void TakeStatusPackets(uint8_t address) {
  while (FeedNextBusByte()) {
    if (g_packet_collector.length < kStatusLength) continue;
    const uint8_t* packet = g_packet_collector.bytes;
    const uint8_t* status = packet + 3;
    if (packet[1] == (kFunctionTestAnswer | address) && packet[2] == kSubStatus &&
        Checksum7(packet, kStatusLength - 1) == packet[kStatusLength - 1] &&
        std::memcmp(status, g_last_vexpod_status, kVexpodStatusSize) != 0) {
      std::memcpy(g_last_vexpod_status, status, kVexpodStatusSize);
      PrintStatus(address, status);
    }
    g_packet_collector.length = 0;
  }
}

}  // namespace

void TestVexpodCommand() {
  uint8_t address = 0;
  if (!FindSinglePeripheral(kMsgConnectVexpod, kTypeVexpod, &address)) {
    TermPrintf(PickMessage(kMsgNoKxLinkConnection), "Vexpod");
  } else {
    TermPrintf(PickMessage(kMsgOperateOn), "Vexpod");
    TermPrintf(PickMessage(kMsgPushEnterExit));
    while (KeyDown(kKeyEnter)) AwaitInput();
    while (!KeyDown(kKeyEnter)) {
      SendTestPoll(address, kSubStatus);
      BridgeReceive(255, kPollWindowMicros);
      TakeStatusPackets(address);
      PumpMessages();
    }
  }
}

// Afterwards the next good status is shown even if it equals the one shown last, unless all its
// bytes are zero.
void ResetVexpodTestState() {
  std::memset(g_last_vexpod_status, 0, sizeof g_last_vexpod_status);
}
