// The headless PC: its folders, its clock, the program's run and the
// operator who takes turns with it. In scripted mode the program and the
// test strictly alternate: the program runs until it waits for the operator
// at a point where the test's condition holds, then the test acts while the
// program stands still. This keeps tests deterministic.
#include "platform/pc.h"
#include "platform/slow_opens.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/clock_control.h"
#include "platform/event_journal.h"
#include "platform/console_control.h"
#include "platform/fault_rules.h"
#include "platform/kernel.h"
#include "platform/program.h"
#include "platform/resources.h"
#include "platform/ui_state.h"

// Weak symbols: a program linked without an embedded resource script still links, and the address
// of each is then null. That is why both are compared with nullptr before use.
extern "C" const char kxp_resource_script[] __attribute__((weak));
extern "C" const char kxp_resource_command_ids[] __attribute__((weak));

namespace kxp {

namespace {
// The headers of the program's script, embedded beside it.
ResourceHeaders ScriptHeaders() {
  ResourceHeaders headers;
  if (kxp_resource_command_ids != nullptr) headers["command_ids.h"] = kxp_resource_command_ids;
  return headers;
}
}  // namespace

namespace {

// The one live Pc. The state below is shared by the whole process, so a second Pc at the same time
// would overwrite the first one's turn, deadlines and flags.
Pc* g_current = nullptr;

// The baton. g_turn names the side that may run and the other side waits on g_baton_cv; g_done,
// g_run_result and the stability counters change hands under this mutex.
std::mutex g_baton_mutex;
std::condition_variable g_baton_cv;
enum class Turn { kTest, kProgram };
Turn g_turn = Turn::kTest;
bool g_scripted = true;
std::function<void()> g_free_hook;

// Points at the condition that RunUntil was given and does not own it. It is set only while a run
// is under way, because the function belongs to the caller.
const std::function<bool()>* g_done = nullptr;
bool g_run_result = false;
uint64_t g_sim_deadline = 0;
std::chrono::steady_clock::time_point g_real_deadline;

// Atomic: the terminal demo polls them from another thread.
std::atomic<bool> g_started{false};
// A program ran on this PC before: the next one starts with fresh windows.
bool g_ran_before = false;
std::atomic<bool> g_finished{false};
std::atomic<int> g_exit_code{0};
std::atomic<Waiting> g_waiting{Waiting::kNothing};
std::thread g_program_thread;

// All ones stands for "nothing seen yet": the next turn then differs from it, counts as a change
// and so asks the test's condition.
uint64_t g_last_change = ~0ull;
uint64_t g_last_now = ~0ull;
int g_stable_turns = 0;
unsigned g_turns = 0;
// Turns in a row with nothing new (no pixel, box, dialog, key or time
// change): the program is waiting for something the operator must do.
constexpr int kStableTurns = 3000;

// Runs on the program's main thread with the baton mutex held. It leaves the result for RunUntil,
// wakes the test and blocks here, inside the program's own waiting call, until the next run passes
// the turn back. The counters are then cleared so that stillness from the last run does not count
// against the new one.
void HandBack(std::unique_lock<std::mutex>& lock, bool result) {
  g_run_result = result;
  g_turn = Turn::kTest;
  g_baton_cv.notify_all();
  g_baton_cv.wait(lock, [] { return g_turn == Turn::kProgram; });
  g_last_change = ~0ull;
  g_stable_turns = 0;
}

// The system menu holds the item (a separator is no item).
bool SystemMenuLists(const std::vector<MenuItemInfo>& items, UINT id) {
  for (const MenuItemInfo& item : items)
    if (!item.separator && item.id == id) return true;
  return false;
}

}  // namespace

// The program's waits call this. A scripted run is handed back in one of three ways: the condition
// holds (true), too many turns pass with nothing new (false), or a time limit is over (false).
// Otherwise it returns and the program goes on looking.
void OperatorTurn(Waiting what) {
  // Only the main thread takes part in the baton. If another thread handed it back, the test would
  // act while the main thread was still running.
  if (!IsProgramMainThread()) {
    std::this_thread::yield();
    return;
  }
  g_waiting = what;
  if (!g_scripted) {
    // Free running has no test to wait for: the hook acts on the program's own thread, and the
    // short real sleep keeps a polling loop from using a whole processor.
    if (g_free_hook) g_free_hook();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return;
  }
  std::unique_lock<std::mutex> lock(g_baton_mutex);
  if (!g_done) return;
  uint64_t change = ChangeCount();
  // Time that passed only in the program's idle waits for input is nothing
  // new: a key prompt that sleeps between its looks still waits stably.
  const uint64_t now = NowMicros() - IdleMicros();
  if (change != g_last_change || now != g_last_now) {
    g_last_change = change;
    g_last_now = now;
    g_stable_turns = 0;
    // The condition runs on the program's thread with the baton mutex held, so it must not call
    // RunUntil, which locks the same mutex. It is asked only after the change count or the clock
    // has moved; a condition that depends on anything else can become true unnoticed.
    if ((*g_done)()) {
      HandBack(lock, true);
      return;
    }
  } else if (++g_stable_turns > kStableTurns) {
    // Reached on the 3001st unchanged turn in a row, since the counter is raised first and must
    // exceed 3000.
    HandBack(lock, false);
    return;
  }
  // The clocks are compared on one turn in 256 only, which keeps this loop cheap. A run can
  // therefore go past its limit by up to 255 further turns.
  if ((++g_turns & 255) == 0 &&
      (NowMicros() > g_sim_deadline || std::chrono::steady_clock::now() > g_real_deadline)) {
    HandBack(lock, false);
  }
}

// Most of what a PC consists of lives in process-wide state, so the constructor puts each part
// back to its start; otherwise files, windows, failure rules or an exit code from an earlier PC
// would show up in this one.
Pc::Pc(const PcOptions& options) {
  if (g_current) throw std::logic_error("one PC at a time");
  g_current = this;
  // Under TMPDIR when it is set, so that a test can see what is left behind.
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp != nullptr && *temp != 0 ? temp : "/tmp") + "/kxpc.XXXXXX";
  // mkdtemp writes the unique name over the X characters in place, so afterwards pattern holds the
  // path of the folder it made.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the PC's root folder");
  root_ = pattern;
  ResetClock(options.simulated_time, options.counter_origin, options.has_performance_counter,
             options.sleep_granularity_micros);
  ResetFileSystem(root_);
  SetElevated(options.elevated);
  ResetMutexes();
  ClearJournal();
  SetLocalTimeOrigin(options.local_year, options.local_month, options.local_day, options.local_hour,
                     options.local_minute, options.local_second);
  ResetRegistry();
  ResetUi(options.language, options.fixed_frame);
  Ui().display.dpi = options.dpi;
  Ui().display.system_dpi = options.dpi;
  Ui().display.screen = options.screen;
  Ui().display.work_area = options.work_area;
  Ui().display.dpi_calls = options.dpi_calls;
  ForgetGlobalMemory();
  ClearResources();
  // Without an embedded script the resources stay cleared until a test supplies some through
  // SetResourceText.
  if (kxp_resource_script != nullptr) LoadResourceScript(kxp_resource_script, ScriptHeaders());
  g_scripted = true;
  g_free_hook = nullptr;
  g_started = false;
  g_ran_before = false;
  g_finished = false;
  g_exit_code = 0;
  BeginProgram();  // a program that ended on an earlier PC does not end this one
  g_waiting = Waiting::kNothing;
  g_turn = Turn::kTest;
  g_done = nullptr;
  ClearFailures();
  ResetSlowOpens();
  ResetConsole();
}

