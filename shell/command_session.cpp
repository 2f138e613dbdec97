#include "shell/command_session.h"

#include <cstdarg>
#include <cstdio>

#include "shell/desk_choice.h"
#include "shell/failure_record.h"
#include "shell/main_clock.h"
#include "shell/messages.h"
#include "shell/programming_hold.h"
#include "shell/prompts.h"
#include "shell/service_history.h"
#include "shell/taskbar_progress.h"
#include "shell/terminal.h"
#include "shell/window_state.h"
#include "usblink/link_state.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

namespace {

constexpr uint32_t kSettleMicros = 1000000;
constexpr uint32_t kDeskMicros = 5000000;
constexpr uint32_t kServiceDeskMicros = 2000000;
constexpr uint32_t kUnsetVendorMicros = 2000000;
constexpr uint32_t kBootProgramMicros = 5000000;

constexpr LadderStep kCommandSteps[] = {
    {kDeskIdentity, kDeskMicros, false},
    {kServiceDeskIdentity, kServiceDeskMicros, true},
};
constexpr LadderStep kUpdateConsoleSteps[] = {
    {kDeskIdentity, kDeskMicros, false},
    {kServiceDeskIdentity, kServiceDeskMicros, true},
    {kUnsetVendorDeskIdentity, kUnsetVendorMicros, false},
};
constexpr LadderStep kBootProgramSteps[] = {
    {kBootProgramIdentity, kBootProgramMicros, false},
};

// The operator cancelled the choice among several desks: the search ends
// as if no desk had been found.
bool g_search_cancelled = false;

// Takes the length from the array's type, so a step added to a table is counted without a second
// edit.
template <int N>
constexpr int CountOf(const LadderStep (&)[N]) {
  return N;
}

}  // namespace

const ConnectLadder kCommandLadder = {kCommandSteps, CountOf(kCommandSteps), kSettleMicros, true};
const ConnectLadder kUpdateConsoleLadder = {kUpdateConsoleSteps, CountOf(kUpdateConsoleSteps), 0,
                                            false};
const ConnectLadder kBootProgramLadder = {kBootProgramSteps, CountOf(kBootProgramSteps), 0, false};

void SearchPass(int vendor, int product) {
  const char* failed = UsbOpen(vendor, product);
  if (failed != nullptr) {
    FailCommand("\n%s\n", failed);
    return;
  }
  // The operator is asked only when more than one device is listed; a single one is taken without
  // a question.
  if (UsbListedCount() > 1 && !ChooseListedDesk()) g_search_cancelled = true;
}

// The unsigned difference stays right when the microsecond counter wraps: from 0xFFFFFF00 to
// 0x00000100 it gives 512. The limit is tested between passes only, so a pass begun just before it
// still runs to its end. A failed pass does not stop the loop, but a cancel left over from an
// earlier search does, hence ResetSearchState before a new one.
bool SearchFor(int vendor, int product, uint32_t micros) {
  const uint32_t start = Micros();
  while (!LinkOpen() && !g_search_cancelled && static_cast<uint32_t>(Micros() - start) < micros)
    SearchPass(vendor, product);
  return LinkOpen();
}

bool SearchCancelled() {
  return g_search_cancelled;
}

void ResetSearchState() {
  g_search_cancelled = false;
  ForgetDeskChoice();
}

void StartCommandLink(LPTHREAD_START_ROUTINE reader) {
  StartLinkThread(reader);
}

bool SearchLadder(const ConnectLadder& ladder) {
  ResetSearchState();
  TermPrintf(PickMessage(kMsgConnecting), kProductName);
  if (ladder.settle_micros != 0) DelayMicros(ladder.settle_micros);
  for (int i = 0; i < ladder.count; ++i) {
    const LadderStep& step = ladder.steps[i];
    if (step.service_only && !g_service_mode) continue;
    const bool open = SearchFor(step.identity.vendor, step.identity.product, step.micros);
    if (open && ladder.ends_when_open) return true;
    if (g_search_cancelled) break;
  }
  if (LinkOpen()) return true;
  NoteCommandOutcome(g_search_cancelled ? CommandOutcome::kCancelled : CommandOutcome::kNotFound);
  TermPrintf(PickMessage(kMsgNotFound), kProductName);
  return false;
}

bool ConnectCommand(LPTHREAD_START_ROUTINE reader, const char* log_header) {
  StartCommandLink(reader);
  if (!SearchLadder(kCommandLadder)) return false;
  LogCommandHeader(log_header);
  return true;
}

void LogCommandHeader(const char* log_header) {
  if (log_header != nullptr) LogText(log_header);
  const char* desk = ChosenDeskInstance();
  if (desk[0] != '\0') LogText("Desk %s\n", desk);
}

void DisconnectCommand(Farewell farewell) {
  if (farewell == Farewell::kSayDisconnecting) TermPrintf(PickMessage(kMsgDisconnecting));
  StopLinkThread();
  ClosePipes();
}

namespace {

void FailCommandV(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  TermPrintfV(format, args);
  char text[kFailureTextBytes];
  std::vsnprintf(text, sizeof text, format, again);
  va_end(again);
  NoteFailureText(text);
  // The failure's own words in the log, so that its reader can name the
  // next step: one line, without the breaks the screen puts around it.
  LogText("%s%s\n", kFailureStepLogPrefix, CommandFailureText());
  LogCommandFailed();
  MarkCommandFailed();
  ShowTaskbarError();
}

}  // namespace

void FailCommand(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FailCommandV(format, args);
  va_end(args);
}

void FailUpdate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FailCommandV(format, args);
  va_end(args);
  EndProgramming();
}

void LogCommandFailed() {
  LogText(kFailedStepLogLine);
}
