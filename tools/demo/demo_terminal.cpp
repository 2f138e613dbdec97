#include "demo_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "demo_desk.h"
#include "demo_prompts.h"
#include "demo_records.h"

#include "demo_window_items.h"
#include "shell/terminal.h"
#include "tools/operator/cp437.h"

namespace {

using Clock = std::chrono::steady_clock;

struct MenuEntry {
  char key;
  UINT id;
};

// What the keyboard thread hands to the program's thread.
struct Action {
  enum Kind { kKey, kMenuToggle, kQuitDemo } kind;
  int vk = 0;
  char ch = 0;
  char typed = 0;          // the character as typed (case kept)
  Clock::time_point at{};  // when it was typed
};

// A terminal sends no key releases: a key typed counts as held this long.
// The program sees it when it looks at the keys meanwhile, as on Windows; a
// key typed while the program does not look (a transfer) is gone.
constexpr auto kKeyHeld = std::chrono::milliseconds(150);

std::mutex g_actions_mutex;
std::deque<Action> g_actions;
std::atomic<bool> g_stop_input{false};
bool g_menu_open = false;
struct PendingRelease {
  int vk;
  Clock::time_point at;
};
std::vector<PendingRelease> g_releases;
Clock::time_point g_last_render;
std::string g_last_frame;
// The text of the dialog's edit item as the operator last left it.
std::string g_edit_typed;
std::string g_stick_line;  // where the demo's USB stick is
std::string g_records_folder;
std::string g_record_line;  // the newest failure record and how to read it
Clock::time_point g_last_record_scan;

// The terminal as it was before the demo made it raw; restored on every way
// out, signals included.
termios g_saved_terminal{};
volatile sig_atomic_t g_terminal_raw = 0;
volatile sig_atomic_t g_stop_signal = 0;  // SIGINT, SIGTERM, SIGHUP or SIGQUIT from outside

void OnFatalSignal(int signal_number) {
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnStopSignal(int signal_number) {
  g_stop_signal = signal_number;
}

void CatchSignals() {
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, OnFatalSignal);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, OnStopSignal);
  std::atexit(RestoreTerminal);
  std::set_terminate([] {
    RestoreTerminal();
    std::abort();
  });
}

// The terminal's size, or 0 x 0 when standard output is none.
void TerminalSize(int* columns, int* lines) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = winsize{};
  *columns = size.ws_col;
  *lines = size.ws_row;
}
std::string g_item_news;  // what a system-menu item did last

void Push(Action a) {
  a.at = Clock::now();
  std::lock_guard<std::mutex> lock(g_actions_mutex);
  g_actions.push_back(a);
}

std::vector<MenuEntry> MenuEntries(const kxp::Pc& pc) {
  std::vector<MenuEntry> out;
  const char keys[] = "1234567890x";
  size_t k = 0;
  for (const auto& item : pc.FileMenu()) {
    if (item.separator) continue;
    out.push_back({item.id == 111 ? 'x' : keys[k < 10 ? k : 10], item.id});
    if (item.id != 111) ++k;
  }
  return out;
}

std::string Strip(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

// The edit item of the open dialog, if it has one.
const kxp::DialogItemInfo* EditItem(const std::vector<kxp::DialogItemInfo>& items) {
  for (const auto& item : items)
    if (item.kind == "EDITTEXT") return &item;
  return nullptr;
}

}  // namespace

// A box's text on one line.
std::string OneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// The keys that answer a box of this type: "ENTER: OK", or for a Yes/No
// box "Y: Yes  N: No  ENTER: No" when No is its default.
std::string BoxKeys(UINT type) {
  const std::vector<int> answers = kxp::MessageBoxAnswers(type);
  auto name = [](int answer) -> std::string {
    switch (answer) {
      case IDYES:
        return "Yes";
      case IDNO:
        return "No";
      case IDCANCEL:
        return "Cancel";
      default:
        return "OK";
    }
  };
  std::string keys;
  for (int answer : answers) {
    if (answer == IDYES) keys += "Y: Yes  ";
    if (answer == IDNO) keys += "N: No  ";
    if (answer == IDCANCEL) keys += "Esc: Cancel  ";
  }
  return keys + "ENTER: " + name(kxp::MessageBoxDefaultAnswer(type));
}

