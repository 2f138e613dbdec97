/*
 * Simulates the update of a second flash through the desk's console frames: begin erases it,
 * program writes a kilobyte, verify compares one, end closes the update. Each request reaches
 * OnFrame, is listed, and is then matched against the planned faults before its own rules are
 * checked. A kilobyte's flag in verified_ is set by a matching verify, and end looks through these
 * flags. The service's mutex is held during the whole of OnFrame, including the answer and the
 * finished hook.
 */
#include "devices/desk/vinculum_service.h"

#include <algorithm>
#include <cstdio>

#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kCommand = 0x00;
constexpr uint8_t kBegin = 0x00;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kEnd = 0x03;
constexpr uint8_t kVerify = 0x05;
constexpr uint32_t kKilobyte = 1024;
constexpr size_t kShortFrame = 4;
// 0x80, command, sub-command and four address bytes come before the data, the checksum after it:
// 1032 bytes, within the desk's frame limit.
constexpr size_t kKilobyteFrame = 7 + kKilobyte + 1;

std::string AddressText(const char* what, uint32_t address) {
  char text[64];
  std::snprintf(text, sizeof text, "%s at %08x", what, address);
  return text;
}
}  // namespace

VinculumTiming QuickVinculumTiming() {
  VinculumTiming t;
  t.begin = 100'000;
  t.program_kilobyte = 8'000;
  t.verify_kilobyte = 4'000;
  t.end = 500;
  return t;
}

VinculumTiming InstantVinculumTiming() {
  return VinculumTiming{0, 0, 0, 0};
}

VinculumService::VinculumService(VinculumTiming timing)
    : timing_(timing),
      cells_(kVinculumFlashSize, 0xFF),
      verified_(kVinculumFlashSize / kKilobyte) {}

void VinculumService::LoadFlash(const std::vector<uint8_t>& contents) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fill(cells_.begin(), cells_.end(), 0xFF);
  std::copy_n(contents.begin(), std::min<size_t>(contents.size(), cells_.size()), cells_.begin());
}

std::vector<uint8_t> VinculumService::Flash() const {
  return LockedCopy(mutex_, cells_);
}

void VinculumService::AddPlan(const VinculumPlan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plans_.push_back(plan);
}

std::vector<VinculumRequest> VinculumService::Requests() const {
  return LockedCopy(mutex_, requests_);
}

std::vector<uint32_t> VinculumService::Mismatches() const {
  return LockedCopy(mutex_, mismatches_);
}

std::vector<std::string> VinculumService::Violations() const {
  return LockedCopy(mutex_, violations_);
}

bool VinculumService::Finished() const {
  return LockedCopy(mutex_, finished_);
}

