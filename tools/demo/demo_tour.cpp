#include "demo_tour.h"

#include <iostream>
#include <string>

#include "demo_terminal.h"
#include "demo_vinculum.h"
#include "tools/operator/cp437.h"
#include "tools/operator/screen.h"

namespace {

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
// desk's next reports for a second; then the address just sent typed again
// by hand and OK, which asks whether to send it again (ENTER: No, nothing
// sent); then Exit.
void MacTour(kxp::Pc& pc) {
  constexpr int kNewAddressItem = 204;
  auto run_for = [&](uint64_t micros) {
    const uint64_t until = pc.Now() + micros;
    pc.RunUntil([&] { return pc.Now() >= until || pc.OpenMessageBox(); }, 5);
  };
  auto answer_box = [&] {
    auto box = pc.OpenMessageBox();
    if (!box) return false;
    std::cout << "[message box " << box->caption << ": " << Cp437ToUtf8(OneLine(box->text)) << "] ("
              << BoxKeys(box->type) << ") ENTER\n";
    pc.AnswerMessageBoxWithEnter();
    run_for(200'000);
    return true;
  };
  run_for(500'000);
  ShowDialogForm(pc);
  const std::string sent = pc.DialogItemText(kNewAddressItem);
  std::cout << "[OK]\n";
  pc.ClickDialogButton(IDOK);
  run_for(1'000'000);
  const bool refused = answer_box();
  ShowDialogForm(pc);
  if (!refused && pc.DialogItemText(kNewAddressItem) != sent) {
    std::cout << "[typed " << sent << "][OK]\n";
    pc.TypeDialogText(kNewAddressItem, sent);
    pc.ClickDialogButton(IDOK);
    run_for(1'000'000);
    answer_box();
    ShowDialogForm(pc);
  }
  std::cout << "[Exit]\n";
  pc.ClickDialogButton(IDCANCEL);
  pc.RunUntil([&] { return !pc.OpenDialog(); });
}

}  // namespace

// The scripted tour: every command given as an argument, each prompt answered
// with ENTER, every dialog with OK, every box with ENTER (its default button); then Exit.
void Tour(kxp::Pc& pc, std::vector<UINT> commands, bool close_while_programming) {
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
  bool close_sent = false;
  auto erasing = [&] {
    return kxop::ScreenContains(pc, "Deleting Flash") ||
           kxop::ScreenContains(pc, "Borrando la flash");
  };
  while (!pc.Ended()) {
    if (!pc.RunUntil([&] {
          return pc.Ended() || pc.OpenDialog() || pc.OpenMessageBox() ||
                 (close_while_programming && !close_sent && erasing()) ||
                 kxop::ScreenContains(pc, "[ENTER]") || kxop::ScreenContains(pc, "[->] no ") ||
                 idle();
        }))
      if (!pc.Ended() && !pc.RunUntilWaiting()) break;
    if (pc.Ended()) break;
    show();
    if (close_while_programming && !close_sent && erasing()) {
      // As another program or the taskbar would: the close waits for the
      // end of programming, and the title says so meanwhile.
      close_sent = true;
      std::cout << "[another program asks the window to close]\n";
      pc.SendCloseFromOutside();
      const std::string title = pc.WindowTitle();
      pc.RunUntil([&] { return pc.WindowTitle() != title || pc.Ended(); }, 5);
      std::cout << "---- " << pc.WindowTitle() << "\n" << std::flush;
      continue;
    }
    if (auto box = pc.OpenMessageBox()) {
      std::cout << "[message box " << box->caption << ": " << Cp437ToUtf8(OneLine(box->text))
                << "] (" << BoxKeys(box->type) << ") ENTER\n";
      pc.AnswerMessageBoxWithEnter();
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
