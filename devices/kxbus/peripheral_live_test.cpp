// The live tests of a Remote's or Receiver's firmware: the Remote's key
// events as its script makes them, the Receiver's signal level and the
// RemoteID it takes, and the text packets both show.
#include "devices/kxbus/peripheral_firmware.h"

#include "devices/kxbus/bus_packet.h"
#include "devices/kxbus/peripheral_packets.h"
#include "devices/locked.h"

namespace kxdev {

using namespace peripheral_packets;

namespace {
constexpr uint8_t kTestAnswer = 0x40;
constexpr uint8_t kTestSignal = 0x01;
constexpr uint8_t kTestKeys = 0x02;
constexpr size_t kTextColumn = 42;
constexpr size_t kMostKeysPerAnswer = 16;  // the Remote's queue of key events

// Code 300 gives high 2, K 44 and S 0x40 plus the state. From 512 on high stays at 3 because it
// has two bits, and K takes the excess: code 638 gives K 254 and, for a press, S 0x61.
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
  // At least one character must precede the NUL, and the NUL must lie within the packet. With 63
  // bytes that leaves 1 to 20 characters from column 42.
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
  // The next poll then resets the clock and next_key_, which could otherwise point past the end of
  // a shorter script.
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
    // Any poll addressed to this peripheral starts the clock, whichever sub-command it carries.
    // Both the key events and the levels count their times from this moment.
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
  // Drops the start byte, the address byte, the sub-command and the checksum: 67 bytes leave 63.
  const Bytes text(p.begin() + 3, p.end() - 1);
  // A badly laid out text is noted but still kept and passed to the hook, so a test can look at
  // it.
  if (!TextLaidOut(text)) Violation("text packet out of its layout");
  texts_.push_back(text);
  if (text_hook_) text_hook_(text);
}

void PeripheralFirmware::AnswerKeyPoll(uint64_t now, KxBus& bus) {
  // With a repeat set, an empty list would get past the wrap below and be indexed at 0.
  if (script_.keys.empty()) return;
  Bytes answer;
  // Takes the due events in script order, at most 16; the rest wait for the next poll. Events with
  // a delay of their own count towards the 16 too.
  for (size_t taken = 0; taken < kMostKeysPerAnswer; ++taken) {
    if (next_key_ == script_.keys.size()) {
      if (script_.repeat == 0) break;
      next_key_ = 0;
      ++key_cycle_;
    }
    const ScriptedKey& key = script_.keys[next_key_];
    // Stops at the first event not yet due, so the keys must be listed by ascending time. With
    // repeat 1000, an event at 200 comes due at 200, 1200, 2200 and so on after the first poll.
    if (test_origin_ + key_cycle_ * script_.repeat + key.at > now) break;
    ++next_key_;
    uint8_t address = static_cast<uint8_t>(kTestAnswer | identity_.address);
    uint8_t sub = kTestKeys;
    if (key.flaw == KeyFlaw::kOtherAddress)
      address = static_cast<uint8_t>(kTestAnswer | ((identity_.address + 1) & 0x0F));
    if (key.flaw == KeyFlaw::kOtherSubCommand) sub = 0x03;
    Bytes packet = PacketOnBus({kStart, address, sub, key.k, key.s});
    // The checksum has 7 bits and so is never 0x80, the value doubled on the bus; the last byte is
    // therefore the whole checksum. The mask keeps it so: 0x7F becomes 0x00.
    if (key.flaw == KeyFlaw::kBadChecksum) packet.back() = (packet.back() + 1) & 0x7F;
    if (key.delay == 0) {
      answer.insert(answer.end(), packet.begin(), packet.end());
    } else {
      // A delayed event is an answer of its own, and so takes a step of the plans before the joint
      // answer below does.
      Answer(bus, now, timing_.answer + key.delay, kPeripheralRate, packet);
    }
  }
  if (!answer.empty()) Answer(bus, now, timing_.answer, kPeripheralRate, answer);
}

void PeripheralFirmware::AnswerSignalPoll(uint64_t now, KxBus& bus) {
  if (script_.levels.empty()) return;
  uint64_t since = now - test_origin_;
  if (script_.repeat != 0 && since >= script_.repeat) {
    // With levels at 100 and 500 and repeat 1000, a poll at 1050 gives 50, which is before the
    // first level; setting 1000 instead picks the level from 500.
    since %= script_.repeat;
    // Before the first level of a later round the last one still holds.
    if (since < script_.levels.front().at) since = script_.repeat;
  }
  const ScriptedLevel* level = nullptr;
  // The last entry in the list that has begun wins, so the levels must be in ascending order of
  // time.
  for (const ScriptedLevel& l : script_.levels)
    if (l.at <= since) level = &l;
  if (!level) return;
  Bytes packet = PacketOnBus(
      {kStart, static_cast<uint8_t>(kTestAnswer | identity_.address), kTestSignal, level->level});
  if (level->bad_checksum) packet.back() = (packet.back() + 1) & 0x7F;
  Answer(bus, now, timing_.answer, kPeripheralRate, packet);
}

}  // namespace kxdev
