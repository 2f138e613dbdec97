// What the scripted operator sees of the program's waits: where the program
// stands when it gives the operator a turn, and the message boxes it shows.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

namespace kxp {

// Where the program stands when it gives the operator a turn.
enum class Waiting { kNothing, kMessageLoop, kKeys, kMessageBox, kDialog, kEnded };

// A ShellExecute call: what the program asked the shell to open.
struct ShellExecuteRecord {
  std::string verb;
  std::string file;
  int show = 0;
  std::string parameters;  // "" when none were given
};

struct MessageBoxRecord {
  std::string owner_title;
  std::string text;
  std::string caption;  // empty caption argument: the system default "Error"
  bool caption_null = false;
  UINT type = 0;
  int answer = 0;  // 0 while the box is open
};

// The answers of a box's buttons, in their order, for its MB_ type; and
// the one ENTER gives (MB_DEFBUTTON2 and 3 move it from the first).
std::vector<int> MessageBoxAnswers(UINT type);
int MessageBoxDefaultAnswer(UINT type);

}  // namespace kxp
