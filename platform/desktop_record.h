// What the desktop around the program records of it, for the scripted
// operator: the taskbar button's progress calls.
#pragma once

#include "platform/winapi.h"

namespace kxp {

// One call on the taskbar object: SetProgressValue (is_state false, with
// completed and total) or SetProgressState (is_state true, with state).
struct TaskbarCall {
  bool is_state = false;
  ULONGLONG completed = 0;
  ULONGLONG total = 0;
  TBPFLAG state = TBPF_NOPROGRESS;
  HWND hwnd = nullptr;
};

}  // namespace kxp
