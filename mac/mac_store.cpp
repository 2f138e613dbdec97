// The next MAC address to assign, kept in two files, and the ledger of every
// address sent (mac/mac_store.h). Reading and reserving run on the dialog's
// thread; the reader of MAC reports only appends confirming lines.
#include "mac/mac_store.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "mac/mac_frames.h"
#include "platform/win.h"
#include "shell/date_text.h"
#include "shell/hex_text.h"
#include "shell/machine_folder.h"

namespace {

constexpr char kIniFile[] = "kx.ini";  // a bare name: the Windows folder
constexpr char kIniSection[] = "Kxsfupdt";
constexpr char kIniKey[] = "Mac";
constexpr char kIniDefault[] = "000000";
constexpr char kStoreName[] = "kx.ini";
constexpr char kLedgerName[] = "mac_ledger.txt";
// Where Windows put the kx.ini writes of an older program that ran without
// a manifest under UAC: the user's VirtualStore mirrors the Windows folder.
constexpr char kVirtualStoreIni[] = "\\VirtualStore\\Windows\\kx.ini";
// A file whose counter cannot be read is renamed to "<name>" this and the
// date: "kx.ini.unreadable-2026-12-17_06-30-00".
constexpr char kUnreadableMark[] = ".unreadable-";
constexpr DWORD kIniBytes = 8192;             // a kx.ini is a few lines; the rest is not read
constexpr uint32_t kAddressCount = 1u << 24;  // the last three bytes
constexpr uint32_t kAddressMask = kAddressCount - 1;
constexpr DWORD kLedgerChunkBytes = 4096;
constexpr size_t kLedgerLineBytes = 128;  // longer lines are read in part
constexpr DWORD kBadPosition = 0xFFFFFFFFu;

// Guards the stored text, the run's counter and the map of given addresses.
std::mutex g_store_lock;
char g_stored_mac[kMacTextSize] = "000000";
// The counter as this run holds it, whatever could be saved; -1 before the
// first reading.
int32_t g_run_counter = -1;
// One bit per address: in the ledger, or sent in this run.
uint8_t g_given[kAddressCount / 8];
// One append to the ledger at a time.
std::mutex g_ledger_lock;
// The counter after the ledger's newest "set" line; -1 when it has none.
int32_t g_ledger_next = -1;
// A file whose value could not be read and could not be kept aside is not
// written in this run (cleared when a reading finds it readable again).
bool g_ini_held = false;
bool g_store_held = false;
// The station's block as last read; the state turns to kUsedUp when the
// proposal passes its last address.
MacBlock g_block;
constexpr DWORD kBlockFileBytes = 256;  // one short line; more is no block

// Six hexadecimal digits of either case; -1 when they are not.
int32_t ParseDigits(const char* text) {
  uint32_t value = 0;
  return ParseHexDigits(text, kMacDigits, &value) ? static_cast<int32_t>(value) : -1;
}

bool Given(uint32_t address) {
  return (g_given[address >> 3] >> (address & 7)) & 1;
}
void SetGiven(uint32_t address, bool given) {
  const uint8_t bit = static_cast<uint8_t>(1u << (address & 7));
  if (given)
    g_given[address >> 3] = static_cast<uint8_t>(g_given[address >> 3] | bit);
  else
    g_given[address >> 3] = static_cast<uint8_t>(g_given[address >> 3] & ~bit);
}

// Of two counters, the one further on. The count wraps from FFFFFF to
// 000000, so "further" is within half the circle: a kx.ini that Windows no
// longer lets the program write may still say FFFFFF while the store has
// gone on to 000002.
int32_t FurtherOn(int32_t a, int32_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  const uint32_t ahead = (static_cast<uint32_t>(b) - static_cast<uint32_t>(a)) & kAddressMask;
  return ahead != 0 && ahead < kAddressCount / 2 ? b : a;
}

// What one kx.ini says of the counter.
enum class CounterFile { kNone, kValue, kUnreadable };
struct FileCounter {
  CounterFile state = CounterFile::kNone;
  int32_t value = -1;
  char seventh = 0;  // the value's seventh character, kept as found
};

bool SameWord(const char* a, size_t length, const char* b) {
  if (std::strlen(b) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Cuts blanks (and a pair of quotes, as the profile functions do) off both
// ends of [*begin, *end).
void Trim(const char** begin, const char** end, bool quotes) {
  while (*begin < *end && (**begin == ' ' || **begin == '\t')) ++*begin;
  while (*end > *begin && ((*end)[-1] == ' ' || (*end)[-1] == '\t' || (*end)[-1] == '\r')) --*end;
  if (quotes && *end - *begin >= 2 && **begin == '"' && (*end)[-1] == '"') {
    ++*begin;
    --*end;
  }
}

// Reads the counter of one kx.ini by itself, so that a UTF-8 byte-order
// mark (an editor's) is no part of the first section's name. Every "Mac"
// of every "[Kxsfupdt]" section counts, the furthest wins: a profile
// function that did not see the first section through the mark adds a
// second one. A file that exists but says nothing readable is unreadable;
// for the Windows folder's kx.ini, which other programs may share, a file
// without the key is merely no counter.
FileCounter ReadCounterFile(const char* path, bool key_may_be_missing) {
  FileCounter result;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return result;  // missing (or locked): no counter
  static char text[kIniBytes + 1];
  DWORD length = 0;
  const bool read = ReadFile(file, text, kIniBytes, &length, NULL) != FALSE;
  CloseHandle(file);
  if (!read) return result;
  text[length] = 0;
  const char* at = text;
  const char* const end = text + length;
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at += 3;
  bool in_section = false;
  bool key_seen = false;
  while (at < end) {
    const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (line_end == nullptr) line_end = end;
    const char* begin = at;
    const char* stop = line_end;
    at = line_end + 1;
    Trim(&begin, &stop, false);
    if (begin < stop && *begin == '[') {
      const char* close = static_cast<const char*>(std::memchr(begin, ']', stop - begin));
      const char* name = begin + 1;
      const char* name_end = close != nullptr ? close : stop;
      Trim(&name, &name_end, false);
      in_section = SameWord(name, name_end - name, kIniSection);
      continue;
    }
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', stop - begin));
    if (!in_section || equals == nullptr) continue;
    const char* key = begin;
    const char* key_end = equals;
    Trim(&key, &key_end, false);
    if (!SameWord(key, key_end - key, kIniKey)) continue;
    key_seen = true;
    const char* value = equals + 1;
    const char* value_end = stop;
    Trim(&value, &value_end, true);
    char digits[kMacDigits + 1] = "";
    if (value_end - value < kMacDigits) continue;
    std::memcpy(digits, value, kMacDigits);
    const int32_t counter = ParseDigits(digits);
    if (counter < 0) continue;
    if (result.state != CounterFile::kValue || FurtherOn(result.value, counter) != result.value) {
      result.value = counter;
      result.seventh = value_end - value > kMacDigits ? value[kMacDigits] : 0;
    }
    result.state = CounterFile::kValue;
  }
  if (result.state == CounterFile::kNone && (key_seen || !key_may_be_missing))
    result.state = CounterFile::kUnreadable;
  return result;
}

// Renames an unreadable file beside itself under a dated name, so that the
// value stays for a person to look at and a new one can be written. False
// when it could not be renamed: the file is then not written at all.
bool KeepAside(const char* path) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  FormatDateTime(stamp, sizeof stamp, now, '_', '-');
  char aside[MAX_PATH];
  const int length = std::snprintf(aside, sizeof aside, "%s%s%s", path, kUnreadableMark, stamp);
  if (length < 0 || static_cast<size_t>(length) >= sizeof aside) return false;
  return MoveFileExA(path, aside, MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The Windows folder's kx.ini as the profile functions name it, and the
// user's VirtualStore copy of it; false when that folder is unknown.
bool WindowsIniPath(char* path, size_t size) {
  const DWORD length = GetWindowsDirectoryA(path, static_cast<UINT>(size));
  if (length == 0 || length + sizeof "\\kx.ini" > size) return false;
  std::snprintf(path + length, size - length, "\\%s", kIniFile);
  return true;
}
bool VirtualStoreIniPath(char* path, size_t size) {
  char local[MAX_PATH];
  if (SHGetFolderPathA(NULL, CSIDL_LOCAL_APPDATA, NULL, 0, local) != S_OK) return false;
  const int length = std::snprintf(path, size, "%s%s", local, kVirtualStoreIni);
  return length > 0 && static_cast<size_t>(length) < size;
}

// Reads one file that the program writes (the Windows folder's kx.ini or the
// store); an unreadable one is kept aside, or else held back from writing.
FileCounter ReadWrittenCounter(const char* path, bool key_may_be_missing, bool* held) {
  FileCounter counter = ReadCounterFile(path, key_may_be_missing);
  *held = counter.state == CounterFile::kUnreadable && !KeepAside(path);
  return counter;
}

// The first address from `address` on that was never given.
uint32_t SkipGiven(uint32_t address) {
  for (uint32_t tries = 0; tries < kAddressCount && Given(address); ++tries)
    address = (address + 1) & kAddressMask;
  return address;
}

// The first address that was never given from `address` on up to `last`;
// -1 when there is none.
int32_t SkipGivenUpTo(uint32_t address, uint32_t last) {
  for (; address <= last; ++address)
    if (!Given(address)) return static_cast<int32_t>(address);
  return -1;
}

// Reads the block file; kNone when it is missing or the folder is unknown.
MacBlock ReadBlockFile() {
  MacBlock block;
  char path[MAX_PATH];
  if (!MachineFilePath(kMacBlockName, path, sizeof path)) return block;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A block that is there but cannot be read must not turn into no block.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      block.state = MacBlockState::kMalformed;
    return block;
  }
  char text[kBlockFileBytes + 1];
  DWORD length = 0;
  const bool read = ReadFile(file, text, sizeof text, &length, NULL) != FALSE;
  CloseHandle(file);
  block.state = MacBlockState::kMalformed;
  if (!read || length > kBlockFileBytes) return block;
  if (ParseMacBlock(text, length, &block.first, &block.last)) block.state = MacBlockState::kBlock;
  return block;
}

// The proposal from `counter` on, inside the block when there is one; -1
// when the block allows none (and the state says why).
int32_t ProposalFrom(uint32_t counter) {
  if (g_block.state == MacBlockState::kMalformed) return -1;
  if (g_block.state == MacBlockState::kNone) return static_cast<int32_t>(SkipGiven(counter));
  const uint32_t start = counter < g_block.first ? g_block.first : counter;
  const int32_t proposal = start > g_block.last ? -1 : SkipGivenUpTo(start, g_block.last);
  g_block.state = proposal < 0 ? MacBlockState::kUsedUp : MacBlockState::kBlock;
  g_block.left = proposal < 0 ? 0 : g_block.last - static_cast<uint32_t>(proposal) + 1;
  return proposal;
}

// The six digits of `address`, then `seventh` (0: none).
void SetStoredText(uint32_t address, char seventh) {
  for (int i = kMacDigits - 1; i >= 0; --i) {
    g_stored_mac[i] = UpperHexDigit(address);
    address >>= 4;
  }
  g_stored_mac[kMacDigits] = seventh;
  g_stored_mac[kMacDigits + 1] = 0;
}

// Makes what the profile functions wrote reach the disk: Windows keeps one
// cache per file, so a flush through a handle of our own covers it.
bool FlushFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != FALSE;
  return CloseHandle(file) && flushed;
}

// Writes the counter to both files, each only when it is not held back, and
// flushes it; true when at least one has it on the disk.
bool WriteCounter(const char* text, bool ini_held, bool store_held) {
  char ini[MAX_PATH];
  const bool in_windows_folder =
      !ini_held && WritePrivateProfileStringA(kIniSection, kIniKey, text, kIniFile) != FALSE &&
      WindowsIniPath(ini, sizeof ini) && FlushFile(ini);
  char store[MAX_PATH];
  const bool in_machine_folder =
      !store_held && MachineFilePath(kStoreName, store, sizeof store) &&
      WritePrivateProfileStringA(kIniSection, kIniKey, text, store) != FALSE && FlushFile(store);
  return in_windows_folder || in_machine_folder;
}

// Hands each line of the ledger to `take` (without its line end; longer
// lines in part). False when the ledger could not be opened.
template <typename Take>
bool ScanLedger(Take take) {
  char path[MAX_PATH];
  if (!MachineFilePath(kLedgerName, path, sizeof path)) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  static char chunk[kLedgerChunkBytes];
  char line[kLedgerLineBytes];
  size_t length = 0;
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, NULL) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        take(line, length);
        length = 0;
      } else if (length < kLedgerLineBytes) {
        line[length++] = chunk[i];
      }
    }
  }
  take(line, length);
  CloseHandle(file);
  return true;
}

