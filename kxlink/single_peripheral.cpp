#include "kxlink/single_peripheral.h"

#include "kxlink/bridge.h"
#include "shell/service_history.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"

bool FindSinglePeripheral(const char* connect_prompt, uint8_t type, uint8_t* address) {
  TermPrintf(PickMessage(connect_prompt), kProductName);
  TermPrintf(PickMessage(kMsgPushEnterContinue));
  WaitKey(kKeyEnter, -1);
  BridgeSetBaud(kBusRate);
  DiscoverPeripherals();
  if (g_peripherals.count != 1 || g_peripherals.records[0].type != type) {
    NoteCommandOutcome(CommandOutcome::kNotFound);
    return false;
  }
  *address = g_peripherals.records[0].address;
  return true;
}
