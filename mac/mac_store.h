// The next MAC address to assign and the record of every address sent.
//
// The counter is the stored MAC text: six hexadecimal digits (the last three
// bytes of the next address), perhaps a seventh character kept as found. It
// lives in "kx.ini" in the Windows folder (section "Kxsfupdt", key "Mac"),
// where PCs in the field hold it; and in a file of the same name and form
// in the program's per-machine folder (C:\ProgramData\Kxsfupdt\kx.ini),
// which a standard user can write when Windows refuses the Windows folder.
// Reading takes the furthest of every counter there is: each of those two
// files that holds one (a missing file or key is none), the current user's
// VirtualStore copy of the Windows folder's kx.ini (where Windows put the
// writes of an older program that ran without a manifest; only read), this
// run's counter, and the address after the ledger's newest "set" line
// ("further" going round the circle: 000002 is further than FFFFFF, from
// which the count wrapped). A UTF-8 byte-order mark is passed over. A file
// that holds no readable counter (left empty by a power cut, garbage) is
// renamed beside itself, "kx.ini.unreadable-2026-12-17_06-30-00", and the
// other sources decide; one that cannot be renamed is not written. Each
// write of the counter is flushed to the disk, as is each ledger line.
//
// The ledger beside it (C:\ProgramData\Kxsfupdt\mac_ledger.txt) gets one
// line before every set frame and one when a report confirms the set:
//   2026-03-14 09:30:05 set 00-1F-19-000100 before 00-1F-19-001234
//   2026-03-14 09:30:06 confirmed 00-1F-19-000100
// ("before unknown" when the desk has not reported its address yet; when the
// operator chose the desk among several, the set line ends with
// " desk <instance id>", e.g. " desk USB\VID_1D2B&PID_0003\SIM0002"; further
// words after these are read past). The proposal skips every address the
// ledger holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mac/mac_block.h"

constexpr size_t kMacTextSize = 8;  // up to 7 characters and the NUL
constexpr int kMacDigits = 6;

// Fills the stored MAC text from both files, the ledger and this run.
void ReadMacSetting();
// Adds one to the six digits of the stored MAC text, passing over every
// address sent before, and writes it to both files; true when at least one
// took it. The text stays advanced either way.
bool AdvanceMacSetting();
// The address `digits` (six upper-case hexadecimal digits) is about to go
// to a desk whose address was `before` ("00-1F-19-001234" or "unknown"),
// chosen among several as `desk` (its instance id; "" when it was the only one).
// When it is the proposal, the proposal moves past it and is saved first.
// Then the ledger's line is written and flushed. True when the address may
// be sent: something durable now says that it was given (the advanced
// counter or the ledger's line), or it is `resent`, an address reserved
// before that goes again to the same desk. False: nothing was sent, nothing
// changed.
bool ReserveMacAddress(const char* digits, const char* before, bool resent, const char* desk);
// A report showed that a desk took `digits`: the ledger's confirming line.
void RecordConfirmedMac(const char* digits);

// "2026-03-14 09:30:05" and the NUL.
constexpr size_t kLedgerWhenSize = 20;
// True when a "set" line of the ledger holds `digits`; `when` gets the date
// and time of the last such line.
bool LedgerGivenAt(const char* digits, char when[kLedgerWhenSize]);

// The stored MAC text (NUL-terminated, at most 7 characters; empty when the
// station's block allows no proposal).
void StoredMacText(char out[kMacTextSize]);
void ResetMacStore();

// The station's MAC block: the file kMacBlockName in the per-machine folder
// holds one line, the first and the last address the PC may give, six
// hexadecimal digits each ("100000-17FFFF"; blanks around it, a line end and
// a UTF-8 byte-order mark are passed over; the first not above the last).
// With a block the proposal stays inside it: a counter below it starts at
// its first address, and past its last one nothing is proposed (kUsedUp).
// A file that is there but does not hold such a line (or cannot be read) is
// kMalformed: nothing is proposed and nothing may be sent. No file: kNone,
// the whole range as before.
constexpr char kMacBlockName[] = "mac_block.txt";
enum class MacBlockState { kNone, kBlock, kUsedUp, kMalformed };
struct MacBlock {
  MacBlockState state = MacBlockState::kNone;
  uint32_t first = 0;
  uint32_t last = 0;
  // Addresses from the proposal to the last one, both counted (kBlock).
  uint32_t left = 0;
};
// The block as the last ReadMacSetting or AdvanceMacSetting found it.
MacBlock CurrentMacBlock();

// Reading one line of the ledger: the address of a "set" line, or -1.
int32_t LedgerSetAddress(const char* line, size_t length);