// Marks the address of every "set" line of the ledger as given, and notes
// the counter after the newest (the last line written). With a block only
// the lines inside it count for the counter: an address typed outside it
// must not use the block up.
void ReadLedger(const MacBlock& block) {
  std::lock_guard<std::mutex> lock(g_store_lock);
  int32_t newest = -1;
  const bool bounded = block.state == MacBlockState::kBlock;
  ScanLedger([&](const char* line, size_t length) {
    const int32_t address = LedgerSetAddress(line, length);
    if (address < 0) return;
    SetGiven(static_cast<uint32_t>(address), true);
    const uint32_t at = static_cast<uint32_t>(address);
    if (!bounded || (at >= block.first && at <= block.last)) newest = address;
  });
  g_ledger_next = newest < 0 ? -1 : static_cast<int32_t>((newest + 1) & kAddressMask);
}

// Appends one line and flushes it to the disk; false when any step failed.
bool AppendLedgerLine(const char* line) {
  char path[MAX_PATH];
  if (!MachineFilePath(kLedgerName, path, sizeof path)) return false;
  std::lock_guard<std::mutex> lock(g_ledger_lock);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok =
      !(SetFilePointer(file, 0, NULL, FILE_END) == kBadPosition && GetLastError() != NO_ERROR);
  const DWORD length = static_cast<DWORD>(std::strlen(line));
  DWORD written = 0;
  ok = ok && WriteFile(file, line, length, &written, NULL) && written == length;
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  return ok;
}

