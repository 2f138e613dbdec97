// Update Console driven through the scripted operator: a stand-in PC with the
// simulated desk, the flash contents the update must leave, and what the
// operator saw on the terminal and in the traffic log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "platform/pc.h"
#include "tests/support/program.h"
#include "tools/operator/screen.h"

namespace kxtest {

// The flash contents for a language list, built from the payloads without
// the program's own code: the console image, the language block (count, 0,
// big-endian offsets of each message's first text, the listed languages'
// texts message by message), then 0xFF up to 1 MiB.
std::vector<uint8_t> ExpectedFlash(const std::vector<int>& languages);
// Addresses of the `unit`-byte pieces of the buffer that hold a byte other
// than 0xFF, in order.
std::vector<uint32_t> NonBlankPieces(const std::vector<uint8_t>& buffer, uint32_t unit);
// An old firmware that the desk holds before the update: no byte 0xFF, so
// that an update that skips an erase leaves marks.
std::vector<uint8_t> OldFirmware();
// Desk timing with quick erases, for the tests in which time is not the point.
kxdev::DeskTiming FastDesk();
kxdev::BootTiming FastBoot();
// Position of the first difference, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

constexpr uint16_t kDeskVendor = 0x1D2B;
constexpr uint16_t kBootVendor = 0x045B;
constexpr uint16_t kBootProduct = 0x0025;

class UpdateConsoleTest : public ::testing::Test {
 protected:
  explicit UpdateConsoleTest(const kxp::PcOptions& options = kxp::PcOptions()) : pc(options) {}
  void SetUp() override;
  void TearDown() override;

  // Starts Kxsfupdt with the command line and waits for its main loop.
  void StartProgram(const std::string& command_line = "");
  // Attaches a device under the identity, present from `plug_at` on.
  std::string Attach(std::shared_ptr<kxdev::Device> device, uint16_t vendor, uint16_t product,
                     uint64_t plug_at = 0);
  // Picks Update Console and waits for "IdiomaDialog".
  void OpenUpdate();
  // OK in the dialog.
  void ConfirmLanguages();
  // Both of the above.
  void RunUpdate() {
    OpenUpdate();
    ConfirmLanguages();
  }
  bool RunUntilText(const std::string& text, double max_sim_seconds = 900);
  // Every line the terminal showed since the program started, in the order
  // in which each first appeared, with the time of its first appearance.
  std::vector<std::string> Lines() const;
  bool Showed(const std::string& line) const;
  // The most rows that showed the line at the same time (the terminal
  // repaints after every print, so a line printed n times in a row shows n
  // times before it scrolls away).
  int MostRowsAtOnce(const std::string& line) const;
  uint64_t FirstShown(const std::string& line) const;
  // The traffic log (read while the program still runs).
  std::string Log() const;
  std::vector<std::string> LogLines() const;
  std::vector<std::string> Matching(const std::string& prefix) const;

  kxp::Pc pc;

 private:
  void CaptureScreen();
  std::vector<std::string> lines_;
  std::map<std::string, uint64_t> shown_at_;
  std::map<std::string, int> most_rows_;
};

}  // namespace kxtest
