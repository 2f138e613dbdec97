// The File menu's commands by the command table: each row's session kind
// says how its session with the desk opens and closes around its procedure.
#include "app/command_dispatch.h"

#include "app/command_table.h"
#include "app/commands.h"
#include "kxlink/bridge.h"
#include "shell/command_session.h"
#include "shell/failure_record.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/service_history.h"
#include "shell/window_state.h"
#include "shell/prompts.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "usblink/link_reader.h"
#include "usblink/receive_ring.h"

namespace {

void RunSession(const CommandRow& row) {
  switch (row.session) {
    case SessionKind::kNoLink:
      row.procedure();
      return;
    case SessionKind::kUpdateConsoleLadders:
      StartCommandLink(ReceiveThread);  // it waits for the pipes
      row.procedure();
      DisconnectCommand(Farewell::kSilent);
      return;
    case SessionKind::kDeskUpdate:
      TermPrintf(row.log_header);
      if (ConnectCommand(ReceiveThread, row.log_header)) row.procedure();
      DisconnectCommand(Farewell::kSilent);
      return;
    case SessionKind::kMacDialog:
      if (!TakeMacService()) return;
      if (ConnectCommand(MacReceiveThread, row.log_header)) row.procedure();
      DisconnectCommand(Farewell::kSayDisconnecting);
      ReleaseMacService();
      return;
    case SessionKind::kBridge:
      if (ConnectCommand(ReceiveThread, row.log_header)) {
        row.procedure();
        BridgeEnd();
      }
      DisconnectCommand(Farewell::kSayDisconnecting);
      return;
  }
}

}  // namespace

void ShowInstructions() {
  ClearScreen();
  TermPrintf(PickMessage(kMsgInstructions), kProductName);
}

void RunCommandSession(unsigned id) {
  const CommandRow* row = FindCommand(id);
  if (row != nullptr) RunSession(*row);
}

void RunCommand(unsigned id) {
  const CommandRow* row = FindCommand(id);
  // Exit and numbers of no command cannot fail: the record stays idle.
  BeginCommandRecord(0);
  if (row == nullptr) return;
  if (row->record_name == nullptr) {
    row->procedure();
    return;
  }
  BeginCommandRecord(row->id);
  BeginHistoryEntry(row->menu_name, row->sends);
  RunSession(*row);
  // Every update ends its programming itself; this is the last word.
  EndProgramming();
  // A command that ended on its failure path leaves its traffic log behind.
  KeepFailureRecord();
  // Its line in the service history, flushed before the closing prompt.
  FinishHistoryEntry(g_main_window, false);
  BeginCommandRecord(0);
  // The common ending after every command, whatever its outcome.
  TermPrintf(PickMessage(kMsgPushEnterContinue));
  WaitKey(kKeyEnter, -1);
  ClearTaskbarProgress();
  ShowInstructions();
}
