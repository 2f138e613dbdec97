// The names of the program's own failure records in the per-machine folder:
// "YYYY-MM-DD_HH-MM-SS_<command>.log", the command one of the program's own
// ("update-console", ..., or "start" for a failure outside any command),
// with "-2" to "-9" before ".log" for a second record within one second.
// Any other file in the folder is someone else's.
#pragma once

bool IsOwnRecordName(const char* file_name);
