// Puts every part's program-wide state into its start-up condition. On
// Windows the process starts that way anyway; the host tests run the program
// several times in one process.
#include "shell/program_state.h"

#include <cstring>

#include "console/language_packs.h"
#include "kxlink/bridge.h"
#include "kxlink/vexpod_test.h"
#include "mac/mac_address.h"
#include "payloads/payloads.h"
#include "shell/command_session.h"
#include "shell/display_scale.h"
#include "shell/failure_record.h"
#include "shell/key_gate.h"
#include "shell/main_window.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/usb_device.h"

void ResetProgramState() {
  ResetMainWindowState();
  ResetTerminalState();
  ResetFailureRecordState();
  ForgetPainting();
  ResetDisplayScale();
  ResetUsbState();
  ResetSearchState();
  ResetClockState();
  ResetKeyGate();
  ResetProgrammingHold();
  ResetTaskbarProgress();
  ResetKxLinkState();
  ResetVexpodTestState();
  ResetMacState();
  ResetLanguagePackState();
  ResetVinculumState();
  std::memset(g_work_buffer, 0, sizeof g_work_buffer);
}
