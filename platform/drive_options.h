// The medium behind a drive letter of the stand-in PC (Pc::MapDrive).
#pragma once

#include <cstdint>

namespace kxp {

// The medium behind a drive letter, for tests of writing to a USB stick. A
// drive letter that is not mapped does not exist.
struct DriveOptions {
  // Every change fails with ERROR_WRITE_PROTECT: creating, writing,
  // truncating or deleting a file, creating or removing a folder.
  bool write_protected = false;
  // Room left for new data in bytes (-1: plenty). A write that does not fit
  // writes what fits and fails with ERROR_DISK_FULL.
  int64_t free_bytes = -1;
  // Each write puts at most this many bytes on the medium and reports
  // success with that count (-1: no limit), as a stick pulled mid-write may.
  int64_t write_limit = -1;
};

}  // namespace kxp
