// The names of the program's own failure records in the per-machine folder:
// "YYYY-MM-DD_hh-mm-ss_<command>.log", with "-2" to "-9" before ".log" for a
// second record in the same second. Only files named so are the program's
// records; everything else in the folder (a copy made in Explorer, notes,
// kx.ini, the ledger) belongs to someone else and is left alone. kxlog reads
// the same names.
#pragma once

// The command part of a record's name for a menu number ("update-console"),
// "start" outside any command.
const char* CommandRecordName(unsigned command);
// True exactly for a name the program gives its records: a real date and
// time, a command of its own list, in lower case as written.
bool IsOwnRecordName(const char* file_name);
// The command part of such a name ("update-console" of
// "2026-12-16_14-03-22_update-console-2.log"); nullptr for any other name.
const char* OwnRecordCommand(const char* file_name);
