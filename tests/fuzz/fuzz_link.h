// The answer parsers of the link without the link's threads: one stand-in
// PC for the whole fuzzing run (a PC per input costs its folders, its
// resources and its threads, tens of milliseconds), and a desk that puts
// its answer to each write of the PC straight into the receive ring, where
// the receive thread would have stored it. The program's procedure runs on
// the PC's main thread as before; its waits block on the ring's store
// signal in simulated time, with no other thread to hand the clock to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock_control.h"
#include "platform/event_journal.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "usblink/link_clock.h"
#include "usblink/link_reader.h"
#include "usblink/link_state.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

namespace kxfuzz {

// The longest step of one clock reading: the program's polled stretches
// (the last timer tick of every wait) cost a few readings instead of 160.
// Where a wait ends within such a step is no concern of the parsers.
constexpr uint64_t kFuzzReadStepMicros = 4000;

// The PC of the whole run, made at the first input.
inline kxp::Pc& SharedPc() {
  static kxp::Pc pc;
  static const bool stepped = (kxp::SetLongestReadStep(kFuzzReadStepMicros), true);
  (void)stepped;
  return pc;
}

// Answers the n-th write of the PC with the n-th piece of the input (a
// length byte, then that many bytes), stored into the receive ring as the
// write is taken, as much of it as the ring has room for.
class RingPeer : public kxp::UsbFunction {
 public:
  RingPeer(const uint8_t* data, size_t size) : data_(data, data + size) {}
  void FromHost(const uint8_t*, size_t, uint64_t) override {
    if (at_ >= data_.size()) return;
    const size_t length = data_[at_];
    ++at_;
    size_t n = std::min(length, data_.size() - at_);
    const uint8_t* piece = data_.data() + at_;
    at_ += n;
    n = std::min<size_t>(n, RingRoom());
    RingStore(piece, static_cast<uint32_t>(n));
  }
  uint64_t NextToHost() override { return UINT64_MAX; }
  size_t ToHost(uint64_t, uint8_t*, size_t) override { return 0; }

 private:
  std::vector<uint8_t> data_;
  size_t at_ = 0;
};

// The link's state for a run of the program's procedure without a link
// thread, called on its main thread: the pipes of a run that ended on a
// fatal box closed, the ring empty, and the store signal made once for the
// whole fuzzing run (made anew for every input, each would stay behind as
// a handle of the PC), so that a wait blocks until its end in simulated
// time instead of reading the clock all the way.
inline void PrepareRingLink() {
  static bool made = false;
  if (!made) ResetUsbState();
  made = true;
  ClosePipes();
  ResetDiscardState();
  ResetLinkClock();  // the waits read the counter, as after ResetUsbState
  ResetReceiveRing();
  PrepareStoreSignal();
}

// Attaches a RingPeer for the input (or another peer) under the identity
// for one run of the program, and takes it away again when the run is over.
class RingPeerAttachment {
 public:
  RingPeerAttachment(const uint8_t* data, size_t size, uint16_t vendor, uint16_t product)
      : RingPeerAttachment(std::make_shared<RingPeer>(data, size), vendor, product) {}
  RingPeerAttachment(std::shared_ptr<kxp::UsbFunction> peer, uint16_t vendor, uint16_t product) {
    kxp::UsbAttachment attachment;
    attachment.vendor = vendor;
    attachment.product = product;
    path_ = kxp::AttachUsbDevice(attachment, std::move(peer));
  }
  // The PC's journal of writes is the run's alone, too.
  ~RingPeerAttachment() {
    kxp::DetachUsbDevice(path_);
    kxp::ClearJournal();
  }
  RingPeerAttachment(const RingPeerAttachment&) = delete;
  RingPeerAttachment& operator=(const RingPeerAttachment&) = delete;

 private:
  std::string path_;
};

}  // namespace kxfuzz
