#include "devices/kxbus/peripheral_firmware.h"

#include <cstdio>

#include "devices/kxbus/bus_packet.h"
#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kStart = 0x80;
constexpr uint8_t kDiscovery = 0xE0;
constexpr uint8_t kDiscoveryAnswer = 0xC0;
constexpr uint8_t kUpdate = 0x20;
constexpr uint8_t kTestPoll = 0x60;
constexpr uint8_t kTestData = 0xA0;
constexpr uint8_t kTestRemoteId = 0x01;
constexpr uint8_t kTestText = 0x02;
constexpr size_t kTextPacket = 3 + 63 + 1;
constexpr uint8_t kAck = 0x04;
constexpr uint32_t kRow = 128;
constexpr size_t kRowPacket = 3 + 4 + kRow + 1;

// The packet with its checksum, as the bus carries it.
Bytes OnBus(Bytes packet) {
  packet.push_back(PacketSum(packet, packet.size()));
  return BusBytes(packet);
}

// The whole length of a packet from its first bytes; 0 while not known,
// SIZE_MAX for packets this firmware does not take.
size_t PacketLength(const Bytes& packet) {
  if (packet.size() < 2) return 0;
  const uint8_t function = packet[1] & 0xF0;
  if (function == kDiscovery) return 3;
  if (function == kTestPoll) return 4;
  if (function == kTestData) {
    if (packet.size() < 3) return 0;
    if (packet[2] == kTestRemoteId) return 5;
    if (packet[2] == kTestText) return kTextPacket;
    return SIZE_MAX;
  }
  if (function != kUpdate) return SIZE_MAX;
  if (packet.size() < 3) return 0;
  switch (packet[2]) {
    case 0x00:
    case 0x03:
      return 4;
    case 0x01:
      return 5;
    case 0x02:
      return kRowPacket;
    default:
      return SIZE_MAX;
  }
}
}  // namespace

PeripheralTiming QuickPeripheralTiming() {
  PeripheralTiming t;
  t.answer = 200;
  t.discovery_first = 500;
  t.discovery_slot = 300;
  t.erase_block = 5'000;
  t.program_row = 1'000;
  return t;
}

PeripheralFirmware::PeripheralFirmware(PeripheralIdentity identity,
                                       std::shared_ptr<FlashMemory> flash, PeripheralTiming timing)
    : identity_(identity), flash_(std::move(flash)), timing_(timing) {}

std::vector<PeripheralRequest> PeripheralFirmware::Requests() const {
  return LockedCopy(mutex_, requests_);
}

std::vector<std::string> PeripheralFirmware::Violations() const {
  return LockedCopy(mutex_, violations_);
}

bool PeripheralFirmware::Finished() const {
  return LockedCopy(mutex_, finished_);
}

void PeripheralFirmware::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_hook_ = std::move(hook);
}

void PeripheralFirmware::Violation(const std::string& what) {
  violations_.push_back(what);
}

void PeripheralFirmware::Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Gone() || bit_rate != kPeripheralRate) return;
  if (!CollectBusByte(byte, escape_, packet_)) return;
  const size_t length = PacketLength(packet_);
  if (length == SIZE_MAX) {
    packet_.clear();  // another device's traffic
    return;
  }
  if (length != 0 && packet_.size() == length) {
    OnPacket(end, bus);
    packet_.clear();
  }
}

void PeripheralFirmware::Acknowledge(KxBus& bus, uint64_t now, uint64_t work) {
  busy_until_ = now + work;
  Answer(bus, now, work, kPeripheralRate, OnBus({kStart, identity_.address, kAck}));
}