// "2026-03-14 09:30:05 " of now.
void TimeStamp(char* out, size_t size) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FormatDateTime(out, size, now, ' ', ':');
  const size_t length = std::strlen(out);
  std::snprintf(out + length, size - length, " ");
}

}  // namespace

int32_t LedgerSetAddress(const char* line, size_t length) {
  static const char kSet[] = " set ";
  const size_t set_length = sizeof kSet - 1;
  const size_t fixed_length = sizeof kMacFixedHalfText - 1;
  for (size_t at = 0; at + set_length + fixed_length + kMacDigits <= length; ++at) {
    if (std::memcmp(line + at, kSet, set_length) != 0) continue;
    const char* address = line + at + set_length;
    for (size_t i = 0; i < fixed_length; ++i) {
      const char want = kMacFixedHalfText[i];
      const char got = address[i] >= 'a' && address[i] <= 'f'
                           ? static_cast<char>(address[i] - 'a' + 'A')
                           : address[i];
      if (got != want) return -1;
    }
    // The address ends with the line or a blank; more words may follow.
    const size_t after = at + set_length + fixed_length + kMacDigits;
    if (after < length && line[after] != ' ' && line[after] != '\r' && line[after] != '\t')
      return -1;
    return ParseDigits(address + fixed_length);
  }
  return -1;
}

