#include "tools/wine/kxsim/device_kinds.h"

#include "devices/scripted_peer.h"

namespace {

// The link check's peer: returns the escaped frame 80 00 00 80 as it came,
// then answers the console update's begin frame with the console
// acknowledgement. The desk's firmware serves the real updates.
std::shared_ptr<kxdev::Device> AckPeer() {
  auto peer = std::make_shared<kxdev::ScriptedPeer>();
  const kxdev::Bytes escaped = {0x80, 0x00, 0x00, 0x80, 0x80};
  peer->AddStep({escaped, escaped, 500});
  peer->AddStep({{0x80, 0x7F, 0x00, 0x01}, {0x80, 0x7F, 0x04, 0xFD}, 500});
  return peer;
}

}  // namespace

std::shared_ptr<kxdev::Device> MakeDevice(const std::string& kind) {
  if (kind == "echo") return std::make_shared<kxdev::EchoPeer>();
  if (kind == "ack") return AckPeer();
  return nullptr;
}

const char* DeviceKinds() {
  return "echo (answers every write with the same bytes), ack (answers 80 7F 00 01 with 80 7F 04 "
         "FD)";
}