// A dialog with an edit item as a text form: the items of each row of the
// template on one line, the edit in brackets with a cursor.
std::string EditForm(const std::vector<kxp::DialogItemInfo>& items) {
  std::map<int, std::string> rows;
  std::string buttons;
  for (const auto& item : items) {
    if (item.kind == "PUSHBUTTON" || item.kind == "DEFPUSHBUTTON") {
      buttons += "  [";
      buttons += Strip(item.text);
      buttons += ']';
      continue;
    }
    std::string& row = rows[(item.y + 4) / 10];  // an edit sits 2 units above its label
    row += item.kind == "EDITTEXT" ? " [" : " ";
    row += Cp437ToUtf8(item.text);
    if (item.kind == "EDITTEXT") row += "_]";
  }
  std::string f;
  for (const auto& [band, row] : rows) {
    f += ' ';
    f += row;
    f += "\x1b[K\r\n";
  }
  f += buttons;
  f += "\x1b[K\r\n";
  f += "  type the digits, Backspace: delete, ENTER: OK, Esc: Exit\x1b[K\r\n";
  return f;
}

namespace {

// Lines separated by "\n" as terminal lines, each clearing its rest.
std::string TerminalLines(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\x1b[K\r\n") : std::string(1, c);
  return out + "\x1b[K\r\n";
}

std::string Frame(const kxp::Pc& pc) {
  std::string why;
  if (!TerminalBigEnough(&why)) return "\x1b[H\x1b[J" + why + "\r\n";
  std::string f = "\x1b[H";
  f += "+-" + pc.WindowTitle() +
       std::string(78 - std::min<size_t>(78, pc.WindowTitle().size()), '-') + "+\x1b[K\r\n";
  for (int r = 0; r < kTermRows; ++r) {
    std::string row(reinterpret_cast<const char*>(g_screen) + kTermColumns * r, kTermColumns);
    for (auto& c : row)
      if (c == 0) c = ' ';
    f += '|';
    f += Cp437ToUtf8(row);
    f += "|\x1b[K\r\n";
  }
  f += '+';
  f.append(80, '-');
  f += "+\x1b[K\r\n";
  if (auto box = pc.OpenMessageBox()) {
    f += "[ " + box->caption + " ]  " + Cp437ToUtf8(OneLine(box->text)) + "   -- " +
         BoxKeys(box->type) + "\x1b[K\r\n";
  } else if (auto dialog = pc.OpenDialog(); dialog && EditItem(pc.DialogItems())) {
    f += "[ ";
    f += pc.DialogCaption();
    f += " ]\x1b[K\r\n";
    f += EditForm(pc.DialogItems());
  } else if (dialog) {
    f += "[ " + pc.DialogCaption() + " ]\x1b[K\r\n";
    int n = 0;
    for (const auto& item : pc.DialogItems()) {
      if (item.kind == "PUSHBUTTON" || item.kind == "DEFPUSHBUTTON") {
        f += "  (" + std::to_string(n++) + ") " + Strip(item.text);
      }
    }
    f += "\x1b[K\r\n";
    for (const auto& item : pc.DialogItems()) {
      if (item.kind == "LTEXT" || item.kind == "CTEXT" || item.kind == "EDITTEXT") {
        std::string text = item.text;
        for (auto& c : text)
          if (c == '\n') c = ' ';
        f += "  " + Cp437ToUtf8(text) + "\x1b[K\r\n";
      }
    }
    f += "  digit: press that button\x1b[K\r\n";
  } else if (g_menu_open) {
    std::vector<std::string> entries;
    for (const auto& e : MenuEntries(pc)) {
      for (const auto& item : pc.FileMenu())
        if (item.id == e.id) entries.push_back(std::string(1, e.key) + ")" + Strip(item.text));
    }
    f += TerminalLines(MenuLines("File:", entries, kTermColumns));
    f += TerminalLines(WindowItemsLine());
  } else {
    f += TerminalLines(
        MenuLines("Tab: File menu",
                  {"ENTER / right arrow / letters / digits: keys for the program", "Ctrl+C: quit"},
                  kTermColumns));
  }
  f += g_stick_line + "\x1b[K\r\n";
  if (!g_item_news.empty()) f += g_item_news + "\x1b[K\r\n";
  if (!g_record_line.empty()) f += TerminalLines(g_record_line);
  // A frame taller than the terminal would scroll it into garbage: the
  // lines below the screen that do not fit are left out.
  int columns = 0;
  int lines = 0;
  TerminalSize(&columns, &lines);
  size_t end = 0;
  for (int n = 0; n < lines && end != std::string::npos; ++n) {
    end = f.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  if (end != std::string::npos) f.resize(end - 2);
  f += "\x1b[J";
  return f;
}

void Render(const kxp::Pc& pc, bool force) {
  auto now = Clock::now();
  if (!force && now - g_last_render < std::chrono::milliseconds(40)) return;
  g_last_render = now;
  std::string frame = Frame(pc);
  if (frame == g_last_frame) return;
  g_last_frame = frame;
  std::fwrite(frame.data(), 1, frame.size(), stdout);
  std::fflush(stdout);
}

// True while the program holds closes because a device is being programmed.
bool Programming(const kxp::Pc& pc) {
  return !pc.ShutdownBlockReason().empty();
}

bool g_close_while_programming = false;  // --close-while-programming
bool g_close_sent = false;

// Ctrl+C: at a prompt the close box, which closes at once; while a device is
// programmed the close another program or the taskbar would send, which the
// program holds until the programming has ended.
void Quit(kxp::Pc& pc) {
  if (!pc.WindowExists()) return;
  if (!Programming(pc)) {
    pc.ClickCloseBox();
    return;
  }
  pc.SendCloseFromOutside();
  g_item_news = "Ctrl+C: Kxsfupdt closes when the programming has ended";
}

// The actions that need no wait of the program: Ctrl+C, the File menu's line
// and its picks (the window's items work while a command runs), key
// releases, and --close-while-programming. Keys for the program stay queued
// for its next look. Called from every paint, transfers included.
void ServeAnytime(kxp::Pc& pc) {
  const auto now = Clock::now();
  // A signal from outside closes the window once, as Ctrl+C does.
  static bool signal_served = false;
  if (g_stop_signal != 0 && !signal_served) {
    signal_served = true;
    Push({Action::kQuitDemo});
  }
  for (auto it = g_releases.begin(); it != g_releases.end();) {
    if (now >= it->at) {
      pc.KeyUp(it->vk);
      it = g_releases.erase(it);
    } else {
      ++it;
    }
  }
  if (g_close_while_programming && !g_close_sent && Programming(pc)) {
    g_close_sent = true;
    pc.SendCloseFromOutside();
    g_item_news = "Another program asks the window to close: it closes after programming";
  }
  std::lock_guard<std::mutex> lock(g_actions_mutex);
  for (auto it = g_actions.begin(); it != g_actions.end();) {
    const Action a = *it;
    const bool anytime =
        a.kind == Action::kQuitDemo ||
        (a.kind == Action::kMenuToggle && !pc.OpenDialog() && !pc.OpenMessageBox()) ||
        (a.kind == Action::kKey && g_menu_open);
    if (!anytime) {
      ++it;
      continue;
    }
    it = g_actions.erase(it);
    if (a.kind == Action::kQuitDemo) {
      Quit(pc);
    } else if (a.kind == Action::kMenuToggle) {
      g_menu_open = !g_menu_open;
    } else {
      int held = 0;
      if (PickWindowItem(pc, a.ch, &held)) {
        if (held) g_releases.push_back({held, now + kKeyHeld});
      } else {
        // A command picked while another runs goes nowhere, as the window's
        // menu bar does not open then.
        for (const auto& e : MenuEntries(pc))
          if (e.key == a.ch) pc.PickMenu(e.id);
      }
      g_menu_open = false;
    }
  }
}

void AfterPaint(kxp::Pc& pc) {
  ServeAnytime(pc);
  const std::optional<std::string> news = WindowItemNews(pc, g_records_folder);
  if (news) g_item_news = *news;
  Render(pc, news.has_value());
}

void Serve(kxp::Pc& pc);

// Runs on the program's thread whenever it waits for the operator.
void OnTurn(kxp::Pc& pc) {
  // What the demo does here may make the program look at its queue again.
  static bool serving = false;
  if (serving) return;
  serving = true;
  Serve(pc);
  serving = false;
}

void Serve(kxp::Pc& pc) {
  auto now = Clock::now();
  ServeAnytime(pc);
  // The bench connects what the prompt on the screen asks for.
  static Clock::time_point last_bench_look;
  if (now - last_bench_look > std::chrono::milliseconds(100)) {
    last_bench_look = now;
    FollowBenchPrompt(TerminalText());
  }
  // The program writes a record before it waits for the closing ENTER, so a
  // record seen here is complete.
  if (now - g_last_record_scan > std::chrono::milliseconds(500)) {
    g_last_record_scan = now;
    for (const std::string& record : CopyNewRecords(pc, g_records_folder))
      g_record_line = RecordHint(record);
  }
  std::deque<Action> actions;
  {
    std::lock_guard<std::mutex> lock(g_actions_mutex);
    actions.swap(g_actions);
  }
  for (const Action& a : actions) {
    if (a.kind != Action::kKey) {
      continue;  // a menu toggle while a box or dialog is open: ignored
    } else if (!pc.WindowExists()) {
      continue;  // a closed window takes no keys
    } else if (pc.OpenMessageBox()) {
      // ENTER gives the default button; Y, N and Escape the others.
      if (a.vk == VK_RETURN) {
        pc.AnswerMessageBoxWithEnter();
      } else if (a.vk == VK_ESCAPE) {
        pc.AnswerMessageBox(IDCANCEL);
      } else if (a.ch == 'y' || a.ch == 'Y') {
        pc.AnswerMessageBox(IDYES);
      } else if (a.ch == 'n' || a.ch == 'N') {
        pc.AnswerMessageBox(IDNO);
      }
    } else if (pc.OpenDialog() && EditItem(pc.DialogItems())) {
      const kxp::DialogItemInfo edit = *EditItem(pc.DialogItems());
      if (a.vk == VK_RETURN) {
        pc.ClickDialogButton(IDOK);
      } else if (a.vk == VK_ESCAPE) {
        pc.SendDialogMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      } else if (a.vk == VK_BACK) {
        if (!edit.text.empty()) {
          g_edit_typed = edit.text.substr(0, edit.text.size() - 1);
          pc.TypeDialogText(edit.id, g_edit_typed);
        }
      } else if (a.ch && std::isalnum(static_cast<unsigned char>(a.ch))) {
        // What the operator types, as typed (the program upper-cases on OK).
        // A text the program put there is selected, as when the dialog
        // gives the edit the focus: the first key replaces it.
        std::string text = edit.text == g_edit_typed ? edit.text : std::string();
        text += a.typed;
        g_edit_typed = text;
        pc.TypeDialogText(edit.id, text);
      }
    } else if (pc.OpenDialog()) {
      if (a.ch >= '0' && a.ch <= '9') {
        int n = 0;
        for (const auto& item : pc.DialogItems()) {
          if (item.kind != "PUSHBUTTON" && item.kind != "DEFPUSHBUTTON") continue;
          if (n++ == a.ch - '0') pc.ClickDialogButton(item.id);
        }
      } else if (a.vk == VK_RETURN) {
        pc.ClickDialogButton(IDOK);
      }
    } else if (a.vk && now < a.at + kKeyHeld) {
      // Still held: down from now until its time is up. One typed earlier
      // was pressed and released while the program did not look.
      pc.KeyDown(a.vk);
      g_releases.push_back({a.vk, a.at + kKeyHeld});
    }
  }
  const std::optional<std::string> news = WindowItemNews(pc, g_records_folder);
  if (news) g_item_news = *news;
  Render(pc, !actions.empty() || news.has_value());
}

void ReadKeyboard() {
  while (!g_stop_input) {
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n <= 0) {
      if (n == 0) return;
      continue;
    }
    if (c == 3) {  // Ctrl+C
      Push({Action::kQuitDemo});
    } else if (c == '\t') {
      Push({Action::kMenuToggle});
    } else if (c == '\r' || c == '\n') {
      Push({Action::kKey, VK_RETURN, '\r'});
    } else if (c == 0x1b) {
      // Esc alone, or the start of an arrow key's sequence.
      pollfd more{STDIN_FILENO, POLLIN, 0};
      if (poll(&more, 1, 50) <= 0) {
        Push({Action::kKey, VK_ESCAPE, 0});
        continue;
      }
      unsigned char seq[2];
      if (read(STDIN_FILENO, &seq[0], 1) == 1 && read(STDIN_FILENO, &seq[1], 1) == 1 &&
          seq[0] == '[') {
        if (seq[1] == 'C') Push({Action::kKey, VK_RIGHT, 0});
        if (seq[1] == 'D') Push({Action::kKey, VK_LEFT, 0});
      }
    } else if (c == 0x7f || c == 0x08) {
      Push({Action::kKey, VK_BACK, 0});
    } else if (std::isalnum(c)) {
      char up = static_cast<char>(std::toupper(c));
      Push({Action::kKey, up, static_cast<char>(std::tolower(c)), static_cast<char>(c)});
    }
  }
}

}  // namespace

bool TerminalBigEnough(std::string* why) {
  int columns = 0;
  int lines = 0;
  TerminalSize(&columns, &lines);
  if (columns >= kDemoColumns && lines >= kDemoLines) return true;
  *why = "the demo needs a terminal of at least " + std::to_string(kDemoColumns) + " columns x " +
         std::to_string(kDemoLines) + " lines; this one has " + std::to_string(columns) + " x " +
         std::to_string(lines);
  return false;
}

void RestoreTerminal() {
  if (!g_terminal_raw) return;
  g_terminal_raw = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  static const char kShowCursor[] = "\x1b[?25h\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
  (void)ignored;
}

void RunInTerminal(kxp::Pc& pc, std::string& command_line, const std::string& stick_line,
                   const std::string& records_folder, bool close_while_programming) {
  g_close_while_programming = close_while_programming;
  g_stick_line = stick_line;
  g_records_folder = records_folder;
  tcgetattr(STDIN_FILENO, &g_saved_terminal);
  termios raw = g_saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  CatchSignals();
  g_terminal_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::fputs("\x1b[2J\x1b[?25l", stdout);

  pc.SetFreeRunning([&pc] { OnTurn(pc); });
  pc.SetAfterPaint([&pc] { AfterPaint(pc); });
  std::thread input(ReadKeyboard);
  input.detach();
  pc.Start([&command_line] {
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOW);
  });
  // A signal from outside closes the program's window (at its next turn);
  // one that hangs is given two seconds.
  auto stop_by = Clock::time_point::max();
  while (!pc.Ended() && Clock::now() < stop_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (g_stop_signal != 0 && stop_by == Clock::time_point::max())
      stop_by = Clock::now() + std::chrono::seconds(2);
  }
  g_stop_input = true;

