// Update Console: compose the flash contents, look for the desk under its
// identities, and update it in application mode or through its boot program.
#include "console/update_console.h"

#include "app/command_names.h"
#include "console/boot_update.h"
#include "console/console_app_update.h"
#include "console/language_packs.h"
#include "payloads/payloads.h"
#include "shell/command_session.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"

void UpdateConsoleCommand() {
  PrepareWorkBuffer();
  TermPrintf(kUserUpdateHeader);
  if (SearchLadder(kUpdateConsoleLadder)) {
    ConsoleAppUpdate(kProductName, g_work_buffer, kWorkBufferSize);
  } else {
    TermPrintf(PickMessage(kMsgPutBootJumper));
    WaitKey(kKeyEnter, -1);
    TermPrintf(kBootUpdateHeader);
    if (SearchLadder(kBootProgramLadder))
      BootUpdateConsole(kProductName, g_work_buffer, kWorkBufferSize);
  }
}
