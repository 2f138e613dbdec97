#include "demo_tour.h"

#include <iostream>
#include <string>

#include "demo_desk.h"
#include "demo_prompts.h"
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

// The last lines of the screen that hold text, for the tour's verdict on a
// screen it cannot answer.
std::string LastScreenLines(const kxp::Pc& pc, size_t n) {
  std::string text = kxop::ScreenUtf8(pc);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  size_t p = text.size();
  for (size_t k = 0; k < n && p != std::string::npos && p > 0; ++k) p = text.rfind('\n', p - 1);
  return p == std::string::npos ? text : text.substr(p + 1);
}

// The prompt the tour answers: once a live test's few seconds have been
// shown and ENDed, its exit text still on the screen asks nothing more.
Prompt TourPrompt(const std::string& text, bool live_test_seen) {
  const Prompt prompt = ReadPrompt(text);
  if (prompt != Prompt::kLiveTest || !live_test_seen) return prompt;
  return LastLineAsksEnter(text) ? Prompt::kEnter : Prompt::kNone;
}

}  // namespace

TourEnd Tour(kxp::Pc& pc, std::vector<UINT> commands, bool close_while_programming) {
  std::string last_text;
  std::string last_title;
  auto show = [&] {
    std::string text = kxop::ScreenUtf8(pc);
    while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
      text.pop_back();
    if (text != last_text || pc.WindowTitle() != last_title) {
      std::cout << "---- " << pc.WindowTitle() << "\n" << text << std::flush;
      last_text = text;
      last_title = pc.WindowTitle();
    }
  };
  // Another program asks the window to close as soon as the program holds
  // closes for programming (its first erase or program request is going
  // out); the title that says the close waits is shown as the program
  // paints it, since the update may end before the tour's next turn.
  bool close_sent = false;
  if (close_while_programming) {
    pc.SetAfterPaint([&] {
      if (!close_sent && !pc.ShutdownBlockReason().empty()) {
        close_sent = true;
        std::cout << "[another program asks the window to close]\n" << std::flush;
        pc.SendCloseFromOutside();
      }
      if (close_sent && pc.WindowTitle() != last_title) {
        last_title = pc.WindowTitle();
        std::cout << "---- " << last_title << "\n" << std::flush;
      }
    });
  }
  auto idle = [&](const std::string& text) {
    return pc.NowWaiting() == kxp::Waiting::kMessageLoop && !pc.OpenDialog() &&
           !pc.OpenMessageBox() && ShowsInstructions(text);
  };
  commands.push_back(111);
  size_t next = 0;
  bool live_test_seen = false;  // of the command under way
  // The screen and the time when the tour last saw something new or acted.
  std::string still_text;
  size_t still_next = 0;
  uint64_t still_since = pc.Now();
  int still_turns = 0;
  TourEnd end = TourEnd::kProgramEnded;
  while (!pc.Ended()) {
    pc.RunUntil(
        [&] {
          if (pc.Ended() || pc.OpenDialog() || pc.OpenMessageBox()) return true;
          // A closed window takes no keys: the program ends on its own.
          if (!pc.WindowExists()) return false;
          const std::string text = TerminalText();
          FollowBenchPrompt(text);
          const Prompt prompt = TourPrompt(text, live_test_seen);
          return prompt != Prompt::kNone || idle(text);
        },
        kTourUnansweredSeconds);
    if (pc.Ended()) break;
    if (!pc.WindowExists()) {
      // The window is gone and the program is on its way out: its keys go
      // to whatever window is in front now, not to it.
      if (!pc.RunUntil([&] { return pc.Ended(); }, kTourUnansweredSeconds)) {
        std::cout << "[the window has closed but the program does not end]\n";
        end = TourEnd::kUnanswered;
        break;
      }
      continue;
    }
    show();
    const std::string text = TerminalText();
    FollowBenchPrompt(text);
    const Prompt prompt = TourPrompt(text, live_test_seen);
    bool acted = true;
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
    } else if (idle(text) && next < commands.size()) {
      std::cout << "[menu command " << commands[next] << "]\n";
      live_test_seen = false;
      pc.PickMenu(commands[next++]);
      pc.RunUntil([&] { return !idle(TerminalText()) || pc.Ended(); });
    } else if (prompt == Prompt::kLiveTest && !live_test_seen) {
      // A live test: let the devices' reports show for a few seconds, then end it.
      live_test_seen = true;
      const uint64_t until = pc.Now() + 4'000'000;
      pc.RunUntil([&] { return pc.Now() >= until; }, 10);
      show();
      std::cout << "[ENTER]\n";
      pc.PressKey(VK_RETURN);
    } else if (prompt == Prompt::kDeskList && FirstDeskNotInUse(text) != 0) {
      const char key = FirstDeskNotInUse(text);
      std::cout << "[key " << key << "]\n";
      pc.PressKey(key);
    } else if (prompt == Prompt::kRemoteId) {
      std::cout << "[key 1]\n";
      pc.PressKey('1');
    } else if (prompt == Prompt::kDriveLetter) {
      std::cout << "[key " << kDemoStickLetter << "]\n";
      pc.PressKey(kDemoStickLetter);
    } else if (prompt == Prompt::kEnter) {
      pc.PressKey(VK_RETURN);
    } else {
      acted = false;
    }
    // What the operator sees; an answer that changes none of it (a key the
    // program does not take) is no progress either.
    const std::string seen =
        TerminalText() + "\n" + pc.WindowTitle() + (pc.OpenMessageBox() ? "\nbox" : "") +
        (pc.OpenDialog() ? "\ndialog" : "") + (live_test_seen ? "\nlive test ended" : "");
    if (seen != still_text || next != still_next) {
      still_text = seen;
      still_next = next;
      still_since = pc.Now();
      still_turns = 0;
      continue;
    }
    // Nothing new: a screen that waits for something the tour does not know
    // or answers it with a key the program does not take, or a program that
    // no longer moves (waits in which no time passes count after a while).
    ++still_turns;
    if (pc.Now() - still_since < static_cast<uint64_t>(kTourUnansweredSeconds * 1e6) &&
        still_turns < (acted ? 1000 : 100))
      continue;
    std::cout << "[the tour cannot answer this screen; its last lines:]\n"
              << LastScreenLines(pc, 4) << "\n";
    end = TourEnd::kUnanswered;
    break;
  }
  if (close_while_programming) pc.SetAfterPaint(nullptr);
  show();
  return end;
}
