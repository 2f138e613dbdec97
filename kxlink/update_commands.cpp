// Update Remote (105) and Update Receiver (106): discover the peripherals,
// and update the one found in normal operation or, through the "TECHNICAL
// SERVICE" path, a peripheral in boot mode.
#include "kxlink/update_commands.h"

#include "kxlink/bridge.h"
#include "kxlink/single_peripheral.h"
#include "kxlink/peripheral_boot_update.h"
#include "kxlink/peripheral_update.h"
#include "payloads/payloads.h"
#include "shell/service_history.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"

namespace {

struct UpdatedPeripheral {
  const char* connect_prompt;  // bilingual, with the desk's name
  uint8_t type;
  const char* name;
  const uint8_t* image;
  uint32_t size;
  const char* jumper_prompt;  // bilingual
};

const UpdatedPeripheral kRemote = {kMsgConnectRemote, kTypeRemote,      "Remote",
                                   kRemoteImage,      kRemoteImageSize, kMsgRemoteJumpers};
const UpdatedPeripheral kReceiver = {kMsgConnectReceiver, kTypeReceiver,      "Receiver",
                                     kReceiverImage,      kReceiverImageSize, kMsgReceiverJumper};

void UpdatePeripheralCommand(const UpdatedPeripheral& peripheral) {
  uint8_t address = 0;
  if (FindSinglePeripheral(peripheral.connect_prompt, peripheral.type, &address)) {
    TermPrintf(PickMessage(kMsgUpdateQuestion), peripheral.name);
    if (WaitKey(kKeyEnter, kKeyRight) == kKeyEnter)
      UpdatePeripheral(address, peripheral.image, peripheral.size);
    else
      NoteCommandOutcome(CommandOutcome::kCancelled);
  } else {
    TermPrintf(PickMessage(kMsgNoKxLinkConnection), peripheral.name);
    TermPrintf(PickMessage(kMsgServiceUpdateQuestion), peripheral.name);
    if (WaitKey(kKeyEnter, kKeyRight) == kKeyEnter) {
      TermPrintf(PickMessage(peripheral.jumper_prompt));
      BootUpdatePeripheral(peripheral.name, peripheral.image, peripheral.size);
    }
  }
}

}  // namespace

void UpdateRemoteCommand() {
  UpdatePeripheralCommand(kRemote);
}

void UpdateReceiverCommand() {
  UpdatePeripheralCommand(kReceiver);
}
