// The desk's application firmware, as far as the console update goes: it
// takes console frames (0x80, command, fields, checksum, every later 0x80
// doubled on the wire) and answers the update requests begin (80 7F 00 01),
// erase block (80 7F 01 b cs), program kilobyte (80 7F 02, address, 1024
// bytes, cs) and end (80 7F 03 FE) with the console acknowledgement
// 80 7F 04 FD once the work is done. Each answer is one step of the device's
// dialogue, which plans (Device::AddPlan) refer to: the first begin frame of
// a connection is step 0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/flash_memory.h"
#include "devices/device.h"

namespace kxdev {

// Times of the desk's work in microseconds.
struct DeskTiming {
  uint64_t answer = 800;                   // begin and end
  uint64_t erase_small_block = 300'000;    // blocks 0 to 7, 8 KiB each
  uint64_t erase_large_block = 1'100'000;  // blocks 8 to 22, 64 KiB each
  uint64_t program_kilobyte = 4'000;
};

// Timing short enough to watch in real time.
DeskTiming QuickDeskTiming();

// The flash's erase blocks: 8 of 8 KiB, then 15 of 64 KiB, 1 MiB in all.
constexpr int kDeskEraseBlocks = 23;
uint32_t DeskBlockStart(int block);
uint32_t DeskBlockSize(int block);

// What the desk does with a request that arrives while it is still working
// on the one before: real firmware of either kind exists.
enum class BusyPolicy {
  kQueue,  // it is carried out once the work before it is done
  kLose,   // it is lost: no work, no answer
};

// One update request as the desk took it in.
struct DeskRequest {
  enum Kind { kBegin, kErase, kProgram, kEnd } kind;
  uint32_t value;     // block number, or kilobyte address
  uint64_t time;      // when its last byte came
  bool busy = false;  // it came while the desk was still busy
  bool lost = false;  // ... and was lost for that
  bool operator==(const DeskRequest& o) const { return kind == o.kind && value == o.value; }
};

// Another of the desk's services (Vinculum update, MAC address, KX-LINK
// bridge): it takes the console frames of its command byte. Its calls come
// with the desk's lock held.
class DeskService {
 public:
  using AnswerFn = std::function<void(uint64_t delay, const Bytes& bytes)>;
  virtual ~DeskService() = default;
  // The whole length of the frame being built (0x80 and checksum byte
  // included), known from its first bytes; 0 while not known yet, SIZE_MAX
  // for a frame the service does not know.
  virtual size_t FrameLength(const Bytes& frame) const = 0;
  // A complete frame whose bytes add up to zero. Each call of `answer` is
  // one step of the desk's dialogue.
  virtual void OnFrame(const Bytes& frame, uint64_t now, const AnswerFn& answer) = 0;
  // A frame whose bytes do not add up to zero.
  virtual void OnBadChecksum(const Bytes& /*frame*/, uint64_t /*now*/) {}
  // A fresh connection.
  virtual void OnConnected(uint64_t /*now*/) {}
};

class DeskFirmware : public Device {
 public:
  explicit DeskFirmware(std::shared_ptr<FlashMemory> flash = std::make_shared<FlashMemory>(),
                        DeskTiming timing = DeskTiming());

  std::shared_ptr<FlashMemory> Flash() const { return flash_; }
  std::vector<DeskRequest> Requests() const;
  // What the desk found wrong in the PC's frames: a bad checksum, a request
  // while it was still busy, an unknown request, a program request outside
  // the flash or not on a kilobyte, an update request before begin.
  std::vector<std::string> Violations() const;
  // Called (on the device's thread) whenever the update has been confirmed
  // to its end, e.g. to save the flash.
  void SetFinishedHook(std::function<void(const FlashMemory&)> hook);
  // True once an end request was acknowledged.
  bool Finished() const;
  void SetBusyPolicy(BusyPolicy policy);
  // Hands the frames of `command` (other than the update's 0x7F) to
  // `service`.
  void AddService(uint8_t command, std::shared_ptr<DeskService> service);

 protected:
  void OnBytes(const uint8_t* bytes, size_t count, uint64_t now) override;
  void OnConnected(uint64_t now) override;

 private:
  void OnFrame(uint64_t now);
  void Acknowledge(uint64_t now, uint64_t start, uint64_t work);
  void Violation(const std::string& what);
  size_t ExpectedLength() const;

  std::shared_ptr<FlashMemory> flash_;
  DeskTiming timing_;
  // Frame reassembly: a 0x80 waiting for its pair, the frame being built.
  bool escape_ = false;
  std::vector<uint8_t> frame_;
  bool begun_ = false;
  bool finished_ = false;
  uint64_t busy_until_ = 0;
  BusyPolicy busy_policy_ = BusyPolicy::kQueue;
  std::vector<DeskRequest> requests_;
  std::vector<std::string> violations_;
  std::function<void(const FlashMemory&)> finished_hook_;
  std::map<uint8_t, std::shared_ptr<DeskService>> services_;
};

}  // namespace kxdev