namespace {
// Belongs to the process and not to one Pc: once set, it runs for every Pc destroyed later, until
// it is replaced or set to an empty function.
std::function<void(const Pc&)> g_power_off_check;
}

void Pc::SetPowerOffCheck(std::function<void(const Pc&)> check) {
  g_power_off_check = std::move(check);
}

// The order matters. The program's threads end first, so nothing runs during the teardown; the
// check then still finds the handles, windows and files as the program left them; only after that
// are they removed. g_current is cleared last, so Current() works inside the check.
Pc::~Pc() {
  Stop();
  JoinProgramThreads();
  if (g_power_off_check) g_power_off_check(*this);
  CloseAllHandles();
  ResetDevices();
  ResetUi(0x0409);
  // With an error_code, a folder that cannot be removed is reported there and does not throw out
  // of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  g_current = nullptr;
}

Pc* Pc::Current() {
  return g_current;
}

std::string Pc::MapDrive(char letter) {
  return DriveFolder(letter);
}
std::string Pc::MapDrive(char letter, const DriveOptions& options) {
  const std::string folder = DriveFolder(letter);
  SetDriveOptions(letter, options);
  return folder;
}
std::string Pc::HostPathOf(const std::string& windows_name) {
  return HostPath(windows_name.c_str());
}

