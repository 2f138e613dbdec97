/*
 * Turns the PC's console bytes into frames and carries out the update requests on the flash.
 * OnBytes undoes the doubling of 0x80, asks ExpectedLength whether the frame is whole and passes
 * it to OnFrame, which hands it to the service registered for its command or, for an update frame,
 * does the work itself. The flash changes as soon as a request is taken; the time the work would
 * need shows only in the answer's delay and in busy_until_. Erase, program and end are carried out
 * only after a begin.
 */
#include "devices/desk/desk_firmware.h"

#include <cstdio>

#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kStart = 0x80;
constexpr uint8_t kUpdate = 0x7F;
constexpr uint32_t kKilobyte = 1024;
// The longest update frame has 7 + 1024 + 1 = 1032 bytes, so this bound only cuts off service
// frames that are longer or whose length stays unknown.
constexpr size_t kLongestFrame = 1040;
const Bytes kAcknowledgement = {0x80, 0x7F, 0x04, 0xFD};

// Adds modulo 256; a good frame gives 0, as begin does: 0x80 + 0x7F + 0x00 + 0x01 = 0x100.
uint8_t Sum(const std::vector<uint8_t>& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}
}  // namespace

DeskTiming QuickDeskTiming() {
  DeskTiming t;
  t.answer = 500;
  t.erase_small_block = 60'000;
  t.erase_large_block = 200'000;
  t.program_kilobyte = 3'000;
  return t;
}

// Block 22 starts at 65536 + 14 * 65536 = 983040 and ends exactly at 1 MiB. The block number is
// not checked here; OnFrame does that first.
uint32_t DeskBlockStart(int block) {
  return block < 8 ? block * 8192u : 65536u + (block - 8) * 65536u;
}

uint32_t DeskBlockSize(int block) {
  return block < 8 ? 8192u : 65536u;
}

DeskFirmware::DeskFirmware(std::shared_ptr<FlashMemory> flash, DeskTiming timing)
    : flash_(std::move(flash)), timing_(timing) {}

std::vector<DeskRequest> DeskFirmware::Requests() const {
  return LockedCopy(mutex_, requests_);
}

std::vector<std::string> DeskFirmware::Violations() const {
  return LockedCopy(mutex_, violations_);
}

bool DeskFirmware::Finished() const {
  return LockedCopy(mutex_, finished_);
}

void DeskFirmware::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_hook_ = std::move(hook);
}

void DeskFirmware::AddService(uint8_t command, std::shared_ptr<DeskService> service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_[command] = std::move(service);
}

// A half-built frame is dropped and a new begin is needed, while finished_, requests_ and
// violations_ outlast the connection. A service registered under two commands is called twice.
void DeskFirmware::OnConnected(uint64_t now) {
  escape_ = false;
  frame_.clear();
  begun_ = false;
  busy_until_ = 0;
  for (auto& [command, service] : services_) service->OnConnected(now);
}

void DeskFirmware::Violation(const std::string& what) {
  violations_.push_back(what);
}

// The length of the frame being built, known from its command and
// sub-command; 0 while it is not known yet, SIZE_MAX for frames that no
// service of the desk knows.
size_t DeskFirmware::ExpectedLength() const {
  if (frame_.size() < 2) return 0;
  if (frame_[1] != kUpdate) {
    auto it = services_.find(frame_[1]);
    return it == services_.end() ? SIZE_MAX : it->second->FrameLength(frame_);
  }
  if (frame_.size() < 3) return 0;
  switch (frame_[2]) {
    case 0x00:
    case 0x03:
      return 4;
    case 0x01:
      return 5;
    case 0x02:
      return 7 + kKilobyte + 1;
    default:
      return SIZE_MAX;
  }
}

void DeskFirmware::OnBytes(const uint8_t* bytes, size_t count, uint64_t now) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    // A single 0x80 cannot be judged yet: the next byte tells a frame start from a doubled data
    // byte. The pair may be split over two calls, hence the member escape_.
    if (b == kStart && !escape_) {
      escape_ = true;
      continue;
    }
    if (escape_ && b != kStart) {
      if (!frame_.empty()) Violation("frame abandoned by a new frame start");
      frame_.assign({kStart, b});
    } else if (!frame_.empty()) {
      // The second 0x80 of a pair lands here too and is stored once; with no frame open, bytes are
      // dropped.
      frame_.push_back(b);
    }
    escape_ = false;
    if (frame_.size() > kLongestFrame) frame_.clear();
    const size_t expected = ExpectedLength();
    if (expected == SIZE_MAX) {
      Violation("unknown frame");
      frame_.clear();
      continue;
    }
    if (expected != 0 && frame_.size() == expected) {
      OnFrame(now);
      frame_.clear();
    }
  }
}

