// What the program's screen asks of the technician, read from its terminal
// text in either language: the tour answers it, and the demo's bench connects
// what a connect prompt names.
#pragma once

#include <string>

// The screen as text: 36 rows of 80 code page 437 bytes, each without its
// trailing blanks, joined with "\n".
std::string TerminalText();

enum class Prompt {
  kNone,         // nothing the demo knows how to answer
  kEnter,        // "[ENTER]" in the last line (also "[ENTER] yes, [->] no")
  kDeskList,     // "Press the number of the desk to use ..." and its answers
  kRemoteId,     // "... (RemoteID number 1-12) on PC keyboard to continue"
  kDriveLetter,  // "Insert USB-Stick & select the drive letter ... [->] no USB-Stick"
  kLiveTest,     // a live test runs: "Push [ENTER] on PC-Keyboard to exit"
};

// The prompt that the last lines of `text` show.
Prompt ReadPrompt(const std::string& text);

// True when the last line that holds text asks for "[ENTER]".
bool LastLineAsksEnter(const std::string& text);

// The key of the first desk of the last desk list in `text` that has not
// been found in use ('1' to '9'); 0 when every listed desk is in use.
char FirstDeskNotInUse(const std::string& text);

// True when `text` is the program's instructions alone ("Process:" or
// "Proceso:" down to their closing line of dashes), as while no command runs.
bool ShowsInstructions(const std::string& text);

// What a technician at the bench connects to the desk's KX-LINK port for the
// prompt in the last lines of `text`.
enum class BenchCall { kNone, kRemote, kReceiver, kVexpodRunning, kVexpodBootMode };
BenchCall ReadBenchCall(const std::string& text);
