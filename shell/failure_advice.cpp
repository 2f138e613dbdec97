/*
 * Turns a failure's printed text into advice for the technician, from one constant table of
 * patterns, causes and next steps. A lookup trims the blanks around the printed text, then tries
 * the patterns from the top and returns the first row that matches, so the order of the table
 * decides between overlapping patterns. The formatter walks the same table and writes it as
 * wrapped text into the caller's buffer, dropping a row that does not fit whole. Nothing here
 * allocates or keeps state between calls, and the rows handed out point into the table itself.
 */
#include "shell/failure_advice.h"

#include <cstdio>
#include <cstring>

namespace {

// The next steps that many rows share.
#define KX_CABLE                                                                             \
  "Check the USB cable and that the desk is switched on. In Device Manager the desk must "   \
  "show without a warning sign; if it has one, close Kxsfupdt, run kxclean and install the " \
  "desk's driver again."
// Tells the technician to keep the power on, while KX_DESK_BOOT and KX_BUS_BOOT ask for switching
// off, so a row's choice between them matters. It ends without a blank: whatever a row adds after
// it must bring its own, as " Check the cable and the power first." does.
#define KX_HALF_WRITTEN                                                                    \
  "The flash is half written: do not switch the device off; run the same update again at " \
  "once."
// The leading blank belongs to the text: the macro is pasted as a literal straight after another
// sentence's full stop, as in KX_DESK_BOOT KX_SUPPORT.
#define KX_SUPPORT " If it fails again, call support and send the failure record."
#define KX_DESK_BOOT                                                                     \
  "Switch the desk off, check that the BOOT jumper is set, switch it on and run Update " \
  "Console again."
// The counterpart of KX_DESK_BOOT for a peripheral on the bus: there the desk's own BOOT jumper is
// set, here the peripheral's.
#define KX_BUS_BOOT                                                                           \
  "Check that the peripheral alone is on the desk's KX-LINK port, with its boot jumpers set " \
  "as the screen asked, and powered; switch it off and on and run the update again."

// Where two patterns can match one text, the narrower must stand first. "Response to the command
// 0x52 different of 0x06" fits both the "0x5*" row and the later "0x* different of 0x*" row, and
// only the order gives it the flash advice. For the same reason "USB stick: *" and "...ERROR *..."
// close their groups; a new particular row goes above them.
constexpr FailureAdvice kRows[] = {
    // ---- the USB link
    {"SetupDiGetClassDevs", "Windows could not list the USB devices.",
     "Restart the PC and try again." KX_SUPPORT},
    {"SetupDiGetDeviceInterfaceDetail",
     "Windows could not read the desk's USB entry: the cable was pulled during the search, or "
     "the driver is damaged.",
     KX_CABLE},
    {"malloc", "The PC ran out of memory.", "Close other programs and try again."},
    {"CreateFile",
     "The desk's USB pipes could not be opened: another program holds the desk, or its driver "
     "is damaged.",
     "Close every other program that talks to the desk, unplug the USB cable and plug it in "
     "again. " KX_CABLE},
    {"* not found", "The desk did not answer under any of its USB identities.", KX_CABLE},
    {"* no conectad@", "The desk did not answer under any of its USB identities.", KX_CABLE},
    {"No * connection to KX-LINK?",
     "No peripheral of that kind answered on the desk's KX-LINK bus, or another one is "
     "connected with it.",
     "Connect the peripheral alone to the desk's KX-LINK port, switch it on and run the command "
     "again; for a peripheral in boot mode answer yes to the TECHNICAL SERVICE update."},
    {"Ningun * conectado a KX-LINK?",
     "No peripheral of that kind answered on the desk's KX-LINK bus, or another one is "
     "connected with it.",
     "Connect the peripheral alone to the desk's KX-LINK port, switch it on and run the command "
     "again; for a peripheral in boot mode answer yes to the TECHNICAL SERVICE update."},
    // ---- application-mode updates (Console, Vinculum by cable, Remote, Receiver)
    {"...ERROR...",
     "The device stopped answering, or refused a frame, during the update: the cable was "
     "pulled, the desk was switched off or reset, or it no longer took data.",
     KX_HALF_WRITTEN " Check the cable and the power first." KX_SUPPORT},
    // ---- the USB stick
    {"Error USB-Stick.  Try again",
     "The reflash file could not be written to the stick (the record's step line says why: "
     "write-protected, full, cut short or no drive).",
     "Use a stick that works in the desk, not write-protected and with 1 MB free, give its "
     "drive letter and leave it in until the screen says to remove it."},
    {"Error en llavero-USB.  Intertarlo de nuevo",
     "The reflash file could not be written to the stick (the record's step line says why: "
     "write-protected, full, cut short or no drive).",
     "Use a stick that works in the desk, not write-protected and with 1 MB free, give its "
     "drive letter and leave it in until the screen says to remove it."},
    {"USB stick: write-protected*", "The stick is write-protected.",
     "Slide the stick's lock off, or use another stick, and run the command again."},
    {"USB stick: full*", "The stick has no room for the reflash file.",
     "Delete files from the stick or use another one, and run the command again."},
    {"USB stick: write cut short*",
     "The write stopped before the whole file was on the stick (the stick was pulled, or it "
     "failed).",
     "Leave the stick in until the screen says to remove it; if it happens again, use another "
     "stick."},
    {"USB stick: no drive*", "There is no stick (no disk) in the drive that was given.",
     "Insert the stick, check its drive letter in Explorer and give that letter."},
    {"USB stick: *", "Windows refused the write to the stick.",
     "Try another stick or another USB port." KX_SUPPORT},
    // ---- the desk's boot program on USB (Update Console with the BOOT jumper)
    {"Response to 0x55 different of 0xe6",
     "The boot program did not take the start: the BOOT jumper is not set, or the desk was not "
     "switched off and on with it.",
     KX_DESK_BOOT},
    {"Response to command 0x2* different of 0x3*",
     "The boot program answered an inquiry with something else (noise on the cable, or a "
     "different processor).",
     KX_DESK_BOOT KX_SUPPORT},
    {"Checksum error", "An answer of the boot program was damaged on the way.",
     KX_DESK_BOOT KX_SUPPORT},
    {"Not devices", "The boot program listed no device to select.", KX_DESK_BOOT KX_SUPPORT},
    {"Not clock modes", "The boot program listed no clock mode to select.",
     KX_DESK_BOOT KX_SUPPORT},
    {"Device selection error", "The boot program refused the device selection.",
     KX_DESK_BOOT KX_SUPPORT},
    {"Clock mode selection error", "The boot program refused the clock mode.",
     KX_DESK_BOOT KX_SUPPORT},
    {"New Bit-rate selection error", "The boot program did not confirm the new bit rate.",
     KX_DESK_BOOT KX_SUPPORT},
    {"Program unit error", "The boot program gave a programming unit the program cannot use.",
     "Do not retry: call support and send the failure record."},
    {"User MAT programming selection error",
     "The boot program refused to start programming the flash.", KX_DESK_BOOT KX_SUPPORT},
    {"Erasing error", "The flash could not be erased.", KX_HALF_WRITTEN KX_SUPPORT},
    {"nBytes programming error", "A row of the flash was refused while it was programmed.",
     KX_HALF_WRITTEN KX_SUPPORT},
    // ---- a peripheral's boot program on the bus (the TECHNICAL SERVICE update)
    {"It has not been received 0x00 after having sent 40 0x00",
     "The peripheral's boot program did not answer: its boot jumpers are not set, it is not "
     "powered, or it is not on the KX-LINK port.",
     KX_BUS_BOOT},
    {"Response Error: 0x* 0x*", "The boot program refused a command with an error code.",
     KX_BUS_BOOT KX_SUPPORT},
    {"Response to the command 0x* number of data received different of SIZE",
     "An inquiry's answer was cut short or too long (noise on the bus).", KX_BUS_BOOT},
    {"Mistake of checksum in the response to the command 0x*",
     "An answer of the boot program was damaged on the bus.", KX_BUS_BOOT},
    {"Response to the command 0x5* different of 0x06*",
     "The flash refused a row or its erase during programming.", KX_HALF_WRITTEN KX_SUPPORT},
    {"Response to the command 0x4* different of 0x*",
     "The boot program refused to start erasing or programming.", KX_BUS_BOOT KX_SUPPORT},
    {"Response to the command 0x* different of 0x*",
     "The boot program answered a command with something else.", KX_BUS_BOOT KX_SUPPORT},
    {"The second 0x06 is not received to the new speed",
     "The boot program did not answer at the new bit rate.", KX_BUS_BOOT},
    // ---- the Vexpod's boot loading and its loader
    {"...ERROR It has not been received 0x00 after having sent 40 0x00...",
     "The Vexpod's boot program did not answer: its boot jumper is not set, or it is not on "
     "the KX-LINK port or not powered.",
     "Set the Vexpod's boot jumper, connect it alone to the desk's KX-LINK port, switch it off "
     "and on and run Update Vexpod again."},
    {"...ERROR Response to 0x55 different of 0xaa...",
     "The Vexpod's boot program did not take the start.",
     "Switch the Vexpod off and on with its boot jumper set and run Update Vexpod again."},
    {"...ERROR BOOT SIZE...", "The Vexpod did not echo the boot record's size.",
     "Switch the Vexpod off and on with its boot jumper set and run Update Vexpod "
     "again." KX_SUPPORT},
    {"...ERROR BOOT DATA...", "The Vexpod echoed a byte of the boot record wrongly.",
     "Switch the Vexpod off and on with its boot jumper set and run Update Vexpod "
     "again." KX_SUPPORT},
    {"...ERROR UPDATATEmKXLcOMIENZO...", "The Vexpod's loader did not begin the update.",
     "Switch the Vexpod off and on with its boot jumper set and run Update Vexpod "
     "again." KX_SUPPORT},
    {"...ERROR UPDATATEmKXLpROGRAMARxBYTES...",
     "The Vexpod's loader stopped acknowledging rows of the firmware.",
     KX_HALF_WRITTEN " Switch the Vexpod off and on with its boot jumper set." KX_SUPPORT},
    {"...ERROR UPDATATEmKXLfIN...", "The Vexpod's loader did not confirm the end.",
     KX_HALF_WRITTEN KX_SUPPORT},
    {"...ERROR *...", "A step of the Vexpod's update failed.", KX_HALF_WRITTEN KX_SUPPORT},
    // ---- at start (a box, then the program ends)
    {"Not the correct Hardware for ZANTIKO",
     "The program's console image does not match this build (a damaged program file).",
     "Install the program again from the department's package." KX_SUPPORT},
    {"Hardware no admite ZANTIKO",
     "The program's console image does not match this build (a damaged program file).",
     "Install the program again from the department's package." KX_SUPPORT},
    {"Packet corrupt", "An embedded image of the program is damaged.",
     "Install the program again from the department's package." KX_SUPPORT},
    {"Paquete corrupto", "An embedded image of the program is damaged.",
     "Install the program again from the department's package." KX_SUPPORT},
    {"File corrupt", "An embedded file of the program is damaged.",
     "Install the program again from the department's package." KX_SUPPORT},
    {"Fichero corrupto", "An embedded file of the program is damaged.",
     "Install the program again from the department's package." KX_SUPPORT},
    {"No high-resolution counter", "This PC offers no high-resolution counter.", "Use another PC."},
    {"No hay contador de microsegundos", "This PC offers no high-resolution counter.",
     "Use another PC."},
};

#undef KX_CABLE
#undef KX_HALF_WRITTEN
#undef KX_SUPPORT
#undef KX_DESK_BOOT
#undef KX_BUS_BOOT

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Matches the rest of a pattern against the characters from `text` up to, not including,
// `text_end`. The end is passed as a pointer because the caller cuts trailing blanks without
// changing the string, so there need not be a NUL there. Each '*' recurses once for every place
// where its run could end; the table's patterns hold two at most, which keeps this cheap.
bool MatchFrom(const char* pattern, const char* text, const char* text_end) {
  while (*pattern != 0) {
    if (*pattern == '*') {
      ++pattern;
      // The bound includes text_end so that a '*' can take everything that is left. With '<' a
      // pattern ending in '*', such as "USB stick: full*", would never match, since its empty
      // remainder succeeds only at the very end.
      for (const char* t = text; t <= text_end; ++t)
        if (MatchFrom(pattern, t, text_end)) return true;
      // The recursive calls have already tried the whole remainder of the pattern at every
      // position, so there is nothing left to compare.
      return false;
    }
    // The end is tested first, so the character at text_end, which may be a trimmed blank, is not
    // compared.
    if (text == text_end || *pattern != *text) return false;
    ++pattern;
    ++text;
  }
  // The pattern must cover the whole text: "Checksum error" does not match "Checksum error 5",
  // because no '*' allows for the tail.
  return text == text_end;
}

}  // namespace

