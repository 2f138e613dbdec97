// The headless PC of the stand-in, as tests and the terminal demo drive it:
// drives, clock, the program's run, the scripted operator's hands and eyes,
// and failures injected into the calls the program makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_record.h"
#include "platform/drive_options.h"
#include "platform/fault_rules.h"
#include "platform/operator_turns.h"
#include "platform/winapi.h"

namespace kxp {

struct PcOptions {
  bool simulated_time = true;
  // The user's default language (GetUserDefaultLangID); 0x0409 English,
  // 0x0c0a Spanish.
  LANGID language = 0x0409;
  // Performance counter value at power-on, in counter ticks (10 MHz).
  uint64_t counter_origin = 0;
  bool has_performance_counter = true;
  // How long a tick of Sleep lasts: 0 sleeps exactly what is asked; 15600
  // is Windows' default, where Sleep(1) lasts 15.6 ms.
  uint64_t sleep_granularity_micros = 0;
  // Thickness in pixels of the frame of a top-level window without a sizing
  // border (no WS_THICKFRAME), such as the main window. The system metrics
  // report the sizing frame (SM_CXFRAME and SM_CYFRAME, 4), which the program
  // sizes its window by, so the default gives the main window the nominal
  // 640 x 396 client area. A real PC draws such a frame thinner: 3, as under
  // Wine, gives 642 x 398. Painting must be right in every such client area.
  int fixed_frame = 4;
  // The monitor: its pixel density (96 is 100 %, 192 is 200 %), the screen
  // and its work area (the screen less the task bar), and whether user32
  // offers the per-monitor DPI calls (false: Windows before 10 1607).
  int dpi = 96;
  RECT screen{0, 0, 1024, 768};
  RECT work_area{0, 0, 1024, 738};
  bool dpi_calls = true;
  // The program runs as administrator ("Run as administrator"). Otherwise
  // the Windows folder (C:\Windows and everything below it) and the program
  // folders (C:\Program Files, C:\Program Files (x86)) refuse every
  // change with ERROR_ACCESS_DENIED, as Windows does for a program started
  // as a standard user whose manifest asks for no elevation (a 64-bit program,
  // or one with a manifest, gets no file virtualization).
  bool elevated = false;
  // Local time at power-on (GetLocalTime adds the time since).
  int local_year = 2026, local_month = 3, local_day = 14, local_hour = 9, local_minute = 30,
      local_second = 0;
};

struct DialogItemInfo {
  int id;
  std::string kind;  // the template statement: "PUSHBUTTON", "LTEXT", "GROUPBOX", ...
  std::string text;
  int x, y, cx, cy;
  DWORD style;
};

struct MenuItemInfo {
  UINT id;           // 0 for a separator
  std::string text;  // "" for a separator
  bool separator;
};

class Pc {
 public:
  explicit Pc(const PcOptions& options = PcOptions());
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
  static Pc* Current();

  // ---- drives and folders: every PC gets a fresh temporary root folder;
  // drive C: is <root>/C and the working directory is C:\Work.
  const std::string& Root() const { return root_; }
  std::string MapDrive(char letter);  // creates <root>/<letter>, returns it
  std::string MapDrive(char letter, const DriveOptions& options);
  std::string HostPathOf(const std::string& windows_name);

  // ---- clock (microseconds since power-on)
  uint64_t Now();
  // Advances simulated time with no program running (devices act).
  void AdvanceTime(uint64_t micros);

  // ---- the program
  // Starts entry on the program's main thread (it returns WinMain's code).
  void Start(std::function<int()> entry);
  // Gives the program the turn until `done` holds at a point where the
  // program waits for the operator (a key, a message, a box, a dialog) or has
  // ended. Returns false when that did not happen within the limits.
  bool RunUntil(const std::function<bool()>& done, double max_sim_seconds = 900,
                double max_real_seconds = 60);
  // Runs until the program waits for the operator again, with nothing for it.
  bool RunUntilWaiting(double max_sim_seconds = 900);
  Waiting NowWaiting() const;
  bool Ended() const;
  int ExitCode() const;
  // Ends the program if it still runs (as if the PC were switched off).
  void Stop();

  // ---- the operator's hands
  void KeyDown(int vk);
  void KeyUp(int vk);
  bool IsKeyDown(int vk) const;
  // Presses the key, lets the program run until it has seen it down, then
  // releases it.
  bool PressKey(int vk);
  // Chooses a command of the main window's menu as a mouse would: a click on
  // the menu bar, then the item. Returns false when the menu has no such item.
  bool PickMenu(UINT id);
  // The same with the keyboard: the menu closes on ENTER's key-down, and
  // ENTER is still down at the program's next look (then it goes up).
  bool PickMenuWithKeyboard(UINT id);
  // Posts the raw messages of a click on the menu bar, the close box, or a
  // system key (Alt+F4), for tests of what the program does with them.
  void ClickMenuBar();
  void ClickCloseBox();
  void PressSystemKey(int vk);
  // Posts a key-down message (as a keyboard would, to the window in front);
  // a modifier held with KeyDown shows in GetKeyState.
  void PostKeyDown(int vk);
  // Chooses an item of the main window's system menu (its WM_SYSCOMMAND);
  // false when the system menu has no such item.
  bool PickSystemMenu(UINT id);
  // The system menu opened and its item chosen with ENTER: the menu loop's
  // WM_ENTERMENULOOP and WM_EXITMENULOOP, ENTER down as the loop ends (up
  // again after the program's next look at it), then the item.
  bool PickSystemMenuWithKeyboard(UINT id);
  std::vector<MenuItemInfo> SystemMenu() const;
  // The window moves to a monitor of another density, or the user changes
  // it: the monitor takes the density and work area and the window gets
  // WM_DPICHANGED with the suggested rectangle (its rectangle scaled about
  // its top-left corner).
  void ChangeDisplay(int dpi, RECT work_area);

