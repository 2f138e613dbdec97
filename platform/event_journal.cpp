/*
 * Keeps a process-wide list of text entries, one per flush or USB write, which a caller empties,
 * fills through the two append calls and reads back as a copy. One mutex guards the list, so its
 * order is the order in which the appends took the lock.
 */
#include "platform/event_journal.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kxp {

namespace {
std::mutex g_journal_lock;
std::vector<std::string> g_journal;
// Enough of a write to tell its frame; whole firmware rows are not kept.
constexpr size_t kUsbBytesKept = 32;
}  // namespace

void ClearJournal() {
  std::lock_guard<std::mutex> lock(g_journal_lock);
  g_journal.clear();
}

void JournalFlush(const std::string& windows_name) {
  std::lock_guard<std::mutex> lock(g_journal_lock);
  g_journal.push_back("flush " + windows_name);
}

void JournalUsbWrite(const void* bytes, size_t count) {
  std::string entry = "usb";
  const auto* data = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count && i < kUsbBytesKept; ++i) {
    // A space, two hex digits and the terminator fill the four bytes exactly.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", data[i]);
    entry += hex;
  }
  std::lock_guard<std::mutex> lock(g_journal_lock);
  g_journal.push_back(entry);
}

std::vector<std::string> Journal() {
  std::lock_guard<std::mutex> lock(g_journal_lock);
  return g_journal;
}

}  // namespace kxp
