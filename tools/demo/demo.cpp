// kxdemo: Kxsfupdt in a text terminal, on the stand-in PC in real time.
// The 80 x 36 screen is drawn with code page 437 characters under the window
// title. Keys: Tab opens the File menu (then a digit or letter picks the
// command), ENTER and the right arrow go to the program as the keys its
// prompts wait for, letters and digits as themselves. Message boxes and
// dialogs are shown below the screen with the keys that answer them.
// Without a terminal on standard input the demo takes a scripted tour.
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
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

std::string Strip(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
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
    f += "[ " + box->caption + " ]  " + Cp437ToUtf8(box->text) + "   -- ENTER: OK\x1b[K\r\n";
  } else if (auto dialog = pc.OpenDialog()) {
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
      unsigned char seq[2];
      if (read(STDIN_FILENO, &seq[0], 1) == 1 && read(STDIN_FILENO, &seq[1], 1) == 1 &&
          seq[0] == '[') {
        if (seq[1] == 'C') Push({Action::kKey, VK_RIGHT, 0});
        if (seq[1] == 'D') Push({Action::kKey, VK_LEFT, 0});
      }
    } else if (std::isalnum(c)) {
      char up = static_cast<char>(std::toupper(c));
      Push({Action::kKey, up, static_cast<char>(std::tolower(c))});
    }
  }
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
      std::cout << "[message box " << box->caption << ": " << Cp437ToUtf8(box->text) << "] OK\n";
      pc.AnswerMessageBox(IDOK);
    } else if (pc.OpenDialog()) {
      std::cout << "[dialog " << pc.DialogCaption() << "] OK\n";
      pc.ClickDialogButton(IDOK);
      pc.RunUntil([&] { return !pc.OpenDialog(); });
    } else if (idle() && next < commands.size() &&
               !kxop::ScreenContains(pc, "PC-Keyboard to continue")) {
      std::cout << "[menu command " << commands[next] << "]\n";
      pc.PickMenu(commands[next++]);
      pc.RunUntil([&] { return !idle() || pc.Ended(); });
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
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--service")
      command_line = "ST";
    else if (a == "--spanish")
      language = 0x0c0a;
    else if (a == "--desk=app")
      desk = DemoDesk::kApplication;
    else if (a == "--desk=boot")
      desk = DemoDesk::kBootMode;
    else if (a == "--desk=none")
      desk = DemoDesk::kNone;
    else if (ParseVinculumOption(a))
      continue;
    else if (a.rfind("--tour=", 0) == 0) {
      for (size_t p = 7; p < a.size();) {
        size_t e = a.find(',', p);
        tour.push_back(static_cast<UINT>(std::stoul(a.substr(p, e - p))));
        p = e == std::string::npos ? a.size() : e + 1;
      }
    } else {
      std::cerr << "usage: kxdemo [--service] [--spanish] [--desk=app|boot|none] "
                   "[--tour=101,102,...] [--stick=...] [--stick-folder=DIR] [--vinculum=...]\n"
                << VinculumOptionsHelp();
      return 2;
    }
  }
  g_interactive = isatty(STDIN_FILENO) && tour.empty();

  kxp::PcOptions options;
  options.simulated_time = !g_interactive;  // the tour runs in simulated time
  options.language = language;
  kxp::Pc pc(options);
  AttachDemoDesk(pc, desk);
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
