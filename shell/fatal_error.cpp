#include "shell/fatal_error.h"

#include "shell/command_session.h"
#include "shell/failure_record.h"
#include "shell/messages.h"
#include "shell/service_history.h"
#include "shell/terminal.h"
#include "shell/window_state.h"

void FatalError(const char* message) {
  DisconnectCommand(Farewell::kSilent);
  LogCommandFailed();
  MarkCommandFailed();
  KeepFailureRecord();
  FinishHistoryEntry(g_main_window, false);
  MessageBoxA(g_main_window, PickMessage(message), "Error", MB_OK);
  ExitProcess(1);
}
