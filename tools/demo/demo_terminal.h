// The demo in a text terminal: the program's screen drawn with code page
// 437 characters under the window title, message boxes and dialogs below
// it, and the keys of the terminal handed to the program in real time.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"

// A box's text on one line.
std::string OneLine(std::string text);
// The keys that answer a message box of this MB_ type, as the demo shows
// them ("Y: Yes  N: No  ENTER: No").
std::string BoxKeys(UINT type);
// A dialog with an edit item as a text form: the items of each row of the
// template on one line, the edit in brackets with a cursor.
std::string EditForm(const std::vector<kxp::DialogItemInfo>& items);

// Runs the started program's PC in the terminal until the program ends, then
// ends the demo (the keyboard thread may still sit in read()).
[[noreturn]] void RunInTerminal(kxp::Pc& pc, std::string& command_line,
                                const std::string& stick_line);