void PeripheralFirmware::OnPacket(uint64_t now, KxBus& bus) {
  const Bytes& p = packet_;
  char text[80];
  if (PacketSum(p, p.size() - 1) != p.back()) {
    std::snprintf(text, sizeof text, "packet %02x with a bad checksum", p[1]);
    Violation(text);
    return;
  }
  if ((p[1] & 0xF0) == kDiscovery) {
    test_started_ = false;  // a new command: the test script starts afresh
    const uint64_t slot = timing_.discovery_first + identity_.address * timing_.discovery_slot;
    Answer(bus, now, slot, kPeripheralRate,
           OnBus({kStart, static_cast<uint8_t>(kDiscoveryAnswer | identity_.address),
                  identity_.byte_a, identity_.type, identity_.byte_b}));
    return;
  }
  if ((p[1] & 0x0F) != identity_.address) return;  // for another peripheral
  if ((p[1] & 0xF0) != kUpdate) {
    OnTestPacket(now, bus);
    return;
  }
  if (now < busy_until_) Violation("request while busy");
  const uint8_t sub = p[2];
  if (sub == 0x00) {
    requests_.push_back({PeripheralRequest::kBegin, 0});
    begun_ = true;
    finished_ = false;
    Acknowledge(bus, now, timing_.answer);
    return;
  }
  if (!begun_) {
    std::snprintf(text, sizeof text, "update request %02x before begin", sub);
    Violation(text);
    return;
  }
  if (sub == 0x01) {
    const uint32_t block = p[3];
    requests_.push_back({PeripheralRequest::kErase, block});
    if (block == 1 || block >= kPeripheralBlocks) {
      std::snprintf(text, sizeof text, "erase of block %u", block);
      Violation(text);
      return;
    }
    flash_->Erase(block * kPeripheralBlockSize, kPeripheralBlockSize);
    Acknowledge(bus, now, timing_.erase_block);
  } else if (sub == 0x02) {
    const uint32_t address = static_cast<uint32_t>(p[3]) << 24 | p[4] << 16 | p[5] << 8 | p[6];
    requests_.push_back({PeripheralRequest::kProgram, address});
    if (address % kRow != 0 || address >= kPeripheralFlashSize ||
        address / kPeripheralBlockSize == 1) {
      std::snprintf(text, sizeof text, "program request at %08x", address);
      Violation(text);
      return;
    }
    if (!flash_->Program(address, p.data() + 7, kRow)) {
      std::snprintf(text, sizeof text, "programming into unerased flash at %08x", address);
      Violation(text);
    }
    Acknowledge(bus, now, timing_.program_row);
  } else {
    requests_.push_back({PeripheralRequest::kEnd, 0});
    begun_ = false;
    finished_ = true;
    Acknowledge(bus, now, timing_.answer);
    if (finished_hook_) finished_hook_(*flash_);
  }
}

// ---- the live tests

namespace {
constexpr uint8_t kTestAnswer = 0x40;
constexpr uint8_t kTestSignal = 0x01;
constexpr uint8_t kTestKeys = 0x02;
constexpr size_t kTextColumn = 42;
constexpr size_t kMostKeysPerAnswer = 16;  // the Remote's queue of key events

ScriptedKey KeyEvent(uint64_t at, uint16_t code, uint8_t state) {
  // Bits 5 and 6 of S carry the code's multiples of 128; K the rest.
  const uint16_t high = code / 128 < 3 ? code / 128 : 3;
  ScriptedKey key;
  key.at = at;
  key.k = static_cast<uint8_t>(code - high * 128);
  key.s = static_cast<uint8_t>(high << 5 | state);
  return key;
}

// A text as the PC must lay it out: spaces, from column 42 a text up to a
// NUL, spaces after it.
bool TextLaidOut(const Bytes& text) {
  for (size_t i = 0; i < kTextColumn; ++i)
    if (text[i] != ' ') return false;
  size_t end = kTextColumn;
  while (end < text.size() && text[end] != 0) ++end;
  if (end == kTextColumn || end == text.size()) return false;
  for (size_t i = end + 1; i < text.size(); ++i)
    if (text[i] != ' ') return false;
  return true;
}
}  // namespace

ScriptedKey KeyPress(uint64_t at, uint16_t code) {
  return KeyEvent(at, code, 1);
}

ScriptedKey KeyRelease(uint64_t at, uint16_t code) {
  return KeyEvent(at, code, 0);
}

void PeripheralFirmware::SetTestScript(TestScript script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
  test_started_ = false;
}