uint64_t Pc::Now() {
  return NowMicros();
}
void Pc::AdvanceTime(uint64_t micros) {
  AdvanceClock(micros);
  // Time that the test lets pass while the program holds still between two
  // of its looks is the test's, not the program's: the hung-window rule
  // does not count it.
  UiShiftLastLook(micros);
}

// In scripted mode this only creates the thread; the entry function does not run until RunUntil
// passes the first turn. A program that ends by itself leaves g_started set, so Stop has to be
// called before another Start.
void Pc::Start(std::function<int()> entry) {
  if (g_started) throw std::logic_error("the program runs already");
  if (g_ran_before) ResetUiForNextProgram();
  g_ran_before = true;
  g_started = true;
  g_finished = false;
  BeginProgram();
  g_program_thread = std::thread([entry] {
    // Has to happen on the new thread and before the entry function, because OperatorTurn
    // recognises the thread that holds the baton by this mark.
    MarkProgramMainThread();
    {
      // The lock's scope ends before the entry function runs; OperatorTurn locks the same mutex
      // from inside it.
      std::unique_lock<std::mutex> lock(g_baton_mutex);
      if (g_scripted) g_baton_cv.wait(lock, [] { return g_turn == Turn::kProgram; });
    }
    int code;
    try {
      code = entry();
    } catch (const ProcessExit& e) {
      code = static_cast<int>(e.code);
    }
    EndProgram(static_cast<unsigned>(code));
    CloseProgramMutexes();  // the process's handles go with it
    std::unique_lock<std::mutex> lock(g_baton_mutex);
    g_exit_code = static_cast<int>(ProgramExitCode());
    g_finished = true;
    g_waiting = Waiting::kEnded;
    NoteChange();
    // g_finished is already set, so a condition that waits for Ended() is met here. If the
    // condition is still false, the program's end finishes the run with false.
    g_run_result = g_done ? (*g_done)() : true;
    g_turn = Turn::kTest;
    g_baton_cv.notify_all();
  });
}

bool Pc::RunUntil(const std::function<bool()>& done, double max_sim_seconds,
                  double max_real_seconds) {
  // With no program to run, or in free running, nothing is waited for: the condition is asked
  // once, on the caller's thread.
  if (!g_started || g_finished || !g_scripted) return done();
  std::unique_lock<std::mutex> lock(g_baton_mutex);
  g_done = &done;
  // Simulated time counts in microseconds from now: a limit of 2.5 seconds puts the deadline
  // 2,500,000 after the present reading. The real limit guards against a program whose simulated
  // clock stands still.
  g_sim_deadline = NowMicros() + static_cast<uint64_t>(max_sim_seconds * 1e6);
  g_real_deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int64_t>(max_real_seconds * 1000));
  g_last_change = ~0ull;
  g_stable_turns = 0;
  g_turn = Turn::kProgram;
  g_baton_cv.notify_all();
  g_baton_cv.wait(lock, [] { return g_turn == Turn::kTest; });
  // The condition belongs to the caller and may be gone after the return, so the pointer to it is
  // dropped.
  g_done = nullptr;
  return g_run_result;
}

bool Pc::RunUntilWaiting(double max_sim_seconds) {
  // Runs until the program has been waiting with nothing new for a while.
  RunUntil([] { return false; }, max_sim_seconds);
  // The run's own result is always false here and is ignored. True means only that the program has
  // not ended, and also comes back when the simulated limit ran out first.
  return !g_finished;
}

