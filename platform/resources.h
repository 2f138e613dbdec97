// The program's resource script as the stand-in reads it: menus and dialog
// templates, parsed from the same .rc file that windres compiles for Windows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace kxp {

struct RcMenuItem {
  UINT id = 0;
  std::string text;
  bool separator = false;
  bool popup = false;
  std::vector<RcMenuItem> children;
};

struct RcMenu {
  std::string name;
  std::vector<RcMenuItem> items;
};

struct RcDialogItem {
  int id = -1;
  std::string kind;  // the statement: PUSHBUTTON, DEFPUSHBUTTON, LTEXT, GROUPBOX, EDITTEXT, ...
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;  // extra style bits named in the statement
  std::vector<std::string> style_names;
};

struct RcDialog {
  std::string name;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string font_name;
  int font_size = 0;
  std::vector<std::string> style_names;
  std::vector<RcDialogItem> items;
};

// The headers that a script may #include, by the name it gives them.
using ResourceHeaders = std::map<std::string, std::string>;
// Parses a resource script; throws std::runtime_error naming the line on a
// statement it does not understand.
void LoadResourceScript(const std::string& text, const ResourceHeaders& headers = {});
void ClearResources();
// Names are compared without regard to case, as Windows does.
const RcMenu* FindMenuResource(const char* name);
const RcDialog* FindDialogResource(const char* name);
bool HasIconResource(const char* name);

}  // namespace kxp
