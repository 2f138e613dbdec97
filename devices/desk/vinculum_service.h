// The desk's side of the Vinculum update by cable: console frames of command
// 0x00 that the desk's firmware hands on to its Vinculum USB-host controller.
//   begin             80 00 00 cs                          erases the Vinculum's flash
//   program kilobyte  80 00 02, address (4, LE), 1024 bytes, cs
//   end               80 00 03 cs
//   verify kilobyte   80 00 05, address (4, LE), 1024 bytes, cs
// Every request that the desk carried out is acknowledged with 80 00 04 7C
// once the work is done. A verify kilobyte that differs from what the
// Vinculum holds is refused with 80 00 06 7A (a frame of the same length as
// the acknowledgement, so that a PC that counts four bytes per answer stays
// in step). The Vinculum's flash is 64 KiB: erased bytes read 0xFF and
// programming can only clear bits.
//
// Registered on a DeskFirmware with AddService(0x00, ...). Each answer is a
// step of the desk's dialogue, so the desk's own plans (Device::AddPlan: a
// late answer, silence, a dropped link at a step) apply as well; the plans
// here name a request by its kind and address instead.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/desk/desk_firmware.h"

namespace kxdev {

constexpr uint32_t kVinculumFlashSize = 65536;
const Bytes kVinculumAcknowledgement = {0x80, 0x00, 0x04, 0x7C};
const Bytes kVinculumRefusal = {0x80, 0x00, 0x06, 0x7A};

// Times of the Vinculum's work in microseconds, from the request's last
// byte to the answer.
struct VinculumTiming {
  uint64_t begin = 400'000;  // the whole flash erased
  uint64_t program_kilobyte = 45'000;
  uint64_t verify_kilobyte = 20'000;
  uint64_t end = 800;
};
// Short enough to watch in the demo; answers at once for the Wine checks.
VinculumTiming QuickVinculumTiming();
VinculumTiming InstantVinculumTiming();

enum class VinculumStage { kBegin, kProgram, kVerify, kEnd };

// One request as the desk took it in.
struct VinculumRequest {
  VinculumStage stage;
  uint32_t address;  // 0 for begin and end
  uint64_t time;     // when its last byte came
  bool operator==(const VinculumRequest& o) const {
    return stage == o.stage && address == o.address;
  }
};

// How the desk departs from its script for a request.
enum class VinculumFault {
  kDrop,    // the request is lost: no answer
  kRefuse,  // answered with the refusal, nothing programmed
  kLate,    // the acknowledgement comes `delay` later than normal
  kSilent,  // from this request on the desk answers nothing more
  kForget,  // a program request acknowledged but nothing stored
};

// Applies `fault` to the next `times` requests of `stage` at `address`.
struct VinculumPlan {
  VinculumStage stage = VinculumStage::kProgram;
  uint32_t address = 0;
  VinculumFault fault = VinculumFault::kDrop;
  int times = 1;
  uint64_t delay = 0;
};

class VinculumService : public DeskService {
 public:
  explicit VinculumService(VinculumTiming timing = VinculumTiming());

  // The Vinculum's old firmware (bytes as given, 0xFF beyond).
  void LoadFlash(const std::vector<uint8_t>& contents);
  std::vector<uint8_t> Flash() const;
  void AddPlan(const VinculumPlan& plan);
  std::vector<VinculumRequest> Requests() const;
  // Verify kilobytes that differed from the flash, by address.
  std::vector<uint32_t> Mismatches() const;
  // What the desk found wrong in the PC's frames: a bad checksum, an unknown
  // sub-command, a request before begin, an address outside the flash or
  // not on a kilobyte, programming over unerased cells, an end before every
  // kilobyte was verified.
  std::vector<std::string> Violations() const;
  // True once an end request was carried out.
  bool Finished() const;
  // Called whenever an end request is carried out, e.g. to save the flash.
  void SetFinishedHook(std::function<void(const std::vector<uint8_t>&)> hook);

  size_t FrameLength(const Bytes& frame) const override;
  void OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) override;
  void OnBadChecksum(const Bytes& frame, uint64_t now) override;
  void OnConnected(uint64_t now) override;

 private:
  // The fault planned for this request, if any (its count is used up).
  bool TakePlan(VinculumStage stage, uint32_t address, VinculumPlan* plan);
  void Violation(const std::string& what);

  VinculumTiming timing_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> cells_;
  std::vector<VinculumPlan> plans_;
  std::vector<VinculumRequest> requests_;
  std::vector<uint32_t> mismatches_;
  std::vector<std::string> violations_;
  std::vector<bool> verified_;
  bool begun_ = false;
  bool silent_ = false;
  bool finished_ = false;
  std::function<void(const std::vector<uint8_t>&)> finished_hook_;
};

// A desk whose firmware also takes the Vinculum update: the service
// registered under command 0x00.
std::shared_ptr<VinculumService> AddVinculumService(DeskFirmware& desk,
                                                    VinculumTiming timing = VinculumTiming());

}  // namespace kxdev
