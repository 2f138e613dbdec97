// Set MAC Address against a desk whose answers are arbitrary bytes (split as
// the input says), with "MacDialog" driven through the stand-in and OK
// pressed at the moments the input chooses: the reader of MAC reports never
// runs past its frame, items 201 and 202 always hold well-formed text, the
// count of reports to compare stays within 4, and the dialog and the program
// end. The ledger's line reader gets the input as a line too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "mac/mac_address.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "tests/fuzz/fuzz_peer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool UpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "%02X-%02X-%02X-" and "%02X%02X%02X".
void CheckItems(const kxp::Pc& pc) {
  const std::string first = pc.DialogItemText(kIdMacReportedFirst);
  const std::string second = pc.DialogItemText(kIdMacReportedSecond);
  Check(first.size() == 9 && second.size() == 6);
  for (int i = 0; i < 9; ++i) Check(i % 3 == 2 ? first[i] == '-' : UpperHex(first[i]));
  for (char c : second) Check(UpperHex(c));
}

// Runs the program for `micros`, answering message boxes; false when it
// did not come back within its bounds.
bool RunFor(kxp::Pc& pc, uint64_t micros) {
  const uint64_t until = pc.Now() + micros;
  for (int i = 0; i < 4; ++i) {
    if (!pc.RunUntil([&] { return pc.Now() >= until || pc.OpenMessageBox().has_value(); }, 5, 60))
      return false;
    if (!pc.OpenMessageBox()) return true;
    pc.AnswerMessageBox(IDOK);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t address = LedgerSetAddress(reinterpret_cast<const char*>(data), size);
  Check(address >= -1 && address <= 0xFFFFFF);
  if (size == 0) return 0;

  kxp::PcOptions options;
  options.elevated = data[0] & 1;
  kxp::Pc pc(options);
  kxp::UsbAttachment attachment;
  kxp::AttachUsbDevice(attachment, std::make_shared<kxfuzz::FuzzPeer>(data + 1, size - 1));
  std::string line = "ST";
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  if (!pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }, 30, 60))
    std::abort();
  Check(pc.PickMenu(104));
  if (!pc.RunUntil([&] { return pc.OpenDialog().has_value(); }, 30, 60)) std::abort();
  for (size_t tick = 0; tick < 10 && pc.OpenDialog(); ++tick) {
    if (!RunFor(pc, 100'000 + (data[tick % size] & 0x3F) * 5'000)) std::abort();
    CheckItems(pc);
    Check(PendingMacConfirmations() <= kMacConfirmReports);
    if (data[tick % size] & 0x80) pc.ClickDialogButton(IDOK);
  }
  pc.ClickDialogButton(IDCANCEL);
  if (!pc.RunUntil([&] { return !pc.OpenDialog() && pc.NowWaiting() == kxp::Waiting::kKeys; }, 30,
                   60))
    std::abort();  // the dialog, the reader and the link end
  pc.PressKey(VK_RETURN);
  Check(pc.PickMenu(111));
  if (!pc.RunUntil([&] { return pc.Ended(); }, 30, 60)) std::abort();
  Check(pc.ExitCode() == 0);
  return 0;
}