  // ---- the desktop around the program
  // Another program's window comes to the front (true) or ours does again.
  void SetForeignForeground(bool foreign);
  // The main window's close box is greyed (its system menu's SC_CLOSE).
  bool CloseBoxGrayed() const;
  // The reason the main window gave for holding a shut-down; "" for none.
  std::string ShutdownBlockReason() const;
  // The program thread's continuous execution state, and every request.
  DWORD ExecutionState() const;
  std::vector<DWORD> ExecutionStateCalls() const;
  // Windows asks whether the session may end: the query is sent to the main
  // window (served in the program's next look at its queue), and its answer
  // is kept once the program has given it.
  void QueryEndSession();
  std::optional<LRESULT> EndSessionAnswer() const;
  // A forced end of the session ("Shut down anyway", a forced restart):
  // WM_QUERYENDSESSION (ENDSESSION_CRITICAL) and then WM_ENDSESSION (TRUE)
  // are sent to the main window at the simulated time, whatever the first
  // answer, and the process ends as soon as the window procedure has
  // returned from WM_ENDSESSION: nothing after it runs.
  void EndSession(uint64_t at_micros = 0);
  // The PC goes to sleep (PBT_APMSUSPEND) or wakes (PBT_APMRESUMEAUTOMATIC):
  // WM_POWERBROADCAST sent to the main window at the simulated time.
  void PowerBroadcast(WPARAM event, uint64_t at_micros = 0);
  // The hung-window rule: the longest stretch of simulated time in which
  // the program's main thread, with its window up, did not look at its
  // queue (a message sent to the window waited that long). Windows calls a
  // window that takes no sent message within 5 s "not responding".
  uint64_t LongestWithoutLookMicros() const;
  static constexpr uint64_t kNotRespondingMicros = 5'000'000;
  // For tests of the rule itself: forgets the longest stretch so far.
  void ForgetLongestWithoutLook();
  // Called as every PC is switched off (the test support fails a test whose
  // program left its window not responding).
  static void SetPowerOffCheck(std::function<void(const Pc&)> check);
  // Another program sends WM_CLOSE to the main window; the program takes it
  // in its next look at the queue, wherever it waits.
  void SendCloseFromOutside();
  // Another program sends the message to the main window at the simulated
  // time (the program takes it in its first look at its queue from then
  // on, wherever it waits); `answered` runs on the program's thread right
  // after the window procedure, with its result, and may look at the PC.
  void SendAt(uint64_t at_micros, UINT msg, std::function<void(LRESULT)> answered = nullptr,
              WPARAM wp = 0, LPARAM lp = 0);
  // Every progress call on the taskbar button, in order.
  std::vector<TaskbarCall> TaskbarCalls() const;

  // ---- message boxes
  std::optional<MessageBoxRecord> OpenMessageBox() const;
  std::vector<MessageBoxRecord> MessageBoxes() const;
  // False when no box is open or it has no button for `answer`.
  bool AnswerMessageBox(int answer = IDOK);
  // ENTER in the open box: its default button.
  bool AnswerMessageBoxWithEnter();

  // ---- dialogs
  std::optional<std::string> OpenDialog() const;  // template name
  std::vector<DialogItemInfo> DialogItems() const;
  std::string DialogCaption() const;
  std::string DialogItemText(int id) const;
  bool ClickDialogButton(int id);
  bool TypeDialogText(int id, const std::string& text);
  // Sends a message to the open dialog's procedure (Escape, WM_COMMAND IDCANCEL).
  void SendDialogMessage(UINT msg, WPARAM wp, LPARAM lp);

  // ---- the operator's eyes
  std::string WindowTitle() const;
  bool WindowExists() const;
  RECT WindowRect() const;
  std::vector<MenuItemInfo> FileMenu() const;  // items of the first popup
  // The main window's client area: 640 x 396 pixels with the default frame
  // (PcOptions::fixed_frame), COLORREF values row by row.
  std::vector<COLORREF> Pixels() const;
  RECT ClientRect() const;
  // Window pixel counts of painting, for tests of the paint path.
  uint64_t PixelWrites() const;
  // The clipboard's Unicode text; nullopt when it holds none.
  std::optional<std::u16string> ClipboardText() const;
  // Grows with every change of the clipboard (as GetClipboardSequenceNumber).
  uint64_t ClipboardSequence() const;
  // Every ShellExecute call so far: verb, file, show command.
  std::vector<ShellExecuteRecord> ShellExecutes() const;

  // ---- the terminal demo: the program runs freely in real time; the hook is
  // called on the program's thread whenever it waits for the operator.
  void SetFreeRunning(std::function<void()> on_turn);
  // Called on the program's thread after every paint of a window.
  void SetAfterPaint(std::function<void()> after_paint);

  // ---- failures
  void Fail(const FailRule& rule);
  void ClearFailures();

  // ---- security and kernel objects
  // The security descriptor (as SDDL text) a folder was created with by
  // CreateDirectoryA; "" when it was created with none.
  std::string FolderSecurity(const std::string& windows_name);
  // Named mutexes of the PC with a handle open (program and test alike).
  bool MutexExists(const std::string& name) const;
  // Flushes of files and writes to USB pipes, in order (platform/event_journal.h).
  std::vector<std::string> Journal() const;

  // ---- registry and resources
  void SetResourceText(const std::string& rc_text);  // the program's .rc

 private:
  std::string root_;
};

}  // namespace kxp