// The rows are constant and last as long as the program, so the caller must not free them. `count`
// is written without a test and must not be null.
const FailureAdvice* FailureAdviceRows(size_t* count) {
  *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

// Only `text` is trimmed, so a pattern with blanks at its ends would need them in the trimmed
// text. "\nErasing error\n" matches "Erasing error", but a line break inside the text stays and
// has to be covered by a '*'.
bool MatchesFailureText(const char* pattern, const char* text) {
  while (IsBlank(*text)) ++text;
  // Measured after the leading blanks are skipped. For an all-blank text `end` equals `text`, and
  // the loop below does not step back past the start.
  const char* end = text + std::strlen(text);
  while (end > text && IsBlank(end[-1])) --end;
  return MatchFrom(pattern, text, end);
}

// The pointer returned leads into kRows and stays valid. An empty or blank text finds no row, as
// every pattern holds some literal characters.
const FailureAdvice* FailureAdviceFor(const char* printed) {
  // Needed here because MatchesFailureText reads its text at once.
  if (printed == nullptr) return nullptr;
  for (const FailureAdvice& row : kRows)
    if (MatchesFailureText(row.text, printed)) return &row;
  return nullptr;
}

namespace {

// The width counts the label or indent too: both labels used below are 9 characters long, which
// leaves 67 for the words.
constexpr size_t kGuideWidth = 76;

// Appends `text` at out[*n] after `label`, its words wrapped at the guide's
// width with the continuation lines under the first word. False when it
// does not fit.
bool PutWrapped(char* out, size_t size, size_t* n, const char* label, const char* text) {
  const size_t indent = std::strlen(label);
  size_t column = 0;
  // Every byte goes through here, so that *n, the column and the closing NUL stay in step. A piece
  // that does not fit is refused whole.
  auto put = [&](const char* bytes, size_t count) {
    // One byte is kept for the NUL: with size 100 and *n at 90, 9 bytes still fit and 10 do not.
    if (*n + count >= size) return false;
    std::memcpy(out + *n, bytes, count);
    *n += count;
    out[*n] = 0;
    column += count;
    return true;
  };
  if (!put(label, indent)) return false;
  const char* word = text;
  // The first word follows the label directly: it needs no blank, since the label brings its own,
  // and it is never wrapped.
  bool first = true;
  while (*word != 0) {
    while (*word == ' ') ++word;
    // Blanks at the end of the text lead here; without this stop a zero-length word would add a
    // trailing blank.
    if (*word == 0) break;
    size_t length = 0;
    while (word[length] != 0 && word[length] != ' ') ++length;
    // The 1 is the blank before the word. At column 70 a word of 5 letters ends at 76 and stays;
    // one of 6 would reach 77 and wraps. A word longer than a whole line is not split and runs
    // over the width.
    if (!first && column + 1 + length > kGuideWidth) {
      if (!put("\n", 1)) return false;
      // After the put, which counted the line break as a column; the indent that follows is
      // counted again from 0.
      column = 0;
      for (size_t i = 0; i < indent; ++i)
        if (!put(" ", 1)) return false;
    } else if (!first && !put(" ", 1)) {
      return false;
    }
    if (!put(word, length)) return false;
    first = false;
    word += length;
  }
  return put("\n", 1);
}

}  // namespace

// Returns the length without the NUL. The cut falls between rows: at the first row that does not
// fit, the table ends, and later, shorter rows are not tried.
size_t FormatFailureAdviceTable(char* out, size_t size) {
  if (size == 0) return 0;
  size_t n = 0;
  // Leaves a valid empty string even if the first row does not fit.
  out[0] = 0;
  for (const FailureAdvice& row : kRows) {
    // The row's starting point, to which a row that fails halfway is rolled back.
    const size_t before = n;
    const int wrote = std::snprintf(out + n, size - n, "\"%s\"\n", row.text);
    // snprintf returns the length it needed, even when it cut the text, so the sum is compared
    // with size before n moves. The comma expression then advances n and yields true; it must come
    // before PutWrapped, which appends at n. The last test keeps room for the blank line and its
    // NUL.
    const bool ok = wrote >= 0 && n + static_cast<size_t>(wrote) < size &&
                    (n += static_cast<size_t>(wrote), true) &&
                    PutWrapped(out, size, &n, "  Cause: ", row.cause) &&
                    PutWrapped(out, size, &n, "  Next:  ", row.next_step) && n + 1 < size;
    if (!ok) {
      n = before;
      // PutWrapped may have written part of the row; the NUL at the old end cuts that off.
      out[n] = 0;
      return n;
    }
    // PutWrapped already ended the last line, so this second break makes the empty line between
    // rows.
    out[n++] = '\n';
    out[n] = 0;
  }
  return n;
}
