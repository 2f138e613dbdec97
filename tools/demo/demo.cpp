// kxdemo: Kxsfupdt in a text terminal, on the stand-in PC in real time.
// The 80 x 36 screen is drawn with code page 437 characters under the window
// title. Keys: Tab opens the File menu (then a digit or letter picks the
// command), ENTER and the right arrow go to the program as the keys its
// prompts wait for, letters and digits as themselves. Message boxes and
// dialogs are shown below the screen with the keys that answer them; in a
// dialog with an edit item ("MacDialog") letters and digits are typed into
// it, Backspace deletes, ENTER presses OK and Esc is Exit.
// Without a terminal on standard input the demo takes a scripted tour.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo_desk.h"
#include "demo_vinculum.h"
#include "platform/pc.h"
#include "shell/terminal.h"
#include "tools/operator/cp437.h"
#include "tools/operator/screen.h"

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
  char typed = 0;  // the character as typed (case kept)
};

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
bool g_interactive = true;
// The text of the dialog's edit item as the operator last left it.
std::string g_edit_typed;
std::string g_stick_line;  // where the demo's USB stick is

void Push(Action a) {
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

// A box's text on one line.
std::string OneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n') c = ' ';
  return text;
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

std::string Frame(const kxp::Pc& pc) {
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
    f += "[ " + box->caption + " ]  " + Cp437ToUtf8(OneLine(box->text)) +
         "   -- ENTER: OK\x1b[K\r\n";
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
    f += "File:";
    for (const auto& e : MenuEntries(pc)) {
      for (const auto& item : pc.FileMenu())
        if (item.id == e.id) f += std::string("  ") + e.key + ")" + Strip(item.text);
    }
    f += "\x1b[K\r\n";
  } else {
    f += "Tab: File menu   ENTER / right arrow / letters / digits: keys for the program   "
         "Ctrl+C: quit\x1b[K\r\n";
  }
  f += g_stick_line + "\x1b[K\r\n";
  f += "\x1b[J";
  return f;
}

void Render(const kxp::Pc& pc, bool force) {
  if (!g_interactive) return;
  auto now = Clock::now();
  if (!force && now - g_last_render < std::chrono::milliseconds(40)) return;
  g_last_render = now;
  std::string frame = Frame(pc);
  if (frame == g_last_frame) return;
  g_last_frame = frame;
  std::fwrite(frame.data(), 1, frame.size(), stdout);
  std::fflush(stdout);
}

// Runs on the program's thread whenever it waits for the operator.
void OnTurn(kxp::Pc& pc) {
  auto now = Clock::now();
  for (auto it = g_releases.begin(); it != g_releases.end();) {
    if (now >= it->at) {
      pc.KeyUp(it->vk);
      it = g_releases.erase(it);
    } else {
      ++it;
    }
  }
  std::deque<Action> actions;
  {
    std::lock_guard<std::mutex> lock(g_actions_mutex);
    actions.swap(g_actions);
  }
  for (const Action& a : actions) {
    if (a.kind == Action::kQuitDemo) {
      pc.ClickCloseBox();
    } else if (a.kind == Action::kMenuToggle) {
      g_menu_open = !g_menu_open && !pc.OpenDialog() && !pc.OpenMessageBox();
    } else if (pc.OpenMessageBox()) {
      if (a.vk == VK_RETURN) pc.AnswerMessageBox(IDOK);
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
    } else if (g_menu_open) {
      for (const auto& e : MenuEntries(pc))
        if (e.key == a.ch) pc.PickMenu(e.id);
      g_menu_open = false;
    } else if (a.vk) {
      pc.KeyDown(a.vk);
      g_releases.push_back({a.vk, now + std::chrono::milliseconds(150)});
    }
  }
  Render(pc, !actions.empty());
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

void ShowDialogForm(const kxp::Pc& pc) {
  std::string form = EditForm(pc.DialogItems());
  std::string plain;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form.compare(i, 3, "\x1b[K") == 0) {
      i += 2;
    } else if (form[i] != '\r') {
      plain += form[i];
    }
  }
  std::cout << "[dialog " << pc.DialogCaption() << "]\n" << plain;
}

