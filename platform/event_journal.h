// The stand-in's journal of the calls whose order a test may need to check:
// each flush of a file to the disk ("flush C:\ProgramData\Kxsfupdt\kx.ini")
// and each write to a USB pipe ("usb 80 01 00 1f 19 00 01 00 9a", the first
// 32 bytes). Kept per PC, in the order the calls returned.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kxp {

void ClearJournal();
void JournalFlush(const std::string& windows_name);
void JournalUsbWrite(const void* bytes, size_t count);
std::vector<std::string> Journal();

}  // namespace kxp