Waiting Pc::NowWaiting() const {
  return g_waiting;
}
bool Pc::Ended() const {
  return g_finished;
}
int Pc::ExitCode() const {
  return g_exit_code;
}

void Pc::Stop() {
  if (!g_started) return;
  if (!g_finished) {
    // Marks the program as ended before it gets the turn, so that its blocking calls find this out
    // as soon as they go on.
    EndProgram(0xDEAD);
    if (g_scripted) {
      std::unique_lock<std::mutex> lock(g_baton_mutex);
      static const std::function<bool()> never = [] { return false; };
      g_done = &never;
      // The limits are put out of reach so that the program has time to unwind. The wait below is
      // for g_finished, not for the turn.
      g_sim_deadline = ~0ull;
      g_real_deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
      g_turn = Turn::kProgram;
      g_baton_cv.notify_all();
      g_baton_cv.wait(lock, [] { return g_finished.load(); });
      g_done = nullptr;
    }
  }
  // The thread must be joined before Start can assign a new one: assigning to a std::thread that
  // is still joinable terminates the process.
  if (g_program_thread.joinable()) g_program_thread.join();
  JoinProgramThreads();
  CloseProgramMutexes();
  // g_finished and the exit code are left alone, so Ended() and ExitCode() still answer after
  // Stop, until the next Start or Pc.
  g_started = false;
}

// Call it before Start. A thread already waiting for its first turn would stay there, since
// RunUntil passes no baton in free running. Scripted mode returns with the next Pc.
void Pc::SetFreeRunning(std::function<void()> on_turn) {
  g_scripted = false;
  g_free_hook = std::move(on_turn);
}

void Pc::SetAfterPaint(std::function<void()> after_paint) {
  Ui().after_paint = std::move(after_paint);
}

// ---- hands
void Pc::KeyDown(int vk) {
  UiSetKey(vk, true);
}
void Pc::KeyUp(int vk) {
  UiSetKey(vk, false);
}
bool Pc::IsKeyDown(int vk) const {
  return UiKeyDown(vk);
}

// Holds the key down until the program has looked at it, then releases it whether or not it was
// seen. False means that the run ended before any look.
bool Pc::PressKey(int vk) {
  UiSetKey(vk, true);
  bool seen = RunUntil([vk] { return UiKeySeen(vk); });
  UiSetKey(vk, false);
  return seen;
}

// True says that the menu lists the item, not that its command has run: the click is only posted,
// and the program handles it during a later run.
bool Pc::PickMenu(UINT id) {
  UiWindow* w = MainUiWindow();
  if (!w) return false;
  bool listed = false;
  for (const MenuItemInfo& item : FileMenu()) listed = listed || (!item.separator && item.id == id);
  if (!listed) return false;
  if (!w->enabled) return true;  // a modal dialog is open: the click goes nowhere
  // The pick is stored before the click is posted, so it is already there when the program handles
  // the click on the menu bar.
  UiPostPick(id);
  PostMessageA(w->handle, WM_NCLBUTTONDOWN, HTMENU, 0);
  return true;
}

bool Pc::PickMenuWithKeyboard(UINT id) {
  UiWindow* w = MainUiWindow();
  if (!w || !PickMenu(id)) return false;
  UiMarkPickByKeyboard(id);
  return true;
}

void Pc::ClickMenuBar() {
  if (UiWindow* w = MainUiWindow()) PostMessageA(w->handle, WM_NCLBUTTONDOWN, HTMENU, 0);
}
void Pc::ClickCloseBox() {
  if (UiWindow* w = MainUiWindow()) PostMessageA(w->handle, WM_NCLBUTTONDOWN, HTCLOSE, 0);
}
void Pc::PressSystemKey(int vk) {
  // Bit 29 of lParam is the context code of WM_SYSKEYDOWN: it says that ALT is held while the key
  // goes down.
  if (UiWindow* w = MainUiWindow())
    PostMessageA(w->handle, WM_SYSKEYDOWN, static_cast<WPARAM>(vk), LPARAM{1} << 29);
}

