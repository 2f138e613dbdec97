// The desk's MAC address service, seen from the desk: a MAC request
// (80 02 7E) is answered with a MAC report of the desk's current address
// (80 03 m0..m5 checksum, every later 0x80 doubled on the wire), and a set
// frame (80 01 a0..a5 checksum) makes the six bytes the desk's address. The
// desk does not answer a set. Plans make it ignore sets, report late, report
// with a wrong checksum, or not report at all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "devices/desk/desk_firmware.h"

namespace kxdev {

using MacAddress = std::array<uint8_t, 6>;

constexpr uint8_t kMacSetCommand = 0x01;
constexpr uint8_t kMacRequestCommand = 0x02;
constexpr uint8_t kMacReportCommand = 0x03;

struct MacPlan {
  bool ignore_set = false;      // sets are taken in but change nothing
  uint64_t report_delay = 300;  // microseconds from a request to its report
  bool bad_checksum = false;    // every report's checksum is one off
  bool silent = false;          // requests are never answered
};

class MacService : public DeskService {
 public:
  explicit MacService(const MacAddress& address, const MacPlan& plan = MacPlan());

  // Registers the service on the desk for the commands 0x01 and 0x02.
  static std::shared_ptr<MacService> AddTo(DeskFirmware& desk, const MacAddress& address,
                                           const MacPlan& plan = MacPlan());

  size_t FrameLength(const Bytes& frame) const override;
  void OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) override;
  void OnBadChecksum(const Bytes& frame, uint64_t now) override;

  MacAddress Address() const;
  // The address changed from outside (a desk serviced elsewhere).
  void SetAddress(const MacAddress& address);
  void SetPlan(const MacPlan& plan);
  // Every set frame with a good checksum, in order (taken or ignored).
  std::vector<MacAddress> Sets() const;
  int Requests() const;
  // Frames of the service whose checksum was wrong.
  int BadFrames() const;
  // Called (with the desk's lock held) each time a set changed the address.
  void SetTakenHook(std::function<void(const MacAddress&)> hook);

 private:
  mutable std::mutex mutex_;
  MacAddress address_;
  MacPlan plan_;
  std::vector<MacAddress> sets_;
  int requests_ = 0;
  int bad_frames_ = 0;
  std::function<void(const MacAddress&)> taken_hook_;
};

}  // namespace kxdev