void DeskFirmware::SetBusyPolicy(BusyPolicy policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  busy_policy_ = policy;
}

// The work starts at `start` (now, or when the work before it ends) and the
// desk stays busy until its answer has gone out, however late that is.
void DeskFirmware::Acknowledge(uint64_t now, uint64_t start, uint64_t work) {
  // The delay counts from now, so waiting time is added to the work: a program request at 100000
  // behind an erase ending at 300000 is answered after 200000 + 4000. If Answer gives UINT64_MAX,
  // the desk is busy just for the work itself.
  const uint64_t due = Answer(now, start - now + work, kAcknowledgement);
  busy_until_ = due == UINT64_MAX ? start + work : due;
}

void DeskFirmware::OnFrame(uint64_t now) {
  if (frame_[1] != kUpdate) {
    DeskService& service = *services_.at(frame_[1]);
    if (Sum(frame_) != 0) {
      service.OnBadChecksum(frame_, now);
      return;
    }
    service.OnFrame(frame_, now,
                    [this, now](uint64_t delay, const Bytes& bytes) { Answer(now, delay, bytes); });
    return;
  }
  if (Sum(frame_) != 0) {
    Violation("checksum");
    return;
  }
  const bool busy = now < busy_until_;
  if (busy) Violation("request while busy");
  const uint8_t sub = frame_[2];
  const DeskRequest::Kind kind = sub == 0x00   ? DeskRequest::kBegin
                                 : sub == 0x01 ? DeskRequest::kErase
                                 : sub == 0x02 ? DeskRequest::kProgram
                                               : DeskRequest::kEnd;
  // A lost request is still listed, with its block or address, but changes neither begun_ nor the
  // flash and calls no Answer, so it uses up no step of the dialogue.
  if (busy && busy_policy_ == BusyPolicy::kLose) {
    DeskRequest lost{kind, 0, now, true, true};
    if (kind == DeskRequest::kErase) lost.value = frame_[3];
    if (kind == DeskRequest::kProgram)
      for (int i = 0; i < 4; ++i) lost.value |= static_cast<uint32_t>(frame_[3 + i]) << (8 * i);
    requests_.push_back(lost);
    return;
  }
  const uint64_t start = busy ? busy_until_ : now;
  char text[64];
  if (sub == 0x00) {
    requests_.push_back({DeskRequest::kBegin, 0, now, busy});
    begun_ = true;
    finished_ = false;
    Acknowledge(now, start, timing_.answer);
    return;
  }
  if (!begun_) {
    Violation("update request before begin");
    return;
  }
  if (sub == 0x01) {
    const int block = frame_[3];
    requests_.push_back({DeskRequest::kErase, static_cast<uint32_t>(block), now, busy});
    // The block number is one byte, so 23 to 255 end here: listed, but without an answer or busy
    // time.
    if (block >= kDeskEraseBlocks) {
      std::snprintf(text, sizeof text, "erase of block %d", block);
      Violation(text);
      return;
    }
    flash_->Erase(DeskBlockStart(block), DeskBlockSize(block));
    Acknowledge(now, start, block < 8 ? timing_.erase_small_block : timing_.erase_large_block);
  } else if (sub == 0x02) {
    uint32_t address = 0;
    // The address comes low byte first: 00 04 01 00 is 0x00010400, the 65th kilobyte boundary.
    for (int i = 0; i < 4; ++i) address |= static_cast<uint32_t>(frame_[3 + i]) << (8 * i);
    requests_.push_back({DeskRequest::kProgram, address, now, busy});
    if (address % kKilobyte != 0 || address >= FlashMemory::kSize) {
      std::snprintf(text, sizeof text, "program request at %08x", address);
      Violation(text);
      return;
    }
    // Programming over unerased cells is noted but acknowledged all the same, so the PC does not
    // learn of it from the answer.
    if (!flash_->Program(address, frame_.data() + 7, kKilobyte)) {
      std::snprintf(text, sizeof text, "programming into unerased flash at %08x", address);
      Violation(text);
    }
    Acknowledge(now, start, timing_.program_kilobyte);
  } else {
    requests_.push_back({DeskRequest::kEnd, 0, now, busy});
    begun_ = false;
    finished_ = true;
    Acknowledge(now, start, timing_.answer);
    if (finished_hook_) finished_hook_(*flash_);
  }
}

}  // namespace kxdev
