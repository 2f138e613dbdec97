// The lines that make a traffic log readable as a failure record on its own:
// the step line a command writes when it ends on its failure path, and the
// record's first line, which names the program and its version. Data only,
// so that kxlog reads them here without linking the program's procedures.
#pragma once

#include "resources/version.h"

// The step line that shows the failure in the traffic log, so that a reader
// of the log (kxlog) sees the command's verdict.
inline constexpr char kFailedStepLogLine[] = "-----Failed-----\n";
// The step line before it that holds what the screen showed ("Failure:
// Erasing error"), so that kxlog can name the next step.
inline constexpr char kFailureStepLogPrefix[] = "Failure: ";

// The step lines that describe a menu command's part of the log: the desk
// it works with ("Desk <instance id>", after the header), and what went to
// the device ("Sent: Console 1A2B3C4D; ...") before a failure record is
// kept.
inline constexpr char kDeskStepLogPrefix[] = "Desk ";
inline constexpr char kSentStepLogPrefix[] = "Sent: ";

// A record's first line: "Kxsfupdt 2.02\r\n". kxlog takes any line that
// begins with the program's name and a blank for it, whatever the version.
#define KX_RECORD_PROGRAM_NAME "Kxsfupdt "
inline constexpr char kRecordProgramName[] = KX_RECORD_PROGRAM_NAME;
inline constexpr char kRecordFirstLine[] = KX_RECORD_PROGRAM_NAME KX_UPDATER_VERSION_TEXT "\r\n";
