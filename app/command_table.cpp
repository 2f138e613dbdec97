#include "app/command_table.h"

#include "app/commands.h"

#define KX_COMMAND_TABLE_ROW(id, menu, record, header, service_only, session, procedure, reset, \
                             sends)                                                             \
  {id, menu, record, header, service_only, SessionKind::session, procedure, reset, sends},

const CommandRow kCommandTable[] = {KX_FILE_MENU_COMMANDS(KX_COMMAND_TABLE_ROW)};
const int kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];

#undef KX_COMMAND_TABLE_ROW

const CommandRow* FindCommand(unsigned id) {
  for (const CommandRow& row : kCommandTable)
    if (row.id == id) return &row;
  return nullptr;
}
