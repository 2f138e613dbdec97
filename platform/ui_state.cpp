// The state of the stand-in's user interface and the operator's side of it:
// the windows, menus, queue, boxes and keys of the program that runs, and
// the count of changes the operator could see. Only the program's main
// thread calls into the windows; the operator's hands (other threads in the
// terminal demo) touch only the queue, the keys and the open message box,
// under g_input_mutex.
#include <algorithm>
#include <atomic>

#include "platform/ui_internal.h"

namespace kxp {

UiState* g_ui = new UiState();
std::mutex g_input_mutex;

namespace {
std::atomic<uint64_t> g_changes{0};
}  // namespace

HANDLE NextUiHandle() {
  g_ui->next_handle += 16;
  return reinterpret_cast<HANDLE>(g_ui->next_handle);
}

bool InDialog() {
  return !g_ui->open_dialogs.empty();
}

UiState& Ui() {
  return *g_ui;
}

void ResetUi(LANGID language, int fixed_frame) {
  ForgetPaintTarget();
  delete g_ui;
  g_ui = new UiState();
  g_ui->language = language;
  g_ui->fixed_frame = fixed_frame;
  NoteChange();
}

void ResetUiForNextProgram() {
  // Windows, classes, menus, timers and queued messages belong to the
  // program that ended; the operator's record of boxes, the keyboard and
  // the language belong to the PC.
  ForgetPaintTarget();
  UiState* next = new UiState();
  next->language = g_ui->language;
  next->after_paint = g_ui->after_paint;
  next->boxes = g_ui->boxes;
  next->fixed_frame = g_ui->fixed_frame;
  next->display = g_ui->display;
  next->clipboard_has_text = g_ui->clipboard_has_text;
  next->clipboard_text = g_ui->clipboard_text;
  next->clipboard_sequence = g_ui->clipboard_sequence;
  next->shell_executes = g_ui->shell_executes;
  next->longest_without_look = g_ui->longest_without_look;
  for (auto& box : next->boxes)
    if (box.answer == 0) box.answer = IDCANCEL;  // closed with its program
  std::copy(std::begin(g_ui->key_down), std::end(g_ui->key_down), std::begin(next->key_down));
  delete g_ui;
  g_ui = next;
  NoteChange();
}

UiWindow* FindUiWindow(HWND hwnd) {
  auto it = g_ui->windows.find(hwnd);
  return it == g_ui->windows.end() ? nullptr : it->second.get();
}

UiWindow* MainUiWindow() {
  for (HWND h : g_ui->window_order) {
    UiWindow* w = FindUiWindow(h);
    if (w && !w->destroyed && w->parent == nullptr && !w->is_dialog) return w;
  }
  return nullptr;
}

void NoteChange() {
  g_changes.fetch_add(1, std::memory_order_relaxed);
}
uint64_t ChangeCount() {
  return g_changes.load(std::memory_order_relaxed);
}

// ---- operator-side helpers used by pc.cpp
void UiPostPick(UINT id) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  g_ui->pending_pick = id;
}
void UiSetKey(int vk, bool down) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->key_down[vk & 0xFF] != static_cast<int>(down) && !g_ui->foreign_foreground)
    g_ui->key_change_unseen = true;
  g_ui->key_down[vk & 0xFF] = down;
  g_ui->key_up_after_look[vk & 0xFF] = false;
  if (down) g_ui->key_seen[vk & 0xFF] = false;
  NoteChange();
}
void UiPressUntilLooked(int vk) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  g_ui->key_down[vk & 0xFF] = true;
  g_ui->key_up_after_look[vk & 0xFF] = true;
  g_ui->key_seen[vk & 0xFF] = false;
  NoteChange();
}
void UiShiftLastLook(uint64_t micros) {
  if (g_ui->looked) g_ui->last_look += micros;
}
void UiMarkPickByKeyboard(UINT id) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->pending_pick == id) g_ui->pending_pick_by_keyboard = true;
}
void UiPressEnterOnTake(const MSG& mark) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  g_ui->enter_on_take.push_back(mark);
}
bool UiKeyDown(int vk) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->key_down[vk & 0xFF];
}
bool UiKeySeen(int vk) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->key_seen[vk & 0xFF];
}
std::vector<int> MessageBoxAnswers(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultAnswer(UINT type) {
  const std::vector<int> answers = MessageBoxAnswers(type);
  const size_t button = (type & MB_DEFMASK) == MB_DEFBUTTON2   ? 1
                        : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2
                                                               : 0;
  return button < answers.size() ? answers[button] : answers[0];
}

// A box can only be answered by one of its buttons.
bool UiAnswerBox(int answer) {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->open_box < 0) return false;
  const std::vector<int> answers = MessageBoxAnswers(g_ui->boxes[g_ui->open_box].type);
  if (std::find(answers.begin(), answers.end(), answer) == answers.end()) return false;
  g_ui->boxes[g_ui->open_box].answer = answer;
  NoteChange();
  return true;
}
std::optional<MessageBoxRecord> UiOpenBox() {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  if (g_ui->open_box < 0) return std::nullopt;
  return g_ui->boxes[g_ui->open_box];
}
std::vector<MessageBoxRecord> UiBoxes() {
  std::lock_guard<std::mutex> lock(g_input_mutex);
  return g_ui->boxes;
}
HWND UiOpenDialog() {
  return g_ui->open_dialogs.empty() ? nullptr : g_ui->open_dialogs.back();
}

}  // namespace kxp