MacBlock CurrentMacBlock() {
  std::lock_guard<std::mutex> lock(g_store_lock);
  return g_block;
}

void ReadMacSetting() {
  const MacBlock block = ReadBlockFile();
  char path[MAX_PATH];
  FileCounter ini;
  bool ini_held = false;
  if (WindowsIniPath(path, sizeof path)) ini = ReadWrittenCounter(path, true, &ini_held);
  FileCounter store;
  bool store_held = false;
  if (MachineFilePath(kStoreName, path, sizeof path))
    store = ReadWrittenCounter(path, false, &store_held);
  // Read only: Windows alone writes there, for programs it virtualizes.
  FileCounter virtual_store;
  if (VirtualStoreIniPath(path, sizeof path)) virtual_store = ReadCounterFile(path, true);
  ReadLedger(block);

  std::lock_guard<std::mutex> lock(g_store_lock);
  g_ini_held = ini_held;
  g_store_held = store_held;
  g_block = block;
  int32_t counter = FurtherOn(g_run_counter, g_ledger_next);
  for (const FileCounter* file : {&ini, &store, &virtual_store})
    if (file->state == CounterFile::kValue) counter = FurtherOn(counter, file->value);
  const char seventh = ini.state == CounterFile::kValue     ? ini.seventh
                       : store.state == CounterFile::kValue ? store.seventh
                                                            : 0;
  // No counter anywhere: the first address.
  const int32_t proposal = ProposalFrom(static_cast<uint32_t>(counter < 0 ? 0 : counter));
  if (proposal < 0) {
    g_stored_mac[0] = 0;  // nothing to propose
    g_run_counter = counter;
    return;
  }
  SetStoredText(static_cast<uint32_t>(proposal), seventh);
  g_run_counter = proposal;
}

