// The failure records that the program writes on the demo PC, copied out of
// the PC's temporary folder (which the demo removes when it ends) so that a
// technician can read them with kxlog afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"

// Copies every record of the PC's per-machine folder not copied before into
// `folder` (created when needed); returns the new copies' paths.
std::vector<std::string> CopyNewRecords(kxp::Pc& pc, const std::string& folder);

// "Failure record: <path>   read it with: <kxlog> <path>", with the kxlog
// built next to the demo (or plain "kxlog" when there is none).
std::string RecordHint(const std::string& record);
