#include "shell/desk_choice.h"

#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/terminal.h"
#include "usblink/usb_device.h"

namespace {

constexpr int kCancelled = -1;

// The listed desk that the operator chose in this search (usblink keeps its
// instance id until the next pass, and no pass follows a choice).
int g_chosen = kCancelled;

// The digit key of list line `index` (0-based): '1' to '9'.
int DigitKey(int index) {
  return '1' + index;
}

// Waits for the right arrow or the digit of a desk not yet found busy;
// returns the desk's index or kCancelled. A right arrow still held from an
// earlier prompt's "no" must be released first; a busy desk's digit is
// ignored, so the key that found it busy needs no such wait.
int WaitDeskKey(int count, const bool* busy) {
  while (KeyDown(kKeyRight)) AwaitInput();
  for (;;) {
    if (KeyDown(kKeyRight)) return kCancelled;
    for (int i = 0; i < count; ++i)
      if (!busy[i] && KeyDown(DigitKey(i))) return i;
    // Sleeps until a message comes or it is time to look at the keys again,
    // as every key wait does: the list may stay up for minutes.
    if (!PumpMessages()) AwaitInput();
  }
}

}  // namespace

bool ChooseListedDesk() {
  const int count = UsbListedCount();
  TermPrintf(PickMessage(kMsgDesksConnected), count, kProductName);
  for (int i = 0; i < count; ++i) TermPrintf("  %d  %s\n", i + 1, UsbListedInstance(i));
  TermPrintf(PickMessage(kMsgChooseDesk));
  bool busy[kMaxListedDevices] = {};
  int left = count;
  while (left > 0) {
    const int chosen = WaitDeskKey(count, busy);
    if (chosen == kCancelled) return false;
    if (UsbOpenListed(chosen)) {
      g_chosen = chosen;
      return true;
    }
    busy[chosen] = true;
    --left;
    TermPrintf(PickMessage(kMsgDeskInUse), chosen + 1, UsbListedInstance(chosen));
  }
  return false;
}

const char* ChosenDeskInstance() {
  return g_chosen == kCancelled ? "" : UsbListedInstance(g_chosen);
}

void ForgetDeskChoice() {
  g_chosen = kCancelled;
}
