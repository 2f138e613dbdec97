// The operator's choice among several desks that answer to the identity
// being searched. The terminal lists them,
//   2 ZANTIKO desks are connected:
//     1  USB\VID_1D2B&PID_0003\SIM0001
//     2  USB\VID_1D2B&PID_0003\SIM0002
//   Press the number of the desk to use, or the right arrow to cancel.
// and waits for a digit. Nothing goes to any desk before the choice.
#pragma once

// Lists the desks of the last search pass (usblink's UsbListedCount, two or
// more) and opens the one the operator picks. A desk that does not open
// (another program holds it) is named as in use, and the others are still
// offered. True when a desk was opened; its instance id is then
// ChosenDeskInstance (the session logs it after the command's header). False when
// the operator cancelled with the right arrow or no desk opened.
bool ChooseListedDesk();
// The instance id of the desk chosen in this search; "" when the search
// found one desk only (no choice was made).
const char* ChosenDeskInstance();
// A new search: no choice yet.
void ForgetDeskChoice();
