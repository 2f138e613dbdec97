/*
 * Joins the boot protocol to a USB device: received bytes go into protocol_, and the answers it
 * produces go out through Answer with their delays. The accessors take mutex_ and return copies,
 * so a caller on another thread gets a snapshot that later traffic does not change.
 */
#include "devices/desk/boot_program.h"

namespace kxdev {

BootProgram::BootProgram(std::shared_ptr<FlashMemory> flash, BootConfig config, BootTiming timing)
    : protocol_(std::move(flash), std::move(config), timing) {}

void BootProgram::AddFault(const BootFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocol_.AddFault(fault);
}

std::vector<uint32_t> BootProgram::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Rows();
}

bool BootProgram::Erased() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Erased();
}

bool BootProgram::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Finished();
}

std::vector<std::string> BootProgram::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.Violations();
}

int BootProgram::BitRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.BitRate();
}

int BootProgram::ClockMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return protocol_.ClockMode();
}

void BootProgram::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocol_.SetFinishedHook(std::move(hook));
}

// Start puts the dialogue back to its beginning, but the rows, violations and flash contents from
// before stay.
void BootProgram::OnConnected(uint64_t) {
  // Plugging the boot device in is a fresh start of the processor.
  protocol_.Start();
}

// Take uses the lambda only until it returns, so capturing this call's now is enough.
void BootProgram::OnBytes(const uint8_t* bytes, size_t count, uint64_t now) {
  protocol_.Take(bytes, count,
                 [this, now](uint64_t delay, const Bytes& answer) { Answer(now, delay, answer); });
}

}  // namespace kxdev