void VinculumService::SetFinishedHook(std::function<void(const std::vector<uint8_t>&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_hook_ = std::move(hook);
}

// The sub-command is the third byte, so nothing is known before it. Unknown ones are rejected
// here, which lets OnFrame take whatever is left as end.
size_t VinculumService::FrameLength(const Bytes& frame) const {
  if (frame.size() < 3) return 0;
  switch (frame[2]) {
    case kBegin:
    case kEnd:
      return kShortFrame;
    case kProgram:
    case kVerify:
      return kKilobyteFrame;
    default:
      return SIZE_MAX;
  }
}

// Only begun_ falls: the cells, the verified flags and silent_ keep their state, but the PC must
// begin again, which erases everything.
void VinculumService::OnConnected(uint64_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  begun_ = false;
}

void VinculumService::OnBadChecksum(const Bytes& frame, uint64_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sub-command is printed in the address field: a bad program frame reads "checksum of
  // sub-command at 00000002".
  Violation(frame.size() > 2 ? AddressText("checksum of sub-command", frame[2])
                             : std::string("checksum"));
}

void VinculumService::Violation(const std::string& what) {
  violations_.push_back(what);
}

// The first plan added that fits and has uses left wins, and one use is taken from it. Begin and
// end carry no address and are looked up with 0, so a plan for them must have address 0.
bool VinculumService::TakePlan(VinculumStage stage, uint32_t address, VinculumPlan* plan) {
  for (VinculumPlan& p : plans_) {
    if (p.stage != stage || p.address != address || p.times == 0) continue;
    --p.times;
    *plan = p;
    return true;
  }
  return false;
}

void VinculumService::OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint8_t sub = frame[2];
  const VinculumStage stage = sub == kBegin     ? VinculumStage::kBegin
                              : sub == kProgram ? VinculumStage::kProgram
                              : sub == kVerify  ? VinculumStage::kVerify
                                                : VinculumStage::kEnd;
  uint32_t address = 0;
  if (frame.size() == kKilobyteFrame)
    for (int i = 0; i < 4; ++i) address |= static_cast<uint32_t>(frame[3 + i]) << (8 * i);
  requests_.push_back({stage, address, now});

  VinculumPlan plan;
  const bool planned = TakePlan(stage, address, &plan);
  // Silence lasts: silent_ stays set, so this request and the later ones are listed but neither
  // answered nor carried out. kDrop below loses just the one request.
  if (planned && plan.fault == VinculumFault::kSilent) silent_ = true;
  if (silent_) return;
  if (planned && plan.fault == VinculumFault::kDrop) return;
  // A planned refusal comes before the begin and address checks and does no work, so a refused
  // begin erases nothing and leaves begun_ as it was.
  if (planned && plan.fault == VinculumFault::kRefuse) {
    answer(timing_.end, kVinculumRefusal);
    return;
  }
  const uint64_t late = planned && plan.fault == VinculumFault::kLate ? plan.delay : 0;

  if (stage != VinculumStage::kBegin && !begun_) {
    Violation("request before begin");
    return;
  }
  if (stage == VinculumStage::kProgram || stage == VinculumStage::kVerify) {
    // The cell range and the index into verified_ both rely on this check; a request that fails it
    // gets no answer.
    if (address % kKilobyte != 0 || address >= kVinculumFlashSize) {
      Violation(AddressText("kilobyte request", address));
      return;
    }
  }
  switch (stage) {
    case VinculumStage::kBegin:
      std::fill(cells_.begin(), cells_.end(), 0xFF);
      std::fill(verified_.begin(), verified_.end(), false);
      begun_ = true;
      finished_ = false;
      answer(timing_.begin + late, kVinculumAcknowledgement);
      return;
    case VinculumStage::kProgram: {
      // Acknowledged without writing, so the loss shows only when a verify compares the data with
      // the cells.
      if (planned && plan.fault == VinculumFault::kForget) {
        answer(timing_.program_kilobyte, kVinculumAcknowledgement);
        return;
      }
      const uint8_t* data = frame.data() + 7;
      bool unerased = false;
      for (uint32_t i = 0; i < kKilobyte; ++i) {
        uint8_t& cell = cells_[address + i];
        // A bit wanted as 1 over a 0 cannot be set: 0x3C over 0x0F leaves 0x0C. This is noted once
        // for the kilobyte, which is still acknowledged.
        if ((cell & data[i]) != data[i]) unerased = true;
        cell &= data[i];
      }
      if (unerased) Violation(AddressText("programming over unerased cells", address));
      answer(timing_.program_kilobyte + late, kVinculumAcknowledgement);
      return;
    }
    case VinculumStage::kVerify: {
      const bool same =
          std::equal(frame.begin() + 7, frame.begin() + 7 + kKilobyte, cells_.begin() + address);
      if (!same) {
        mismatches_.push_back(address);
        answer(timing_.verify_kilobyte + late, kVinculumRefusal);
        return;
      }
      // Only begin clears this flag; a later program or failed verify of the same kilobyte leaves
      // it set.
      verified_[address / kKilobyte] = true;
      answer(timing_.verify_kilobyte + late, kVinculumAcknowledgement);
      return;
    }
    case VinculumStage::kEnd:
      // Missing verifies are only noted: the update still finishes and is acknowledged.
      if (std::find(verified_.begin(), verified_.end(), false) != verified_.end())
        Violation("end before every kilobyte was verified");
      begun_ = false;
      finished_ = true;
      answer(timing_.end + late, kVinculumAcknowledgement);
      // mutex_ is still held, so the hook must use the cells passed to it and not call LoadFlash
      // or AddPlan, which lock it.
      if (finished_hook_) finished_hook_(cells_);
      return;
  }
}

std::shared_ptr<VinculumService> AddVinculumService(DeskFirmware& desk, VinculumTiming timing) {
  auto service = std::make_shared<VinculumService>(timing);
  desk.AddService(kCommand, service);
  return service;
}

}  // namespace kxdev
