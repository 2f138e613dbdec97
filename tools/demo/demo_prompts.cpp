/*
 * Works out from the screen's text what the program is waiting for and which device it wants
 * connected. TerminalText takes the text from the screen buffer; the other functions search such a
 * text and keep no state, so each call judges one snapshot. Phrases are tried in both languages,
 * so callers need not know which one is running.
 */
#include "demo_prompts.h"

#include <vector>

#include "shell/terminal.h"

namespace {

// Both languages of each text the demo looks for, as the screen shows them
// in code page 437.
struct Words {
  const char* english;
  const char* spanish;
};

// \xA3 is the accented u of code page 437; in UTF-8 the phrase would not match the screen's bytes.
// The escape ends at 'm' because that is no hex digit.
constexpr Words kChooseDesk = {"Press the number of the desk to use",
                               "Pulse el n\xA3mero de la mesa que desea usar"};
constexpr Words kDeskInUse = {"in use by another program?", "en uso por otro programa?"};
constexpr Words kDesksConnected = {"desks are connected:", "conectadas:"};
constexpr Words kRemoteId = {"(RemoteID number 1-12)", "(numero RemoteID 1-12)"};
constexpr Words kNoStick = {"[->] no USB-Stick", "[->] no llavero-USB"};
constexpr Words kLiveTestExit = {"PC-Keyboard to exit", "teclado PC para terminar"};
constexpr Words kConnectRemote = {"Connect Remote to KX-LINK", "Conectar Remote al puerto KX-LINK"};
constexpr Words kConnectReceiver = {"Connect Receiver to KX-LINK",
                                    "Conectar Receiver al puerto KX-LINK"};
constexpr Words kConnectVexpod = {"Connect Vexpod to KX-LINK", "Conectar Vexpod al puerto KX-LINK"};
constexpr Words kVexpodJumper = {"Disconnect Vexpod of KX-LINK, put jumper",
                                 "Desconectar Vexpod de KX-LINK, poner jumper"};

// A phrase must stand within one row, since the rows are joined with line breaks.
bool Has(const std::string& text, const Words& words) {
  return text.find(words.english) != std::string::npos ||
         text.find(words.spanish) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  // Drops the blank rows below the last text, so "last line" means the last one written. Blank
  // rows further up stay and count: the last two lines of "a", "", "b", "" are "" and "b".
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
    lines.pop_back();
  return lines;
}

// The last `n` lines that hold text, joined with "\n".
std::string LastLines(const std::string& text, size_t n) {
  const std::vector<std::string> lines = Lines(text);
  std::string out;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

}  // namespace

std::string TerminalText() {
  std::string out;
  for (int r = 0; r < kTermRows; ++r) {
    std::string row(reinterpret_cast<const char*>(g_screen) + kTermColumns * r, kTermColumns);
    // Unwritten cells hold zero; they must become blanks before the trim below can remove them.
    for (char& c : row)
      if (c == 0) c = ' ';
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  return out;
}

Prompt ReadPrompt(const std::string& text) {
  const std::string last = LastLines(text, 1);
  if (Has(last, kChooseDesk) || Has(last, kDeskInUse)) return Prompt::kDeskList;
  if (Has(last, kNoStick)) return Prompt::kDriveLetter;
  // The RemoteID prompt takes two lines.
  if (Has(LastLines(text, 2), kRemoteId)) return Prompt::kRemoteId;
  // Searched on the whole screen and ahead of [ENTER], so a live test is reported even when the
  // last line asks for ENTER.
  if (Has(text, kLiveTestExit)) return Prompt::kLiveTest;
  if (LastLineAsksEnter(text)) return Prompt::kEnter;
  return Prompt::kNone;
}

bool LastLineAsksEnter(const std::string& text) {
  return LastLines(text, 1).find("[ENTER]") != std::string::npos;
}

char FirstDeskNotInUse(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  size_t list = lines.size();
  // The last heading wins, as an older list may still be on the screen. Without a heading, the row
  // loop does not run and the result is 0.
  for (size_t i = 0; i < lines.size(); ++i)
    if (Has(lines[i], kDesksConnected)) list = i;
  std::vector<bool> in_use(10, false);
  int count = 0;
  for (size_t i = list + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // "  N  <instance>" lists a desk; "  N  <instance>  in use by another
    // program?" says that picking it found it held.
    if (line.size() < 4 || line.compare(0, 2, "  ") != 0 || line[2] < '1' || line[2] > '9' ||
        line[3] != ' ')
      continue;
    const int n = line[2] - '0';
    // Rows 1, 2 and then "1 ... in use" give count 2 with desk 1 marked, so the answer is '2'. If
    // every listed desk is held, the result is 0.
    if (Has(line, kDeskInUse))
      in_use[n] = true;
    else if (n > count)
      count = n;
  }
  for (int n = 1; n <= count; ++n)
    if (!in_use[n]) return static_cast<char>('0' + n);
  return 0;
}

bool ShowsInstructions(const std::string& text) {
  // Their last line closes them; anything below is a command's.
  return (text.rfind("Process:", 0) == 0 || text.rfind("Proceso:", 0) == 0) &&
         LastLines(text, 1) == "---------------------------------\n";
}

BenchCall ReadBenchCall(const std::string& text) {
  // Four lines leave room for a prompt of several rows, while older prompts higher up no longer
  // count.
  const std::string last = LastLines(text, 4);
  if (Has(last, kConnectRemote)) return BenchCall::kRemote;
  if (Has(last, kConnectReceiver)) return BenchCall::kReceiver;
  if (Has(last, kConnectVexpod)) return BenchCall::kVexpodRunning;
  if (Has(last, kVexpodJumper)) return BenchCall::kVexpodBootMode;
  return BenchCall::kNone;
}