// "MacDialog" on the tour: the first report, OK with the proposal, the
// desk's next reports for a second, then Exit.
void MacTour(kxp::Pc& pc) {
  auto run_for = [&](uint64_t micros) {
    const uint64_t until = pc.Now() + micros;
    pc.RunUntil([&] { return pc.Now() >= until || pc.OpenMessageBox(); }, 5);
  };
  run_for(500'000);
  ShowDialogForm(pc);
  std::cout << "[OK]\n";
  pc.ClickDialogButton(IDOK);
  run_for(1'000'000);
  if (auto box = pc.OpenMessageBox()) {
    std::cout << "[message box " << box->caption << ": " << Cp437ToUtf8(OneLine(box->text))
              << "] OK\n";
    pc.AnswerMessageBox(IDOK);
    run_for(200'000);
  }
  ShowDialogForm(pc);
  std::cout << "[Exit]\n";
  pc.ClickDialogButton(IDCANCEL);
  pc.RunUntil([&] { return !pc.OpenDialog(); });
}

// The scripted tour: every command given as an argument, each prompt answered
// with ENTER, every dialog with OK, every box with OK; then Exit.
void Tour(kxp::Pc& pc, std::vector<UINT> commands) {
  std::string last;
  auto show = [&] {
    std::string text = kxop::ScreenUtf8(pc);
    while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
      text.pop_back();
    if (text != last) {
      std::cout << "---- " << pc.WindowTitle() << "\n" << text << std::flush;
      last = text;
    }
  };
  auto idle = [&] {
    return pc.NowWaiting() == kxp::Waiting::kMessageLoop && !pc.OpenDialog() &&
           kxop::ScreenText(pc).rfind("Process", 0) == 0 && !pc.OpenMessageBox();
  };
  commands.push_back(111);
  size_t next = 0;
  bool live_test_seen = false;  // of the command under way
  while (!pc.Ended()) {
    if (!pc.RunUntil([&] {
          return pc.Ended() || pc.OpenDialog() || pc.OpenMessageBox() ||
                 kxop::ScreenContains(pc, "[ENTER]") || kxop::ScreenContains(pc, "[->] no ") ||
                 idle();
        }))
      if (!pc.Ended() && !pc.RunUntilWaiting()) break;
    if (pc.Ended()) break;
    show();
    if (auto box = pc.OpenMessageBox()) {
      std::cout << "[message box " << box->caption << ": " << Cp437ToUtf8(OneLine(box->text))
                << "] OK\n";
      pc.AnswerMessageBox(IDOK);
    } else if (pc.OpenDialog() == std::optional<std::string>("MacDialog")) {
      MacTour(pc);
    } else if (pc.OpenDialog()) {
      std::cout << "[dialog " << pc.DialogCaption() << "] OK\n";
      pc.ClickDialogButton(IDOK);
      pc.RunUntil([&] { return !pc.OpenDialog(); });
    } else if (idle() && next < commands.size() &&
               !kxop::ScreenContains(pc, "PC-Keyboard to continue")) {
      std::cout << "[menu command " << commands[next] << "]\n";
      live_test_seen = false;
      pc.PickMenu(commands[next++]);
      pc.RunUntil([&] { return !idle() || pc.Ended(); });
    } else if (!live_test_seen && kxop::ScreenContains(pc, "PC-Keyboard to exit")) {
      // A live test: let the Remote's keys show for a few seconds, then end it.
      live_test_seen = true;
      const uint64_t until = pc.Now() + 4'000'000;
      pc.RunUntil([&] { return pc.Now() >= until; }, 10);
      show();
      pc.PressKey(VK_RETURN);
    } else if (kxop::ScreenContains(pc, "(RemoteID number 1-12)") &&
               !kxop::ScreenContains(pc, "PC-Keyboard to exit")) {
      std::cout << "[key 5]\n";
      pc.PressKey('5');
    } else if (kxop::ScreenContains(pc, "[ENTER]")) {
      pc.PressKey(VK_RETURN);
    } else if (kxop::ScreenContains(pc, "[->] no USB-Stick") ||
               kxop::ScreenContains(pc, "[->] no llavero-USB")) {
      std::cout << "[key " << kDemoStickLetter << "]\n";
      pc.PressKey(kDemoStickLetter);
    }
  }
  show();
}

}  // namespace

int main(int argc, char** argv) {
  std::string command_line;
  LANGID language = 0x0409;
  std::vector<UINT> tour;
  DemoDesk desk = DemoDesk::kApplication;
  DemoBus bus;
  std::string mac_fault;
  bool elevated = false;  // the program runs as a standard user
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--service")
      command_line = "ST";
    else if (a == "--admin")
      elevated = true;
    else if (a == "--spanish")
      language = 0x0c0a;
    else if (a == "--desk=app")
      desk = DemoDesk::kApplication;
    else if (a == "--desk=boot")
      desk = DemoDesk::kBootMode;
    else if (a == "--desk=none")
      desk = DemoDesk::kNone;
    else if (a == "--desk=stalls")
      desk = DemoDesk::kStalls;
    else if (a.rfind("--remote=", 0) == 0 && ParseDemoPeripheral(a.substr(9), &bus.remote))
      continue;
    else if (a.rfind("--receiver=", 0) == 0 && ParseDemoPeripheral(a.substr(11), &bus.receiver))
      continue;
    else if (a.rfind("--vexpod=", 0) == 0 && ParseDemoVexpod(a.substr(9), &bus.vexpod))
      continue;
    else if (a.rfind("--mac=", 0) == 0 && KnownMacFault(a.substr(6)))
      mac_fault = a.substr(6);
    else if (ParseVinculumOption(a))
      continue;
    else if (a.rfind("--tour=", 0) == 0) {
      for (size_t p = 7; p < a.size();) {
        size_t e = a.find(',', p);
        tour.push_back(static_cast<UINT>(std::stoul(a.substr(p, e - p))));
        p = e == std::string::npos ? a.size() : e + 1;
      }
    } else {
      std::cerr << "usage: kxdemo [--service] [--admin] [--spanish] [--desk=app|boot|none|stalls] "
                   "[--remote=app|boot|none|mute|flawed] [--receiver=app|boot|none|mute|flawed] "
                   "[--vexpod=boot|app|none|badecho|silent|noack] "
                   "[--mac=ignore|late|badsum|silent|unsaved|busy] [--tour=101,102,...] "
                   "[--stick=...] [--stick-folder=DIR] [--vinculum=...]\n"
                << VinculumOptionsHelp();
      return 2;
    }
  }
  g_interactive = isatty(STDIN_FILENO) && tour.empty();

  kxp::PcOptions options;
  options.simulated_time = !g_interactive;  // the tour runs in simulated time
  options.language = language;
  options.elevated = elevated;
  kxp::Pc pc(options);
  AttachDemoDesk(pc, desk, bus, mac_fault);
  g_stick_line = MapDemoStick(pc);
  std::string line = command_line;
  if (!g_interactive) {
    if (tour.empty()) tour = {101};
    std::cout << g_stick_line << "\n";
    pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
    Tour(pc, tour);
    std::cout << "exit code " << pc.ExitCode() << "\n";
    return pc.Ended() ? 0 : 1;
  }

  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::fputs("\x1b[2J\x1b[?25l", stdout);

  pc.SetFreeRunning([&pc] { OnTurn(pc); });
  pc.SetAfterPaint([&pc] { Render(pc, false); });
  std::thread input(ReadKeyboard);
  input.detach();
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  while (!pc.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_stop_input = true;

  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::printf("\x1b[?25h\nKxsfupdt ended with exit code %d\n%s\n", pc.ExitCode(),
              g_stick_line.c_str());
  pc.Stop();
  std::fflush(stdout);
  _exit(0);  // the keyboard thread may still sit in read()
}