bool AdvanceMacSetting() {
  char text[kMacTextSize];
  bool ini_held;
  bool store_held;
  {
    std::lock_guard<std::mutex> lock(g_store_lock);
    const int32_t current = ParseDigits(g_stored_mac);
    const uint32_t after = (static_cast<uint32_t>(current < 0 ? 0 : current) + 1) & kAddressMask;
    const int32_t next = ProposalFrom(after);
    if (next < 0) {
      // The block is used up: the counter still moves past the address
      // given, and nothing more is proposed.
      SetStoredText(after, g_stored_mac[kMacDigits]);
      g_run_counter = static_cast<int32_t>(after);
      std::memcpy(text, g_stored_mac, kMacTextSize);
      g_stored_mac[0] = 0;
    } else {
      SetStoredText(static_cast<uint32_t>(next), g_stored_mac[kMacDigits]);
      g_run_counter = next;
      std::memcpy(text, g_stored_mac, kMacTextSize);
    }
    ini_held = g_ini_held;
    store_held = g_store_held;
  }
  return WriteCounter(text, ini_held, store_held);
}

bool ReserveMacAddress(const char* digits, const char* before, bool resent, const char* desk) {
  const int32_t address = ParseDigits(digits);
  if (address < 0) return false;
  char saved_text[kMacTextSize];
  int32_t saved_counter;
  bool proposal;
  {
    std::lock_guard<std::mutex> lock(g_store_lock);
    std::memcpy(saved_text, g_stored_mac, kMacTextSize);
    saved_counter = g_run_counter;
    proposal = std::strncmp(digits, g_stored_mac, kMacDigits) == 0;
    SetGiven(static_cast<uint32_t>(address), true);
  }
  // The counter first: once it has moved past the address, no later
  // proposal can offer it again, even if the ledger cannot be written.
  const bool counter_saved = proposal && AdvanceMacSetting();
  // Room for the desk's instance id behind the address.
  char line[kLedgerLineBytes + 256];
  TimeStamp(line, sizeof line);
  const size_t stamp = std::strlen(line);
  std::snprintf(line + stamp, sizeof line - stamp, "set %s%.6s before %s%s%.200s\r\n",
                kMacFixedHalfText, digits, before, desk[0] != '\0' ? " desk " : "", desk);
  const bool ledger_written = AppendLedgerLine(line);
  if (counter_saved || ledger_written || resent) return true;
  std::lock_guard<std::mutex> lock(g_store_lock);
  std::memcpy(g_stored_mac, saved_text, kMacTextSize);
  g_run_counter = saved_counter;
  SetGiven(static_cast<uint32_t>(address), false);
  return false;
}

void RecordConfirmedMac(const char* digits) {
  char line[kLedgerLineBytes];
  TimeStamp(line, sizeof line);
  const size_t stamp = std::strlen(line);
  std::snprintf(line + stamp, sizeof line - stamp, "confirmed %s%.6s\r\n", kMacFixedHalfText,
                digits);
  AppendLedgerLine(line);
}

bool LedgerGivenAt(const char* digits, char when[kLedgerWhenSize]) {
  const int32_t wanted = ParseDigits(digits);
  if (wanted < 0) return false;
  bool found = false;
  ScanLedger([&](const char* line, size_t length) {
    if (LedgerSetAddress(line, length) != wanted) return;
    found = true;
    // The line's date and time, as far as they are there.
    size_t stamp = 0;
    while (stamp < length && stamp < kLedgerWhenSize - 1 && line[stamp] != '\r') ++stamp;
    std::memcpy(when, line, stamp);
    when[stamp] = 0;
  });
  return found;
}

void StoredMacText(char out[kMacTextSize]) {
  std::lock_guard<std::mutex> lock(g_store_lock);
  std::memcpy(out, g_stored_mac, kMacTextSize);
}

void ResetMacStore() {
  std::lock_guard<std::mutex> lock(g_store_lock);
  std::memcpy(g_stored_mac, kIniDefault, sizeof kIniDefault);
  g_run_counter = -1;
  g_ledger_next = -1;
  g_ini_held = false;
  g_store_held = false;
  g_block = MacBlock();
  std::memset(g_given, 0, sizeof g_given);
}
