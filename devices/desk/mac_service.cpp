/*
 * Keeps one MAC address and serves the desk's set and request frames on it: a set replaces the
 * address, a request sends it back as a report. The desk strips the doubled 0x80 bytes and checks
 * the sum before OnFrame, but the report has to be doubled here. The service has its own mutex
 * because its accessors are called without going through the desk.
 */
#include "devices/desk/mac_service.h"

#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kStart = 0x80;
constexpr size_t kSetLength = 9;      // 80 01, six address bytes, checksum
constexpr size_t kRequestLength = 3;  // 80 02 7E

uint8_t SumOf(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}
}  // namespace

MacService::MacService(const MacAddress& address, const MacPlan& plan)
    : address_(address), plan_(plan) {}

// One instance is registered under both commands, so a request reports the address that an earlier
// set left.
std::shared_ptr<MacService> MacService::AddTo(DeskFirmware& desk, const MacAddress& address,
                                              const MacPlan& plan) {
  auto service = std::make_shared<MacService>(address, plan);
  desk.AddService(kMacSetCommand, service);
  desk.AddService(kMacRequestCommand, service);
  return service;
}

size_t MacService::FrameLength(const Bytes& frame) const {
  if (frame.size() < 2) return 0;
  if (frame[1] == kMacSetCommand) return kSetLength;
  if (frame[1] == kMacRequestCommand) return kRequestLength;
  return SIZE_MAX;
}

void MacService::OnFrame(const Bytes& frame, uint64_t, const AnswerFn& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame[1] == kMacSetCommand) {
    MacAddress address;
    for (size_t i = 0; i < address.size(); ++i) address[i] = frame[2 + i];
    sets_.push_back(address);
    if (plan_.ignore_set) return;
    address_ = address;
    // The hook runs with mutex_ held, so it must not call SetAddress or SetPlan, which lock it
    // again.
    if (taken_hook_) taken_hook_(address_);
    return;
  }
  ++requests_;
  if (plan_.silent) return;
  Bytes report = {kStart, kMacReportCommand};
  report.insert(report.end(), address_.begin(), address_.end());
  // Brings the sum to zero: if the eight bytes so far add up to 0x84, the checksum is 0x7C, or
  // 0x7D when the plan spoils it.
  report.push_back(static_cast<uint8_t>(0u - SumOf(report) + (plan_.bad_checksum ? 1 : 0)));
  // On the wire every 0x80 after the first byte goes twice.
  Bytes wire = {kStart};
  // Doubling comes after the checksum, which covers the plain bytes; a checksum of 0x80 is itself
  // doubled.
  for (size_t i = 1; i < report.size(); ++i) {
    wire.push_back(report[i]);
    if (report[i] == kStart) wire.push_back(kStart);
  }
  answer(plan_.report_delay, wire);
}

void MacService::OnBadChecksum(const Bytes&, uint64_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++bad_frames_;
}

MacAddress MacService::Address() const {
  return LockedCopy(mutex_, address_);
}

void MacService::SetAddress(const MacAddress& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  address_ = address;
}

void MacService::SetPlan(const MacPlan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plan_ = plan;
}

std::vector<MacAddress> MacService::Sets() const {
  return LockedCopy(mutex_, sets_);
}

int MacService::Requests() const {
  return LockedCopy(mutex_, requests_);
}

int MacService::BadFrames() const {
  return LockedCopy(mutex_, bad_frames_);
}

void MacService::SetTakenHook(std::function<void(const MacAddress&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  taken_hook_ = std::move(hook);
}

}  // namespace kxdev
