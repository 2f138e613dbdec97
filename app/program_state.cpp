// Puts every part's program-wide state into its start-up condition. On
// Windows the process starts that way anyway; the host tests run the program
// several times in one process.
#include "app/program_state.h"

#include <cstring>

#include "app/command_table.h"
#include "kxlink/bridge.h"
#include "payloads/payloads.h"
#include "shell/command_session.h"
#include "shell/display_scale.h"
#include "shell/failure_record.h"
#include "shell/key_gate.h"
#include "shell/main_clock.h"
#include "shell/programming_hold.h"
#include "shell/service_history.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "shell/window_state.h"
#include "usblink/usb_device.h"

void ResetProgramState() {
  // The layers below the commands.
  ResetWindowState();
  ResetTerminalState();
  ResetFailureRecordState();
  ForgetPainting();
  ResetDisplayScale();
  ResetUsbState();
  ResetSearchState();
  ResetClockState();
  ResetKeyGate();
  ResetProgrammingHold();
  ResetServiceHistoryState();
  ResetTaskbarProgress();
  ResetKxLinkState();
  // Each command's own state, by its row.
  for (int i = 0; i < kCommandCount; ++i)
    if (kCommandTable[i].reset != nullptr) kCommandTable[i].reset();
  std::memset(g_work_buffer, 0, sizeof g_work_buffer);
}
