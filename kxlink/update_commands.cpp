// Update Remote (105) and Update Receiver (106): connect, discover the
// peripherals, and update the one found in normal operation or, through the
// "TECHNICAL SERVICE" path, a peripheral in boot mode. Update Vexpod (109):
// connect and update the Vexpod in boot mode, with no discovery.
#include "kxlink/bridge.h"
#include "kxlink/single_peripheral.h"
#include "kxlink/peripheral_boot_update.h"
#include "kxlink/peripheral_update.h"
#include "kxlink/vexpod_update.h"
#include "payloads/payloads.h"
#include "shell/command_session.h"
#include "shell/main_window.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/receive_ring.h"

namespace {

// Everything in which the Remote's and the Receiver's update differ, so that one routine serves
// both commands.
struct UpdatedPeripheral {
  const char* header;
  const char* connect_prompt;  // bilingual, with the desk's name
  uint8_t type;
  const char* name;
  const uint8_t* image;
  uint32_t size;
  const char* jumper_prompt;  // bilingual
};

// The values follow the field order of UpdatedPeripheral; four of them are plain strings, so two
// swapped ones would still compile.
const UpdatedPeripheral kRemote = {"-----Remote Update-----\n",
                                   kMsgConnectRemote,
                                   kTypeRemote,
                                   "Remote",
                                   kRemoteImage,
                                   kRemoteImageSize,
                                   kMsgRemoteJumpers};
const UpdatedPeripheral kReceiver = {"-----Receiver Update-----\n",
                                     kMsgConnectReceiver,
                                     kTypeReceiver,
                                     "Receiver",
                                     kReceiverImage,
                                     kReceiverImageSize,
                                     kMsgReceiverJumper};

// Both paths send the same image: the first to the discovered address, the second through the boot
// program, which needs no address.
void UpdatePeripheralCommand(const UpdatedPeripheral& peripheral) {
  if (ConnectCommand(ReceiveThread, peripheral.header)) {
    uint8_t address = 0;
    if (FindSinglePeripheral(peripheral.connect_prompt, peripheral.type, &address)) {
      TermPrintf(PickMessage(kMsgUpdateQuestion), peripheral.name);
      // ENTER alone starts the update; the other key, kKeyRight, falls through to the normal close
      // of the bridge and the link.
      if (WaitKey(kKeyEnter, kKeyRight) == kKeyEnter)
        UpdatePeripheral(address, peripheral.image, peripheral.size);
    } else {
      // Reached not only when nothing answered: two peripherals, or a Receiver connected for the
      // Remote's update, lead here as well.
      TermPrintf(PickMessage(kMsgNoKxLinkConnection), peripheral.name);
      TermPrintf(PickMessage(kMsgServiceUpdateQuestion), peripheral.name);
      if (WaitKey(kKeyEnter, kKeyRight) == kKeyEnter) {
        TermPrintf(PickMessage(peripheral.jumper_prompt));
        BootUpdatePeripheral(peripheral.name, peripheral.image, peripheral.size);
      }
    }
    // Ends the bus use on every path, also when the operator declined, and before the link is
    // closed; it is skipped when the connection failed, whereas DisconnectCommand runs in both
    // cases.
    BridgeEnd();
  }
  DisconnectCommand(Farewell::kSayDisconnecting);
}

}  // namespace

void UpdateRemoteCommand() {
  UpdatePeripheralCommand(kRemote);
}

void UpdateReceiverCommand() {
  UpdatePeripheralCommand(kReceiver);
}

// With no discovery there is no address or type to check, so the jumper prompt leads straight to
// the update. UpdateVexpod takes two images, the boot one and the main one.
void UpdateVexpodCommand() {
  if (ConnectCommand(ReceiveThread, "-----Vexpod Update-----\n")) {
    TermPrintf(PickMessage(kMsgVexpodJumper), kProductName);
    UpdateVexpod("Vexpod", kVexpodBoot, kVexpodBootSize, kVexpodImage, kVexpodImageSize);
    BridgeEnd();
  }
  DisconnectCommand(Farewell::kSayDisconnecting);
}
