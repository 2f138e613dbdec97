// The MAC reader against a desk that sends arbitrary bytes (split as the
// input says): it never runs past its frame. Every input goes to the
// reader's chunk procedure alone, without a PC or a link. One input in 8192
// (by its hash) also runs the Set MAC Address command, on one PC for the
// whole run (tests/fuzz/fuzz_link.h), with "MacDialog" driven through the
// stand-in and OK pressed at the moments the input chooses: items 201 and
// 202 always hold well-formed text, the count of reports to compare stays
// within 4, and the dialog and the command end. The ledger's line reader
// gets the input as a line too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "mac/mac_address.h"
#include "platform/kernel.h"
#include "platform/pc.h"
#include "app/program_state.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_peer.h"

namespace {

// One input in 8192 runs the whole dialog (which costs as much as some
// thousands of inputs without it): those whose hash ends in 13 zero bits.
// A hash of the whole input, not a byte of it, so that the inputs made
// from one that ran the dialog do so no more often than any others.
bool RunsTheDialog(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return (hash & 0x1FFF) == 0;
}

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

// The reader's chunks as the input splits them (a length byte, then that
// many bytes), straight into its `take`, without a link: with no dialog it
// has nowhere to show a report and nothing to confirm.
void ReadReports(const uint8_t* data, size_t size) {
  ResetMacState();
  for (size_t at = 0; at < size;) {
    const size_t length = data[at++];
    const size_t n = std::min(length, size - at);
    Check(TakeMacChunk(data + at, static_cast<uint32_t>(n), 0));
    at += n;
    Check(PendingMacConfirmations() == 0);
  }
}

// Set MAC Address as the technician runs it, the desk answering each MAC
// request with the next piece of the input.
void RunDialog(kxp::Pc& pc, const uint8_t* data, size_t size) {
  // The files of the inputs before do not count.
  std::error_code ignored;
  for (const char* name : {"C:\\Windows\\kx.ini", "C:\\ProgramData\\Kxsfupdt"})
    std::filesystem::remove_all(pc.HostPathOf(name), ignored);
  kxp::SetElevated(size > 1 && (data[1] & 1) != 0);
  const kxfuzz::RingPeerAttachment attached(std::make_shared<kxfuzz::FuzzPeer>(data + 1, size - 1),
                                            0x1D2B, 0x0003);
  // The command itself, without the main window: nothing is painted (the
  // painting would cost more than all the rest).
  pc.Start([] {
    ResetProgramState();
    g_instance = GetModuleHandleA(nullptr);
    g_main_window = nullptr;
    g_message_language = 1;
    CreateDirectoryA("TEMP", NULL);
    MacAddressCommand();
    return 0;
  });
  if (!pc.RunUntil([&] { return pc.OpenDialog().has_value() || pc.Ended(); }, 30, 60)) std::abort();
  for (size_t tick = 0; tick < 10 && pc.OpenDialog(); ++tick) {
    if (!RunFor(pc, 100'000 + (data[tick % size] & 0x3F) * 5'000)) std::abort();
    CheckItems(pc);
    Check(PendingMacConfirmations() <= kMacConfirmReports);
    if (data[tick % size] & 0x80) pc.ClickDialogButton(IDOK);
  }
  pc.ClickDialogButton(IDCANCEL);
  // The dialog, the reader and the link end, and so does the command.
  for (int turn = 0; turn < 8 && !pc.Ended(); ++turn) {
    if (!pc.RunUntil([&] { return pc.Ended() || pc.OpenMessageBox().has_value(); }, 30, 60))
      std::abort();
    if (pc.OpenMessageBox()) pc.AnswerMessageBox(IDOK);
  }
  Check(pc.Ended() && !pc.OpenDialog());
  Check(pc.ExitCode() == 0);
  pc.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t address = LedgerSetAddress(reinterpret_cast<const char*>(data), size);
  Check(address >= -1 && address <= 0xFFFFFF);
  if (size == 0) return 0;
  ReadReports(data + 1, size - 1);
  if (RunsTheDialog(data, size)) RunDialog(kxfuzz::SharedPc(), data, size);
  return 0;
}