void Pc::PostKeyDown(int vk) {
  if (UiWindow* w = MainUiWindow()) PostMessageA(w->handle, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
}

bool Pc::PickSystemMenuWithKeyboard(UINT id) {
  UiWindow* w = MainUiWindow();
  if (!w || !SystemMenuLists(SystemMenu(), id)) return false;
  if (!w->enabled) return true;  // a modal dialog is open: the keys go to it
  // The menu loop is entered and left before the command arrives, the order in which the program
  // takes these messages from its queue.
  PostMessageA(w->handle, WM_ENTERMENULOOP, FALSE, 0);
  PostMessageA(w->handle, WM_EXITMENULOOP, FALSE, 0);
  // Repeats the window, message and wParam of the WM_EXITMENULOOP posted above; a change to one
  // must be made to the other.
  MSG mark{};
  mark.hwnd = w->handle;
  mark.message = WM_EXITMENULOOP;
  mark.wParam = FALSE;
  UiPressEnterOnTake(mark);
  PostMessageA(w->handle, WM_SYSCOMMAND, id, 0);
  return true;
}

std::vector<MenuItemInfo> Pc::SystemMenu() const {
  std::vector<MenuItemInfo> out;
  UiWindow* w = MainUiWindow();
  std::vector<RcMenuItem>* items = w ? SystemMenuItems(w->handle) : nullptr;
  if (!items) return out;
  for (const RcMenuItem& item : *items)
    out.push_back(MenuItemInfo{item.id, item.text, item.separator});
  return out;
}

bool Pc::PickSystemMenu(UINT id) {
  UiWindow* w = MainUiWindow();
  if (!w || !SystemMenuLists(SystemMenu(), id)) return false;
  if (!w->enabled) return true;  // a modal dialog is open: the click goes nowhere
  PostMessageA(w->handle, WM_SYSCOMMAND, id, 0);
  return true;
}

// The window is not resized here. The program is told of the new DPI and given a suggested
// rectangle, and moves the window itself; without a main window only the display's values change.
void Pc::ChangeDisplay(int dpi, RECT work_area) {
  UiWindow* w = MainUiWindow();
  const int old_dpi = Ui().display.dpi;
  Ui().display.dpi = dpi;
  Ui().display.work_area = work_area;
  if (!w) return;
  const RECT r = w->rect;
  // The top left corner stays and the size is scaled. From 96 to 144 DPI, a window from 100 to 900
  // gets the right edge 100 + 800 * 144 / 96 = 1300. Multiplying first matters: in whole numbers
  // 144 / 96 is 1, and the size would not change.
  Ui().display.suggested = RECT{r.left, r.top, r.left + (r.right - r.left) * dpi / old_dpi,
                                r.top + (r.bottom - r.top) * dpi / old_dpi};
  // The message carries a pointer and is handled after this method has returned, so the rectangle
  // lives in the display state and not in a local variable.
  PostMessageA(w->handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&Ui().display.suggested));
}

std::optional<std::u16string> Pc::ClipboardText() const {
  // No text at all gives nullopt, which keeps it apart from a clipboard that holds an empty text.
  if (!Ui().clipboard_has_text) return std::nullopt;
  return Ui().clipboard_text;
}

uint64_t Pc::ClipboardSequence() const {
  return Ui().clipboard_sequence;
}

std::vector<ShellExecuteRecord> Pc::ShellExecutes() const {
  return Ui().shell_executes;
}

// ---- message boxes
std::optional<MessageBoxRecord> Pc::OpenMessageBox() const {
  return UiOpenBox();
}
std::vector<MessageBoxRecord> Pc::MessageBoxes() const {
  return UiBoxes();
}
bool Pc::AnswerMessageBox(int answer) {
  return UiAnswerBox(answer);
}

bool Pc::AnswerMessageBoxWithEnter() {
  const std::optional<MessageBoxRecord> box = UiOpenBox();
  if (!box) return false;
  // The box closes on ENTER's key-down; the key is still down when it has
  // gone, up only after the program's next look.
  UiPressUntilLooked(VK_RETURN);
  Ui().box_answered_with_enter = true;
  return UiAnswerBox(MessageBoxDefaultAnswer(box->type));
}

