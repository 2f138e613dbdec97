// The MAC address service: Set MAC Address (command 104) and its dialog
// "MacDialog", which shows the address that the desk reports five times a
// second, proposes the next address to assign (mac/mac_store.h) and sends
// the address that the operator confirms, once it is on record.
#pragma once

#include <cstdint>

#include "mac/mac_store.h"
#include "platform/win.h"

// Items of "MacDialog".
constexpr int kIdMacReportedFirst = 201;   // "%02X-%02X-%02X-" of the report
constexpr int kIdMacReportedSecond = 202;  // "%02X%02X%02X" of the report
constexpr int kIdMacFixedHalf = 203;       // kMacFixedHalfText
constexpr int kIdMacNew = 204;             // the six digits to send
// The dialog's timer: one MAC request every 200 ms.
constexpr UINT_PTR kMacTimerId = 1;
constexpr UINT kMacRequestMillis = 200;
// Posted by the receive thread once an address is confirmed: the dialog
// puts up the next proposal.
constexpr UINT kMacShowProposalMessage = WM_APP + 1;
// Posted by the dialog to itself when it opens: the boxes of the station's
// MAC block (used up, few left, a block file that cannot be read).
constexpr UINT kMacBlockNoticeMessage = WM_APP + 2;
// Reports still compared with the proposal after it has been sent.
constexpr uint8_t kMacConfirmReports = 4;
// Held while a program on this PC runs Set MAC Address (in the global name
// space, so that the programs of every user of the PC see it).
constexpr char kMacServiceMutex[] = "Global\\KxsfupdtSetMacAddress";

// Menu command 104, in its session (app/command_dispatch.cpp):
// TakeMacService; connect with MacReceiveThread; MacAddressCommand runs
// "MacDialog" over the open link; disconnect; ReleaseMacService.
// TakeMacService holds the service's mutex and starts the dialog's shared
// state afresh; false, after a box that says so, when another program of
// this PC holds it.
bool TakeMacService();
void MacAddressCommand();
void ReleaseMacService();
// The link thread while the dialog runs (instead of ReceiveThread): the same
// link loop (RunLinkReader), whose chunks it rebuilds into MAC reports that
// update items 201, 202 and 204; it logs nothing it receives.
DWORD WINAPI MacReceiveThread(LPVOID parameter);
// That thread's `take`: the chunk's bytes rebuilt into MAC reports, each
// whole one with a good checksum shown and compared; any other frame is
// dropped, nothing is logged. Always true (the reader goes on).
bool TakeMacChunk(const uint8_t* bytes, uint32_t count, uint32_t discards_at_read);
INT_PTR CALLBACK MacDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The count of reports still to be compared, as the program holds it.
uint8_t PendingMacConfirmations();
void ResetMacState();
