// The next MAC address to assign, kept in two files, and the ledger of every
// address sent (mac/mac_store.h). Reading and reserving run on the dialog's
// thread; the reader of MAC reports only appends confirming lines.
#include "mac/mac_store.h"

#include <cstdio>
#include <cstring>
#include <mutex>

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

// Six hexadecimal digits of either case; -1 when they are not.
int32_t ParseDigits(const char* text) {
  uint32_t value = 0;
  return ParseHexDigits(text, kMacDigits, &value) ? static_cast<int32_t>(value) : -1;
}

// Lower-case digits of a stored text read as upper case (a hand-edited
// file); a seventh character stays as it is.
void UpperCaseDigits(char* text) {
  for (int i = 0; i < kMacDigits && text[i] != 0; ++i)
    if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 'a' + 'A');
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

// The first address from `address` on that was never given.
uint32_t SkipGiven(uint32_t address) {
  for (uint32_t tries = 0; tries < kAddressCount && Given(address); ++tries)
    address = (address + 1) & kAddressMask;
  return address;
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

bool WriteCounter(const char* text) {
  const bool in_windows_folder =
      WritePrivateProfileStringA(kIniSection, kIniKey, text, kIniFile) != FALSE;
  char store[MAX_PATH];
  const bool in_machine_folder =
      MachineFilePath(kStoreName, store, sizeof store) &&
      WritePrivateProfileStringA(kIniSection, kIniKey, text, store) != FALSE;
  return in_windows_folder || in_machine_folder;
}

// Marks the address of every "set" line of the ledger as given.
void ReadLedger() {
  char path[MAX_PATH];
  if (!MachineFilePath(kLedgerName, path, sizeof path)) return;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  static char chunk[kLedgerChunkBytes];
  static char line[kLedgerLineBytes];
  size_t length = 0;
  auto take_line = [&] {
    const int32_t address = LedgerSetAddress(line, length);
    if (address >= 0) SetGiven(static_cast<uint32_t>(address), true);
    length = 0;
  };
  DWORD got = 0;
  std::lock_guard<std::mutex> lock(g_store_lock);
  while (ReadFile(file, chunk, sizeof chunk, &got, NULL) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        take_line();
      } else if (length < kLedgerLineBytes) {
        line[length++] = chunk[i];
      }
    }
  }
  take_line();
  CloseHandle(file);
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
    return ParseDigits(address + fixed_length);
  }
  return -1;
}

void ReadMacSetting() {
  char ini[kMacTextSize];
  GetPrivateProfileStringA(kIniSection, kIniKey, kIniDefault, ini, sizeof ini, kIniFile);
  UpperCaseDigits(ini);
  char store[kMacTextSize] = "";
  char path[MAX_PATH];
  if (MachineFilePath(kStoreName, path, sizeof path))
    GetPrivateProfileStringA(kIniSection, kIniKey, "", store, sizeof store, path);
  ReadLedger();

  std::lock_guard<std::mutex> lock(g_store_lock);
  const int32_t counter = FurtherOn(FurtherOn(g_run_counter, ParseDigits(ini)), ParseDigits(store));
  if (counter < 0) {
    // No counter anywhere that holds six digits: the text as kx.ini has it.
    std::memcpy(g_stored_mac, ini, kMacTextSize);
    g_stored_mac[kMacTextSize - 1] = 0;
    return;
  }
  const char seventh = std::strlen(ini) > static_cast<size_t>(kMacDigits) ? ini[kMacDigits] : 0;
  const uint32_t proposal = SkipGiven(static_cast<uint32_t>(counter));
  SetStoredText(proposal, seventh);
  g_run_counter = static_cast<int32_t>(proposal);
}

bool AdvanceMacSetting() {
  char text[kMacTextSize];
  {
    std::lock_guard<std::mutex> lock(g_store_lock);
    const int32_t current = ParseDigits(g_stored_mac);
    const uint32_t next =
        SkipGiven((static_cast<uint32_t>(current < 0 ? 0 : current) + 1) & kAddressMask);
    SetStoredText(next, g_stored_mac[kMacDigits]);
    g_run_counter = static_cast<int32_t>(next);
    std::memcpy(text, g_stored_mac, kMacTextSize);
  }
  return WriteCounter(text);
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

void StoredMacText(char out[kMacTextSize]) {
  std::lock_guard<std::mutex> lock(g_store_lock);
  std::memcpy(out, g_stored_mac, kMacTextSize);
}

void ResetMacStore() {
  std::lock_guard<std::mutex> lock(g_store_lock);
  std::memcpy(g_stored_mac, kIniDefault, sizeof kIniDefault);
  g_run_counter = -1;
  std::memset(g_given, 0, sizeof g_given);
}
