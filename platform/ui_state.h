// Inside of the stand-in's user interface, shared by platform/ui_*.cpp and pc.cpp.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_record.h"
#include "platform/operator_turns.h"
#include "platform/resources.h"
#include "platform/winapi.h"

namespace kxp {

struct UiMenu {
  std::vector<RcMenuItem> items;
  // EnableMenuItem's flags by command (the system menu's SC_CLOSE).
  std::map<UINT, UINT> item_flags;
  std::map<int, HMENU> submenus;
};

struct UiWindow {
  HWND handle = nullptr;
  std::string class_name;
  std::string title;
  DWORD style = 0;
  WNDPROC proc = nullptr;
  HMENU menu = nullptr;
  HWND parent = nullptr;
  RECT rect{0, 0, 0, 0};
  bool visible = false;
  bool destroyed = false;
  bool enabled = true;
  HMENU system_menu = nullptr;
  bool invalid = false;
  bool erase = false;
  HBRUSH background = nullptr;
  int client_w = 0;
  int client_h = 0;
  std::vector<COLORREF> pixels;
  // Dialogs and their items.
  bool is_dialog = false;
  DLGPROC dialog_proc = nullptr;
  std::string template_name;
  bool dialog_ended = false;
  INT_PTR dialog_result = 0;
  std::vector<HWND> items;
  int item_id = 0;
  std::string item_kind;
  int x = 0, y = 0, cx = 0, cy = 0;
};

// A device-independent bitmap: 32-bit pixels 0x00RRGGBB as the program
// writes them, rows top-down or bottom-up as it asked.
struct UiBitmap {
  int width = 0;
  int height = 0;
  bool top_down = false;
  std::vector<uint32_t> bits;
};

// The one monitor: its pixel density and work area, and whether user32 offers
// the per-monitor DPI calls (Windows 10 1607 and later) or not (older ones).
struct UiDisplay {
  int dpi = 96;
  int system_dpi = 96;  // the density at logon, which GetSystemMetrics keeps
  RECT screen{0, 0, 1024, 768};
  RECT work_area{0, 0, 1024, 738};
  bool dpi_calls = true;
  RECT suggested{0, 0, 0, 0};  // WM_DPICHANGED's lParam points here
};

struct UiTimer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse_ms;
  TIMERPROC proc;
  uint64_t next_due;
};

struct UiState {
  std::map<std::string, WNDCLASSA> classes;        // keyed by upper-case name
  std::map<std::string, std::string> class_menus;  // class -> its menu's name
  std::map<HWND, std::unique_ptr<UiWindow>> windows;
  std::vector<HWND> window_order;
  std::map<HMENU, std::unique_ptr<UiMenu>> menus;
  std::map<HBITMAP, std::unique_ptr<UiBitmap>> bitmaps;
  std::map<HDC, HBITMAP> memory_dcs;  // each memory DC and the bitmap selected into it
  std::deque<MSG> queue;
  bool quit_posted = false;
  int quit_code = 0;
  std::vector<UiTimer> timers;
  std::vector<MessageBoxRecord> boxes;
  int open_box = -1;
  std::vector<HWND> open_dialogs;
  int key_down[256] = {};
  bool key_seen[256] = {};
  // A key that the operator pressed to close a box or to pick a menu item:
  // the box or menu took its key-down, and the key is still down at the
  // program's next look, after which it goes up.
  bool key_up_after_look[256] = {};
  // The open box was answered with ENTER: the key, still held as the box
  // goes, repeats into the window that gets the focus back.
  bool box_answered_with_enter = false;
  // Menu messages that, when the program takes them from its queue, mean
  // that ENTER has just gone down (a menu closed by the keyboard).
  std::vector<MSG> enter_on_take;
  // The hung-window rule: the simulated time when the main thread last
  // looked at its queue (PeekMessage, a message wait, a modal loop), and the
  // longest stretch between two looks while the main window existed.
  bool looked = false;
  uint64_t last_look = 0;
  uint64_t longest_without_look = 0;
  uint64_t wait_credit = 0;  // time spent in message waits since the last look
  // A key went down or up while no other program's window was in front: on
  // Windows its key message reaches the program's queue and ends a wait for
  // messages (MsgWaitForMultipleObjects), which the stand-in models without
  // queueing the message itself. Cleared as such a wait ends.
  bool key_change_unseen = false;
  UINT pending_pick = 0;
  bool pending_pick_by_keyboard = false;  // the item is chosen with ENTER
  uint64_t pixel_writes = 0;
  uintptr_t next_handle = 0x10000;
  LANGID language = 0x0409;
  // Frame of a top-level window without a sizing border (PcOptions).
  int fixed_frame = 4;
  // The desktop around the program (ui_desktop.cpp): another program's
  // window in the foreground, the reasons that hold a
  // shut-down, the thread's execution state and the taskbar's record.
  bool foreign_foreground = false;
  std::map<HWND, std::wstring> shutdown_reasons;
  DWORD execution_state = 0;
  std::vector<DWORD> execution_state_calls;
  std::vector<TaskbarCall> taskbar_calls;
  bool com_initialized = false;
  int end_session_answers = 0;
  LRESULT last_end_session_answer = 0;
  UiDisplay display;
  // The clipboard: open by whom, and its Unicode text (nothing else is kept).
  HWND clipboard_owner = nullptr;
  bool clipboard_open = false;
  bool clipboard_has_text = false;
  std::u16string clipboard_text;
  uint64_t clipboard_sequence = 0;  // counts every change of its contents
  std::vector<ShellExecuteRecord> shell_executes;
  int stretch_mode = 1;  // BLACKONWHITE, the default of every device context
  // The terminal demo redraws its text screen after every paint.
  std::function<void()> after_paint;
};

UiState& Ui();
void ResetUi(LANGID language, int fixed_frame = 4);
// A program starts on a PC where another one ran before (and ended or was
// killed): what the earlier program made goes, as with its process.
void ResetUiForNextProgram();
UiWindow* FindUiWindow(HWND hwnd);
// The first live top-level window (the program's main window).
UiWindow* MainUiWindow();

// Counts every change that the operator could see (pixels, boxes, dialogs,
// the program's end) so that a waiting operator re-reads only after one.
void NoteChange();
uint64_t ChangeCount();

// Called where the program waits for the operator (pc.cpp): the scripted
// operator takes its turn there.
void OperatorTurn(Waiting what);

// The items of the window's system menu, nullptr before GetSystemMenu.
std::vector<RcMenuItem>* SystemMenuItems(HWND hwnd);
// Global memory blocks go with the PC.
void ForgetGlobalMemory();

// Operator-side access (any thread).
void UiPostPick(UINT id);
void UiSetKey(int vk, bool down);
// The key goes down now and up right after the program's next look at it.
void UiPressUntilLooked(int vk);
// The pending menu pick is made with ENTER.
void UiMarkPickByKeyboard(UINT id);
// ENTER goes down (until the next look) when the program takes that message.
void UiPressEnterOnTake(const MSG& mark);
// The hung-window rule's last look moves on by time the test let pass.
void UiShiftLastLook(uint64_t micros);
// The main thread looks at its queue: sent messages are answered here.
void NoteQueueLook();
// The main thread waited that long for a message (MsgWaitForMultipleObjects).
void NoteMessageWait(uint64_t micros);
bool UiKeyDown(int vk);
bool UiKeySeen(int vk);
bool UiAnswerBox(int answer);
std::optional<MessageBoxRecord> UiOpenBox();
std::vector<MessageBoxRecord> UiBoxes();
HWND UiOpenDialog();

}  // namespace kxp
