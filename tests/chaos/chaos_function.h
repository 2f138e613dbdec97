// A USB function between the stand-in PC and a simulated device that makes
// the device's answers arrive badly: dropped, truncated, corrupted, padded,
// duplicated, split or delayed, each answer with a chance chosen per run, all
// drawn from one seed so that a run can be replayed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/usb_control.h"

namespace kxtest {

enum class Mangle { kNone, kDrop, kTruncate, kCorrupt, kPad, kDuplicate, kSplit, kDelay };
const char* MangleName(Mangle mangle);

struct ChaosSettings {
  double chance = 0.0;           // of each answer being mangled
  std::vector<Mangle> kinds;     // the manglings that may happen
  uint64_t max_delay = 500'000;  // for kDelay and kSplit, microseconds
  uint64_t drop_link_at = UINT64_MAX;
};

class ChaosFunction : public kxp::UsbFunction {
 public:
  ChaosFunction(std::shared_ptr<kxp::UsbFunction> inner, uint32_t seed, ChaosSettings settings);

  void Connected(uint64_t now) override;
  void Disconnected(uint64_t now) override;
  void FromHost(const uint8_t* bytes, size_t count, uint64_t now) override;
  uint64_t NextToHost() override;
  size_t ToHost(uint64_t now, uint8_t* out, size_t max) override;
  uint64_t DropTime() override;

  // What was done to the answers, for the failure message.
  std::string Journal() const;

 private:
  struct Piece {
    uint64_t due;
    std::vector<uint8_t> bytes;
  };
  void Pull(uint64_t now);
  void Queue(uint64_t due, std::vector<uint8_t> bytes);

  std::shared_ptr<kxp::UsbFunction> inner_;
  std::mt19937 random_;
  ChaosSettings settings_;
  std::deque<Piece> out_;
  std::vector<std::string> journal_;
};

// What one seed chose for a whole run: the manglings and their chance, and
// when the device is plugged in, unplugged or drops the link.
struct ChaosRun {
  std::string story;  // what the seed chose, for the failure message
  kxp::UsbAttachment attachment;
  ChaosSettings chaos;
};

// Draws a run from the seed and a salt of the path (so that paths sharing a
// seed differ). Delayed answers come up to `max_delay` microseconds late;
// a late plug-in comes within `plug_within` microseconds.
ChaosRun ChooseChaosRun(uint32_t seed, uint32_t salt, uint64_t max_delay, uint32_t plug_within);

}  // namespace kxtest
