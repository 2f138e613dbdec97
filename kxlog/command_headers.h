// The commands' header lines as kxlog knows them: one row for each header
// the program writes into the traffic log (app/command_names.h), with what
// reading that command's traffic needs. A dashed line that is no row still
// begins a section of its own (a tool's header, another version's).
#pragma once

#include <cstddef>
#include <string_view>

#include "app/command_names.h"

struct KxlogCommand {
  const char* header;  // as the program writes it, its "\n" included
  // Update Console's first begin only wakes the desk: silence is its due.
  bool wakes_the_desk = false;
  // The desk's boot program over USB: boot-mode bytes, not console frames.
  bool boot_mode = false;
  // The Vexpod's boot program on the bus: AA to its start, then every byte
  // echoed.
  bool vexpod_echo = false;
};

inline constexpr KxlogCommand kKxlogCommands[] = {
    {.header = kUserUpdateHeader, .wakes_the_desk = true},
    {.header = kBootUpdateHeader, .boot_mode = true},
    {.header = kVinculumUpdateHeader},
    {.header = kRemoteUpdateHeader},
    {.header = kReceiverUpdateHeader},
    {.header = kVexpodUpdateHeader, .vexpod_echo = true},
    {.header = kRemoteTestHeader},
    {.header = kReceiverTestHeader},
    {.header = kVexpodTestHeader},
};

// The File menu's rows as kxlog needs them, their texts only: the menu
// text, the failure records' name and the header line (either may be
// nullptr).
struct KxlogMenuRow {
  const char* menu_text;
  const char* record;
  const char* header;
};
#define KX_KXLOG_MENU_ROW(id, menu, record, header, service_only, session, procedure, reset, \
                          sends)                                                             \
  {menu, record, header},
inline constexpr KxlogMenuRow kKxlogMenuRows[] = {KX_FILE_MENU_COMMANDS(KX_KXLOG_MENU_ROW)};
#undef KX_KXLOG_MENU_ROW

// A line the program writes, as the log's reader sees it: without its "\n".
constexpr std::string_view LineText(const char* written) {
  std::string_view text(written);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// The row whose header is `line` (read without its line end); nullptr when
// none is.
const KxlogCommand* FindKxlogCommand(std::string_view line);
