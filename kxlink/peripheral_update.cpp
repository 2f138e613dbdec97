// The peripheral's firmware answers each update packet once its work is
// done, within the windows below.
#include "kxlink/peripheral_update.h"

#include "kxlink/update_sequence.h"
#include "kxlink/bridge.h"
#include "shell/command_session.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"

void UpdatePeripheral(uint8_t address, const uint8_t* image, uint32_t size) {
  const UpdateTarget peripheral = {
      .address = address,
      .row = 128,
      .erase_blocks = 16,
      .skipped_block = 1,  // bytes 4096 to 8191: neither erased nor programmed
      .begin_window_micros = 20000,
      .erase_window_micros = 6505000,
      .row_window_micros = 15000,
      .end_window_micros = 20000,
  };
  StartTaskbarProgress(SequenceRowBytes(peripheral, image, size));
  const UpdateStep step = RunUpdateSequence(peripheral, image, size);
  // A row that the bridge cannot carry is no answer of the peripheral: the
  // image cannot go out at all, and the program ends.
  if (step == kUpdateRowTooLong) FatalError(kMsgPacketCorrupt);
  const bool done = step == kUpdateDone;
  if (!done) {
    FailUpdate("\n...ERROR...\n");
    return;
  }
  EndProgramming();
  TermPrintf("\n...OK...\n\n");
}