std::vector<Bytes> PeripheralFirmware::Texts() const {
  return LockedCopy(mutex_, texts_);
}

void PeripheralFirmware::SetTextHook(std::function<void(const Bytes&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_hook_ = std::move(hook);
}

std::vector<uint8_t> PeripheralFirmware::RemoteIds() const {
  return LockedCopy(mutex_, remote_ids_);
}

int PeripheralFirmware::KeyPolls() const {
  return LockedCopy(mutex_, key_polls_);
}

int PeripheralFirmware::SignalPolls() const {
  return LockedCopy(mutex_, signal_polls_);
}

void PeripheralFirmware::OnTestPacket(uint64_t now, KxBus& bus) {
  const Bytes& p = packet_;
  const bool receiver = identity_.type == kReceiverType;
  if ((p[1] & 0xF0) == kTestPoll) {
    if (!test_started_) {
      test_started_ = true;
      test_origin_ = now;
      key_cycle_ = 0;
      next_key_ = 0;
    }
    if (p[2] == kTestKeys) {
      ++key_polls_;
      AnswerKeyPoll(now, bus);
    } else if (p[2] == kTestSignal && receiver) {
      ++signal_polls_;
      AnswerSignalPoll(now, bus);
    }
    return;
  }
  if (p[2] == kTestRemoteId) {
    if (receiver) remote_ids_.push_back(p[3]);
    return;
  }
  const Bytes text(p.begin() + 3, p.end() - 1);
  if (!TextLaidOut(text)) Violation("text packet out of its layout");
  texts_.push_back(text);
  if (text_hook_) text_hook_(text);
}

void PeripheralFirmware::AnswerKeyPoll(uint64_t now, KxBus& bus) {
  if (script_.keys.empty()) return;
  Bytes answer;
  for (size_t taken = 0; taken < kMostKeysPerAnswer; ++taken) {
    if (next_key_ == script_.keys.size()) {
      if (script_.repeat == 0) break;
      next_key_ = 0;
      ++key_cycle_;
    }
    const ScriptedKey& key = script_.keys[next_key_];
    if (test_origin_ + key_cycle_ * script_.repeat + key.at > now) break;
    ++next_key_;
    uint8_t address = static_cast<uint8_t>(kTestAnswer | identity_.address);
    uint8_t sub = kTestKeys;
    if (key.flaw == KeyFlaw::kOtherAddress)
      address = static_cast<uint8_t>(kTestAnswer | ((identity_.address + 1) & 0x0F));
    if (key.flaw == KeyFlaw::kOtherSubCommand) sub = 0x03;
    Bytes packet = OnBus({kStart, address, sub, key.k, key.s});
    if (key.flaw == KeyFlaw::kBadChecksum) packet.back() = (packet.back() + 1) & 0x7F;
    if (key.delay == 0) {
      answer.insert(answer.end(), packet.begin(), packet.end());
    } else {
      Answer(bus, now, timing_.answer + key.delay, kPeripheralRate, packet);
    }
  }
  if (!answer.empty()) Answer(bus, now, timing_.answer, kPeripheralRate, answer);
}

void PeripheralFirmware::AnswerSignalPoll(uint64_t now, KxBus& bus) {
  if (script_.levels.empty()) return;
  uint64_t since = now - test_origin_;
  if (script_.repeat != 0 && since >= script_.repeat) {
    since %= script_.repeat;
    // Before the first level of a later round the last one still holds.
    if (since < script_.levels.front().at) since = script_.repeat;
  }
  const ScriptedLevel* level = nullptr;
  for (const ScriptedLevel& l : script_.levels)
    if (l.at <= since) level = &l;
  if (!level) return;
  Bytes packet = OnBus(
      {kStart, static_cast<uint8_t>(kTestAnswer | identity_.address), kTestSignal, level->level});
  if (level->bad_checksum) packet.back() = (packet.back() + 1) & 0x7F;
  Answer(bus, now, timing_.answer, kPeripheralRate, packet);
}

}  // namespace kxdev
