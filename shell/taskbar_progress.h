// The update's progress on the program's taskbar button, for a technician
// who has switched to another window: 0 to 100 % of the bytes the update
// programs and verifies, red on a failure, gone after the closing ENTER.
// The terminal shows what it always showed. When the taskbar cannot be
// reached, nothing is shown and nothing else changes.
#pragma once

#include <cstdint>

// An update starts: `total` bytes will be programmed and verified.
void StartTaskbarProgress(uint64_t total);
// `bytes` more have been programmed or verified. Nothing without a start.
void AddTaskbarProgress(uint64_t bytes);
// The command failed: the bar turns to the error state (when one is shown).
void ShowTaskbarError();
// After the command's closing ENTER: no bar.
void ClearTaskbarProgress();
void ResetTaskbarProgress();
