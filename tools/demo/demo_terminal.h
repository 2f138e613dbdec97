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

// The terminal the demo needs: the screen with its frame, the status lines
// below it (a dialog's form, the stick, a failure record).
constexpr int kDemoColumns = 82;
constexpr int kDemoLines = 46;  // 38 for the screen and its frame, 8 below

// True when standard output is a terminal of at least kDemoColumns x
// kDemoLines; otherwise false with what the demo needs in `why`.
bool TerminalBigEnough(std::string* why);

// Puts the terminal back as it was (cooked mode, cursor shown) after a crash,
// a signal or an exception too; safe in a signal handler.
void RestoreTerminal();

// Runs the started program's PC in the terminal until the program ends,
// copies its failure records to `records_folder`, removes the PC's folder and
// ends the demo (the keyboard thread may still sit in read()).
// With `close_while_programming`, another program asks the window to close
// once the first update begins to program.
[[noreturn]] void RunInTerminal(kxp::Pc& pc, std::string& command_line,
                                const std::string& stick_line, const std::string& records_folder,
                                bool close_while_programming = false);

// A menu's line: `title`, then the entries two spaces apart, wrapped before
// an entry (or inside one at a space, when it alone is too long) so that no
// line is longer than `columns`; continuation lines are indented by the
// title's width. Lines are separated by "\n".
std::string MenuLines(const std::string& title, const std::vector<std::string>& entries,
                      size_t columns);
