// The failure records that the program writes on the demo PC, copied out of
// the PC's temporary folder (which the demo removes when it ends) so that a
// technician can read them with kxlog afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"

// Copies every record of the PC's per-machine folder not copied before into
// `folder` (created when needed); returns the new copies' paths. A copy never
// replaces a file already there: a record of an earlier run that had the
// same name keeps it, and the new copy gets "-2" (or "-3" ...) before ".log".
std::vector<std::string> CopyNewRecords(kxp::Pc& pc, const std::string& folder);

// "Failure record: <path>" and the kxlog command that summarises it, with
// the kxlog built next to the demo by its absolute path (plain "kxlog" when
// there is none), the command wrapped at spaces into lines of at most
// `columns` characters, each but the last ending in " \" so that the lines
// can be pasted into a shell as they are. Lines are separated by "\n".
std::string RecordHint(const std::string& record, size_t columns = 80);
