// A menu command's session with the desk: the search for it along a ladder
// of USB identities, the header line once the desk is found, the one
// disconnect, and the failure mark.
//
// The dispatch (app/command_dispatch.cpp) runs every command's session
//   ConnectCommand (or StartCommandLink + SearchLadder) ... DisconnectCommand
// on the main thread, by the session kind of the command's row; the link
// thread that ConnectCommand starts (the receive thread or the MAC dialog's
// reader) reads the desk meanwhile. A command ends on its failure path by
// calling FailCommand (an update: FailUpdate), whose mark (not the text it
// prints) makes the traffic log a failure record.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "shell/record_lines.h"

// ---- the USB identities the desk and its boot program answer under
struct UsbIdentity {
  int vendor;
  int product;
};
// The desk in normal use.
constexpr UsbIdentity kDeskIdentity = {0x1D2B, 0x0003};
// The desk's service identity, searched in service mode only.
constexpr UsbIdentity kServiceDeskIdentity = {0x1D2B, 0x0001};
// A desk whose vendor number was never set (Update Console only).
constexpr UsbIdentity kUnsetVendorDeskIdentity = {0xFFFF, 0x0003};
// The desk's processor in boot mode, its boot program on USB.
constexpr UsbIdentity kBootProgramIdentity = {0x045B, 0x0025};

// ---- the ladders
// One step: passes of the search for the identity while the link is closed
// and less than `micros` have passed (SearchFor).
struct LadderStep {
  UsbIdentity identity;
  uint32_t micros;
  bool service_only;  // skipped outside service mode
};
struct ConnectLadder {
  const LadderStep* steps;
  int count;
  // Waited after "Connecting", before the first step (0: none).
  uint32_t settle_micros;
  // True: the ladder ends at the first step that opens the link. False:
  // every step runs, and one that begins with the link open reads the clock
  // once and makes no pass.
  bool ends_when_open;
};
// The menu commands': 1 s, then the desk for 5 s, in service mode its
// service identity for 2 s more.
extern const ConnectLadder kCommandLadder;
// Update Console's: the desk for 5 s, in service mode the service identity
// for 2 s, the desk without its vendor number for 2 s.
extern const ConnectLadder kUpdateConsoleLadder;
// Update Console's second ladder, once the jumper is set: the boot program
// for 5 s.
extern const ConnectLadder kBootProgramLadder;

// ---- connecting
// Starts the command's link thread with `reader`; it waits for the pipes.
void StartCommandLink(LPTHREAD_START_ROUTINE reader);
// "Connecting", the ladder, and "not found" when no step opened the link.
// True when the link is open.
bool SearchLadder(const ConnectLadder& ladder);
// Both, along kCommandLadder; once the desk is found, LogCommandHeader.
bool ConnectCommand(LPTHREAD_START_ROUTINE reader, const char* log_header = nullptr);
// The command's header line (when given) into the traffic log, then the
// "Desk <instance id>" line of the desk that the operator chose in this
// search (when a choice was made), so that a reader of the log finds the
// desk under the command it served. Every header goes to the log here.
void LogCommandHeader(const char* log_header);
// One step of a ladder. The time is tested before every pass, so the first
// pass comes at once, and a step that begins with the link open makes none.
// True when the link is open.
bool SearchFor(int vendor, int product, uint32_t micros);
// One search pass for the USB identity (UsbOpen); a step of it that fails is
// reported as "\n<step>\n" with the failure mark. When several devices
// answer to the identity, the operator chooses one (shell/desk_choice.h);
// a cancelled choice ends the search (SearchCancelled) as "not found".
void SearchPass(int vendor, int product);
// The operator cancelled the choice among several desks in this search.
bool SearchCancelled();
// A new search: not cancelled, no desk chosen (SearchLadder does it).
void ResetSearchState();

// ---- the end of every command, and FatalError's first step
enum class Farewell {
  kSilent,            // Update Console, the Vinculum by cable, FatalError
  kSayDisconnecting,  // the bus commands and Set MAC Address
};
// Stops the link thread (first: a pipe closed under its blocked read may
// hang), then closes the pipes.
void DisconnectCommand(Farewell farewell = Farewell::kSayDisconnecting);

// ---- the failure mark
// The failure exit of every command: prints the diagnostic (a printf format
// and its arguments, as TermPrintf takes them) and marks the command as
// failed, so that its traffic log is kept as a failure record.
void FailCommand(const char* format, ...);
// An update's failure exit: FailCommand, then the end of the programming
// hold (in this order: a close held meanwhile keeps the failure's record).
void FailUpdate(const char* format, ...);
// Writes the failure's step line (kFailedStepLogLine) into the traffic log.
void LogCommandFailed();
