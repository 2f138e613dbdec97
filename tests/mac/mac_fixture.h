// Set MAC Address driven through the scripted operator: Kxsfupdt in service
// mode on a stand-in PC with a simulated desk that serves MAC requests, its
// "kx.ini" in the PC's Windows directory, the per-machine store and ledger
// in C:\ProgramData\Kxsfupdt, and what the operator saw. Each test says
// whether the program runs as a standard user (the Windows folder refuses
// every change, as on Windows) or as administrator.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/desk/desk_firmware.h"
#include "devices/desk/mac_service.h"
#include "mac/mac_address.h"
#include "platform/pc.h"

namespace kxtest {

// How the program is started on the PC.
kxp::PcOptions StandardUser();
kxp::PcOptions Administrator();

class MacTest : public ::testing::Test {
 protected:
  explicit MacTest(const kxp::PcOptions& options) : pc(options) {}
  void SetUp() override;
  void TearDown() override;

  // A desk whose address is `address` (none: no desk attached).
  void AttachDesk(const kxdev::MacAddress& address, const kxdev::MacPlan& plan = kxdev::MacPlan());
  // "kx.ini" in the Windows directory, written byte for byte; nullopt: none.
  void WriteIni(const std::string& text);
  std::optional<std::string> ReadIni() const;
  // The per-machine store C:\ProgramData\Kxsfupdt\kx.ini and the ledger
  // beside it, byte for byte; nullopt: none.
  void WriteStore(const std::string& text);
  std::optional<std::string> ReadStore() const;
  void WriteLedger(const std::string& text);
  // The station's MAC block file C:\ProgramData\Kxsfupdt\mac_block.txt.
  void WriteBlock(const std::string& text);
  std::optional<std::string> ReadLedger() const;
  // The ledger's lines without their time stamps ("set 00-1F-19-0000FF
  // before 00-1F-19-123456"), each checked to begin with a well-formed one.
  std::vector<std::string> LedgerEntries() const;
  // Starts Kxsfupdt in service mode and waits for its menu.
  void StartService();
  // Starts Kxsfupdt in service mode, picks Set MAC Address and waits until
  // "MacDialog" is open.
  void OpenDialog();
  // Picks Set MAC Address in the running program and waits for the dialog.
  void PickSetMac();
  // Exit, the common ending's ENTER, and back to the instructions.
  void ExitDialog();
  // A second desk in place of the first (the first one unplugged).
  void SwapDesk(const kxdev::MacAddress& address, const kxdev::MacPlan& plan = kxdev::MacPlan());
  // Runs the program for `micros` of simulated time.
  void RunFor(uint64_t micros);
  bool RunUntilItem(int id, const std::string& text, double max_sim_seconds = 10);
  std::string Item(int id) const { return pc.DialogItemText(id); }
  // Types into item 204 and presses OK, then lets the program take it. OK
  // is pressed right after the next MAC request, before its report.
  void TypeAndOk(const std::string& text);
  void PressOk();
  // The MAC requests the desk has received so far.
  int Requests() const { return mac->Requests(); }
  // Every set frame as it came over the wire, each "%02x " per byte.
  std::vector<std::string> WireSets() const;
  bool Showed(const std::string& line) const;

  kxp::Pc pc;
  std::shared_ptr<kxdev::DeskFirmware> desk;
  std::shared_ptr<kxdev::MacService> mac;
  std::string desk_path;

 private:
  void CaptureScreen();
  std::vector<std::string> lines_;
};

std::string MacText(const kxdev::MacAddress& address);
// "[Kxsfupdt]\r\nMac=<text>\r\n", as the profile functions write it.
std::string Ini(const std::string& mac);
// The address 00-1F-19-<digits>.
kxdev::MacAddress Given(const std::string& digits);

}  // namespace kxtest