// ---- dialogs
std::optional<std::string> Pc::OpenDialog() const {
  UiWindow* d = FindUiWindow(UiOpenDialog());
  if (!d) return std::nullopt;
  return d->template_name;
}

std::vector<DialogItemInfo> Pc::DialogItems() const {
  std::vector<DialogItemInfo> out;
  UiWindow* d = FindUiWindow(UiOpenDialog());
  if (!d) return out;
  for (HWND h : d->items) {
    UiWindow* i = FindUiWindow(h);
    out.push_back(DialogItemInfo{i->item_id, i->item_kind, i->title, i->x, i->y, i->cx, i->cy, 0});
  }
  return out;
}

std::string Pc::DialogCaption() const {
  UiWindow* d = FindUiWindow(UiOpenDialog());
  return d ? d->title : std::string();
}

std::string Pc::DialogItemText(int id) const {
  UiWindow* item = FindUiWindow(GetDlgItem(UiOpenDialog(), id));
  // An empty string can mean an item without text, an unknown id or no open dialog; DialogItems
  // tells these apart.
  return item ? item->title : std::string();
}

bool Pc::ClickDialogButton(int id) {
  HWND d = UiOpenDialog();
  HWND item = GetDlgItem(d, id);
  if (!item) return false;
  // The high word 0 is BN_CLICKED. The message is posted, so the dialog acts on it only when the
  // program runs again.
  PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(item));
  return true;
}

bool Pc::TypeDialogText(int id, const std::string& text) {
  HWND d = UiOpenDialog();
  UiWindow* item = FindUiWindow(GetDlgItem(d, id));
  if (!item) return false;
  // Replaces the whole text at once, not key by key. The item shows it immediately, while the
  // dialog learns of it later from the posted EN_CHANGE.
  item->title = text;
  NoteChange();
  PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, 0x0300 /* EN_CHANGE */),
               reinterpret_cast<LPARAM>(item->handle));
  return true;
}

void Pc::SendDialogMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (HWND d = UiOpenDialog()) PostMessageA(d, msg, wp, lp);
}

// ---- eyes
std::string Pc::WindowTitle() const {
  UiWindow* w = MainUiWindow();
  return w ? w->title : std::string();
}
bool Pc::WindowExists() const {
  return MainUiWindow() != nullptr;
}
RECT Pc::WindowRect() const {
  UiWindow* w = MainUiWindow();
  return w ? w->rect : RECT{0, 0, 0, 0};
}

std::vector<MenuItemInfo> Pc::FileMenu() const {
  std::vector<MenuItemInfo> out;
  UiWindow* w = MainUiWindow();
  if (!w || !w->menu) return out;
  auto it = Ui().menus.find(w->menu);
  if (it == Ui().menus.end() || it->second->items.empty()) return out;
  // Only the first entry of the menu bar is read, and only its direct children; a window without a
  // menu gives an empty list.
  for (const RcMenuItem& item : it->second->items.front().children)
    out.push_back(MenuItemInfo{item.id, item.text, item.separator});
  return out;
}

std::vector<COLORREF> Pc::Pixels() const {
  UiWindow* w = MainUiWindow();
  return w ? w->pixels : std::vector<COLORREF>();
}

RECT Pc::ClientRect() const {
  UiWindow* w = MainUiWindow();
  return w ? RECT{0, 0, w->client_w, w->client_h} : RECT{0, 0, 0, 0};
}

uint64_t Pc::PixelWrites() const {
  return Ui().pixel_writes;
}

void Pc::Fail(const FailRule& rule) {
  AddFailRule(rule);
}

void Pc::ClearFailures() {
  ClearFailRules();
}

std::string Pc::FolderSecurity(const std::string& windows_name) {
  return FolderSecurityOf(windows_name);
}

bool Pc::MutexExists(const std::string& name) const {
  return NamedMutexExists(name);
}

std::vector<std::string> Pc::Journal() const {
  return kxp::Journal();
}

void Pc::SetResourceText(const std::string& rc_text) {
  // Uses the same headers as the embedded script, so a test's text can include command_ids.h where
  // the program provides it.
  LoadResourceScript(rc_text, ScriptHeaders());
}

}  // namespace kxp
