/*
 * Plays a bus device in one of two guises, chosen at construction. In boot mode it synchronises,
 * takes a record byte by byte with an echo for each, and then acts as a loader that programs flash
 * rows; otherwise it is running firmware that answers discovery and status polls. Hear passes each
 * byte on by stage_, and boot and packet traffic use different bit rates. Answers other than the
 * discovery answer go through Send, which applies the configured faults. The order is strict: a
 * wrong record halts the device, and the loader wants a begin request before rows or an end.
 */
#include "devices/kxbus/vexpod.h"

#include <cstdio>

#include "devices/kxbus/bus_packet.h"
#include "devices/locked.h"

namespace kxdev {

namespace {
constexpr uint8_t kStart = 0x80;
constexpr uint8_t kDiscovery = 0xE0;
constexpr uint8_t kDiscoveryAnswer = 0xC0;
constexpr uint8_t kUpdate = 0x20;
constexpr uint8_t kStatusPoll = 0x60;
constexpr uint8_t kStatusAnswer = 0x40;
constexpr uint8_t kStatusCode = 0x04;
constexpr uint8_t kAck = 0x04;
constexpr uint8_t kWrongCode = 0x05;
constexpr uint8_t kSyncByte = 0x00;
constexpr uint8_t kSyncRequest = 0x55;
constexpr uint8_t kSyncReply = 0xAA;
constexpr uint8_t kBegin = 0x00;
constexpr uint8_t kErase = 0x01;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kEnd = 0x03;
constexpr size_t kRowPacket = 3 + 4 + kVexpodRow + 1;
constexpr uint32_t kLongestRecord = 4096;  // the processor's RAM for the loader

// The whole length of a packet from its first bytes; 0 while not known,
// SIZE_MAX for packets the loader does not take.
size_t LoaderPacketLength(const Bytes& packet) {
  // Measures packets for any address, so one meant for another peripheral is taken whole and
  // dropped later in OnLoaderPacket.
  if (packet.size() < 2) return 0;
  if ((packet[1] & 0xF0) != kUpdate) return SIZE_MAX;
  if (packet.size() < 3) return 0;
  switch (packet[2]) {
    case kBegin:
    case kEnd:
      return 4;
    case kErase:
      return 5;
    case kProgram:
      return kRowPacket;
    default:
      return SIZE_MAX;
  }
}

// An answer as it goes on the bus: a single byte of the boot program as it
// is, a packet (given without its checksum) with its checksum and escaped;
// both with the content changes of the fault, if any.
Bytes Finish(Bytes answer, const VexpodFault* fault) {
  // A null fault matches nothing, which leaves the answer a good one.
  auto is = [fault](VexpodMisbehaviour how) { return fault != nullptr && fault->how == how; };
  if (answer.size() == 1) {
    // The sync reply 0xAA goes out as 0xF0, for example. The other content faults do not affect a
    // single byte.
    if (is(VexpodMisbehaviour::kWrongByte)) answer[0] ^= 0x5A;
    return answer;
  }
  // This change and the next come before the sum is taken, so the packet is wrong in its content
  // but has a matching checksum.
  if (is(VexpodMisbehaviour::kWrongByte)) answer[2] = kWrongCode;
  if (is(VexpodMisbehaviour::kOtherAddress))
    answer[1] = static_cast<uint8_t>((answer[1] & 0xF0) | ((answer[1] + 1) & 0x0F));
  // From here on the faults concern the checksum itself: one off within 7 bits, or left out
  // altogether. Escaping comes last, because the sum covers the bytes before doubling.
  uint8_t sum = PacketSum(answer, answer.size());
  if (is(VexpodMisbehaviour::kBadChecksum)) sum = (sum + 1) & 0x7F;
  answer.push_back(sum);
  if (is(VexpodMisbehaviour::kShort)) answer.pop_back();
  return BusBytes(answer);
}

// Status polls and discovery requests are all the running firmware takes; update packets are
// dropped in this guise.
size_t FirmwarePacketLength(const Bytes& packet) {
  if (packet.size() < 2) return 0;
  const uint8_t function = packet[1] & 0xF0;
  if (function == kDiscovery) return 3;
  if (function == kStatusPoll) return 4;
  return SIZE_MAX;
}
}  // namespace

VexpodTiming QuickVexpodTiming() {
  VexpodTiming t;
  t.sync_zeros = 1;
  t.echo = 0;
  t.erase = 20'000;
  t.loader_start = 1'000;
  t.answer = 200;
  t.program_row = 1'000;
  t.discovery_first = 500;
  t.discovery_slot = 300;
  return t;
}

Vexpod::Vexpod(VexpodStart start, PeripheralIdentity identity, std::shared_ptr<FlashMemory> flash,
               VexpodTiming timing)
    : stage_(start == VexpodStart::kBootMode ? Stage::kBoot : Stage::kFirmware),
      identity_(identity),
      flash_(std::move(flash)),
      timing_(timing) {}

void Vexpod::AddFault(const VexpodFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void Vexpod::SetStatusSource(VexpodStatusSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_source_ = std::move(source);
}

void Vexpod::SetFinishedHook(std::function<void(const FlashMemory&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_hook_ = std::move(hook);
}

Bytes Vexpod::Record() const {
  return LockedCopy(mutex_, record_);
}

uint32_t Vexpod::RecordSize() const {
  return LockedCopy(mutex_, record_size_);
}

bool Vexpod::Erased() const {
  return LockedCopy(mutex_, erased_);
}

bool Vexpod::LoaderRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stage_ == Stage::kLoader;
}

std::vector<PeripheralRequest> Vexpod::Requests() const {
  return LockedCopy(mutex_, requests_);
}

bool Vexpod::Finished() const {
  return LockedCopy(mutex_, finished_);
}

int Vexpod::Polls() const {
  return LockedCopy(mutex_, polls_);
}

std::vector<std::string> Vexpod::Violations() const {
  return LockedCopy(mutex_, violations_);
}

// The first fault added that fits wins. Index -1 fits every occurrence of the step, other values
// just the one with that number, counted from 0.
const VexpodFault* Vexpod::FaultAt(VexpodStep step, int index) const {
  for (const VexpodFault& fault : faults_)
    if (fault.step == step && (fault.index == -1 || fault.index == index)) return &fault;
  return nullptr;
}

// Looks up one fault and applies it to all the answers, which go out joined as a single
// transmission. A silent fault returns before Answer, so no plan is consulted for it.
void Vexpod::Send(KxBus& bus, uint64_t now, uint64_t delay, uint32_t rate, VexpodStep step,
                  int index, const std::vector<Bytes>& answers) {
  const VexpodFault* fault = FaultAt(step, index);
  if (fault && fault->how == VexpodMisbehaviour::kSilent) return;
  if (fault && fault->how == VexpodMisbehaviour::kLate) delay += fault->delay;
  Bytes bytes;
  for (const Bytes& answer : answers) {
    const Bytes finished = Finish(answer, fault);
    bytes.insert(bytes.end(), finished.begin(), finished.end());
  }
  Answer(bus, now, delay, rate, bytes);
}

// A byte at the wrong rate for the stage is dropped, so the PC has to change the bit rate between
// the boot record and the loader.
void Vexpod::Hear(uint8_t byte, uint32_t bit_rate, uint64_t end, KxBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Gone()) return;
  switch (stage_) {
    case Stage::kBoot:
      if (bit_rate == kVexpodBootRate) HearBoot(byte, end, bus);
      return;
    case Stage::kLoader:
      // The loader needs time to start after the record; bytes that end before loader_from_ are
      // lost.
      if (bit_rate == kPeripheralRate && end >= loader_from_) HearPacketByte(byte, end, bus);
      return;
    case Stage::kFirmware:
      if (bit_rate == kPeripheralRate) HearPacketByte(byte, end, bus);
      return;
    case Stage::kHalted:
      return;
  }
}

void Vexpod::HearBoot(uint8_t byte, uint64_t end, KxBus& bus) {
  char text[80];
  switch (boot_state_) {
    case BootState::kSync:
      if (byte == kSyncByte) {
        // Zeros below the threshold pass in silence; from the threshold on, each one is answered.
        // Other bytes do not reset the count.
        if (++zeros_ < timing_.sync_zeros) return;
        Send(bus, end, timing_.echo, kVexpodBootRate, VexpodStep::kSync, sync_answers_++,
             {{kSyncByte}});
      } else if (byte == kSyncRequest && zeros_ >= timing_.sync_zeros) {
        // The boot program clears the whole flash before it answers.
        flash_->Erase(0, flash_->Size());
        erased_ = true;
        boot_state_ = BootState::kSizeHigh;
        Send(bus, end, timing_.erase, kVexpodBootRate, VexpodStep::kSyncReply, 0, {{kSyncReply}});
      }
      return;
    case BootState::kSizeHigh:
      // The size comes high byte first: 01 then 2C makes 0x012C, 300 bytes, including the two of
      // the sum trailer.
      record_size_ = static_cast<uint32_t>(byte) << 8;
      boot_state_ = BootState::kSizeLow;
      Send(bus, end, timing_.echo, kVexpodBootRate, VexpodStep::kSizeEcho, 0, {{byte}});
      return;
    case BootState::kSizeLow:
      record_size_ |= byte;
      boot_state_ = BootState::kRecord;
      Send(bus, end, timing_.echo, kVexpodBootRate, VexpodStep::kSizeEcho, 1, {{byte}});
      // A record needs at least its two trailer bytes and must fit the loader's RAM. The second
      // size byte has been echoed by now, so the sender notices a refusal by the missing echo of
      // its next byte.
      if (record_size_ < 2 || record_size_ > kLongestRecord) {
        std::snprintf(text, sizeof text, "boot record of %u bytes", record_size_);
        violations_.push_back(text);
        stage_ = Stage::kHalted;
      }
      return;
    case BootState::kRecord: {
      record_.push_back(byte);
      // The fault index is the byte's position in the record, from 0.
      Send(bus, end, timing_.echo, kVexpodBootRate, VexpodStep::kRecordEcho,
           static_cast<int>(record_.size() - 1), {{byte}});
      if (record_.size() < record_size_) return;
      boot_state_ = BootState::kDone;
      uint16_t sum = 0;
      // Adds everything before the trailer, modulo 65536. The record 01 02 00 03 has the sum 3 and
      // the trailer 0x0003, so it is accepted.
      for (size_t i = 0; i + 2 < record_.size(); ++i) sum = static_cast<uint16_t>(sum + record_[i]);
      const uint16_t trailer =
          static_cast<uint16_t>(record_[record_.size() - 2] << 8 | record_[record_.size() - 1]);
      // The last byte was echoed before this check, so after a wrong sum the sender just finds
      // that no loader answers.
      if (sum != trailer) {
        violations_.push_back("boot record with a wrong sum trailer");
        stage_ = Stage::kHalted;
        return;
      }
      stage_ = Stage::kLoader;
      // Counted from the end of the record's last byte on the bus.
      loader_from_ = end + timing_.loader_start;
      return;
    }
    case BootState::kDone:
      return;
  }
}

void Vexpod::HearPacketByte(uint8_t byte, uint64_t end, KxBus& bus) {
  // Both guises share escape_ and packet_, since one stage is active at a time.
  if (!CollectBusByte(byte, escape_, packet_)) return;
  const size_t length =
      stage_ == Stage::kLoader ? LoaderPacketLength(packet_) : FirmwarePacketLength(packet_);
  if (length == SIZE_MAX) {
    packet_.clear();  // traffic this guise does not take
    return;
  }
  if (length == 0 || packet_.size() != length) return;
  char text[80];
  if (PacketSum(packet_, packet_.size() - 1) != packet_.back()) {
    std::snprintf(text, sizeof text, "packet %02x with a bad checksum", packet_[1]);
    violations_.push_back(text);
  } else if (stage_ == Stage::kLoader) {
    OnLoaderPacket(end, bus);
  } else {
    OnFirmwarePacket(end, bus);
  }
  // Cleared after the handlers, which read the packet in place through a reference.
  packet_.clear();
}

// Answers with the loader's fixed address, not the one in identity_. A late or silent fault does
// not change busy_until_.
void Vexpod::Acknowledge(KxBus& bus, uint64_t now, uint64_t work, VexpodStep step, int index) {
  busy_until_ = now + work;
  Send(bus, now, work, kPeripheralRate, step, index, {{kStart, kVexpodLoaderAddress, kAck}});
}

void Vexpod::OnLoaderPacket(uint64_t now, KxBus& bus) {
  const Bytes& p = packet_;
  char text[80];
  if ((p[1] & 0x0F) != kVexpodLoaderAddress) return;  // for another peripheral
  // Recorded, but the request is still served.
  if (now < busy_until_) violations_.push_back("request while busy");
  const uint8_t sub = p[2];
  if (sub == kBegin) {
    requests_.push_back({PeripheralRequest::kBegin, 0});
    begun_ = true;
    Acknowledge(bus, now, timing_.answer, VexpodStep::kBegin, 0);
    return;
  }
  if (!begun_) {
    std::snprintf(text, sizeof text, "update request %02x before begin", sub);
    violations_.push_back(text);
    return;
  }
  if (sub == kErase) {
    requests_.push_back({PeripheralRequest::kErase, p[3]});
    // Not acknowledged: the boot program has already cleared the flash, so the loader has no erase
    // to do.
    violations_.push_back("erase request to the loader");
    return;
  }
  if (sub == kProgram) {
    const uint32_t address = static_cast<uint32_t>(p[3]) << 24 | p[4] << 16 | p[5] << 8 | p[6];
    requests_.push_back({PeripheralRequest::kProgram, address});
    // Counted before the address check, so a refused row also uses up an index for faults.
    const int row = rows_++;
    if (address % kVexpodRow != 0 || address >= flash_->Size()) {
      std::snprintf(text, sizeof text, "program request at %08x", address);
      violations_.push_back(text);
      return;
    }
    // A write into cells that are not erased is recorded and still acknowledged; a bad address
    // above gets no answer.
    if (!flash_->Program(address, p.data() + 7, kVexpodRow)) {
      std::snprintf(text, sizeof text, "programming into unerased flash at %08x", address);
      violations_.push_back(text);
    }
    Acknowledge(bus, now, timing_.program_row, VexpodStep::kRow, row);
    return;
  }
  // Sub-command 03 is left, as LoaderPacketLength admits no others. Rows after it need a new
  // begin.
  requests_.push_back({PeripheralRequest::kEnd, 0});
  begun_ = false;
  finished_ = true;
  Acknowledge(bus, now, timing_.answer, VexpodStep::kEnd, 0);
  // Called with mutex_ held, so the hook must not call methods of this object that lock it, such
  // as LoaderRunning.
  if (finished_hook_) finished_hook_(*flash_);
}

void Vexpod::OnFirmwarePacket(uint64_t now, KxBus& bus) {
  const Bytes& p = packet_;
  if ((p[1] & 0xF0) == kDiscovery) {
    const uint64_t slot = timing_.discovery_first + identity_.address * timing_.discovery_slot;
    // Goes straight to Answer with no fault, so the faults leave discovery alone while plans still
    // apply.
    Answer(bus, now, slot, kPeripheralRate,
           Finish({kStart, static_cast<uint8_t>(kDiscoveryAnswer | identity_.address),
                   identity_.byte_a, identity_.type, identity_.byte_b},
                  nullptr));
    return;
  }
  // The firmware answers polls at its own address from identity_, and just those with the status
  // code.
  if ((p[1] & 0x0F) != identity_.address || p[2] != kStatusCode) return;
  const int poll = polls_++;
  // Without a source, each poll gets one status with default contents. A source may return
  // several, each sent as its own packet within one answer; it runs with mutex_ held.
  std::vector<VexpodStatus> statuses(1, VexpodStatus{});
  if (status_source_) statuses = status_source_(now, poll);
  std::vector<Bytes> packets;
  for (const VexpodStatus& status : statuses) {
    Bytes packet = {kStart, static_cast<uint8_t>(kStatusAnswer | identity_.address), kStatusCode};
    packet.insert(packet.end(), status.begin(), status.end());
    packets.push_back(packet);
  }
  Send(bus, now, timing_.answer, kPeripheralRate, VexpodStep::kStatus, poll, packets);
}

}  // namespace kxdev