  RestoreTerminal();
  if (pc.Ended()) {
    std::printf("Kxsfupdt ended with exit code %d\n", pc.ExitCode());
  } else {
    std::printf("Kxsfupdt did not end after signal %d\n", static_cast<int>(g_stop_signal));
  }
  std::printf("%s\n", g_stick_line.c_str());
  pc.Stop();
  for (const std::string& record : CopyNewRecords(pc, g_records_folder))
    g_record_line = RecordHint(record);
  if (!g_record_line.empty()) std::printf("%s\n", g_record_line.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(pc.Root(), ignored);
  std::fflush(stdout);
  _exit(g_stop_signal != 0 ? 128 + g_stop_signal
                           : 0);  // the keyboard thread may still sit in read()
}

std::string MenuLines(const std::string& title, const std::vector<std::string>& entries,
                      size_t columns) {
  std::string out;
  std::string line = title;
  const std::string indent(title.size(), ' ');
  auto line_has_entry = [&] { return line.size() > indent.size(); };
  for (const std::string& entry : entries) {
    if (line_has_entry() && line.size() + 2 + entry.size() > columns) {
      out.append(line).append("\n");
      line = indent;
    }
    // An entry longer than a whole line is cut at its spaces.
    size_t p = 0;
    size_t gap = 2;  // spaces before the word: two between entries, one inside
    while (p < entry.size()) {
      size_t e = entry.find(' ', p);
      if (e == std::string::npos) e = entry.size();
      const std::string word = entry.substr(p, e - p);
      if (line_has_entry() && line.size() + gap + word.size() > columns) {
        out.append(line).append("\n");
        line = indent;
        gap = 2;
      }
      line.append(gap, ' ').append(word);
      gap = 1;
      p = e + 1;
    }
  }
  out.append(line);
  return out;
}
