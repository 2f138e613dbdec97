// Message boxes and modal dialogs of the stand-in, answered by the operator,
// the items of a dialog, and the asynchronous key state.
#include <algorithm>
#include <mutex>

#include "platform/ui_internal.h"

namespace kxp {

namespace {

// What IsDialogMessage does with the keys of a dialog: Escape is Cancel,
// ENTER the default button (OK). True when the message was taken.
bool DialogKey(HWND dialog, const MSG& m) {
  if (m.message != WM_KEYDOWN) return false;
  UiWindow* target = FindUiWindow(m.hwnd);
  if (m.hwnd != dialog && (!target || target->parent != dialog)) return false;
  if (m.wParam == VK_ESCAPE) {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  if (m.wParam == VK_RETURN) {
    // The dialog takes ENTER's key-down; the key is still down after it.
    UiPressUntilLooked(VK_RETURN);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    return true;
  }
  return false;
}

}  // namespace

// The dialog's own procedure goes first. A nonzero result is final, while zero, or having no
// procedure, falls through to the defaults below.
LRESULT DialogWindowProc(UiWindow* d, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = d->handle;
  INT_PTR handled = d->dialog_proc ? d->dialog_proc(h, msg, wp, lp) : FALSE;
  if (handled) return handled;
  switch (msg) {
    case WM_CLOSE:  // default dialog processing turns a close into Cancel
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_PAINT:
    case WM_ERASEBKGND:
      // PeekMessageA reports WM_PAINT for a visible window as long as invalid is set, and does so
      // ahead of timers.
      d->invalid = false;
      d->erase = false;
      return 1;
    default:
      return 0;
  }
}

}  // namespace kxp

using namespace kxp;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxRecord record;
  if (UiWindow* o = FindUiWindow(owner)) record.owner_title = o->title;
  record.text = text ? text : "";
  record.caption_null = caption == nullptr;
  record.caption = caption ? caption : "Error";
  record.type = type;
  int index;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    g_ui->boxes.push_back(record);
    index = static_cast<int>(g_ui->boxes.size()) - 1;
    g_ui->open_box = index;
  }
  NoteChange();
  // The box is modal: its owner takes no input meanwhile and hears of it
  // (WM_ENABLE), as with a dialog.
  UiWindow* owner_window = FindUiWindow(owner);
  const bool disabled_owner = owner_window && !owner_window->destroyed && owner_window->enabled;
  if (disabled_owner) {
    owner_window->enabled = false;
    SendMessageA(owner, WM_ENABLE, FALSE, 0);
  }
  for (;;) {
    int answer;
    {
      std::lock_guard<std::mutex> lock(g_input_mutex);
      answer = g_ui->boxes[index].answer;
      if (answer != 0) g_ui->open_box = -1;
    }
    if (answer != 0) {
      NoteChange();
      UiWindow* o = FindUiWindow(owner);
      if (disabled_owner && o && !o->destroyed) {
        o->enabled = true;
        SendMessageA(owner, WM_ENABLE, TRUE, 0);
      }
      // A held ENTER repeats (lParam bit 30: it was down before) into the
      // owner, which has the focus again.
      if (g_ui->box_answered_with_enter && o && !o->destroyed)
        PostMessageA(owner, WM_KEYDOWN, VK_RETURN, 1 | (LPARAM{1} << 30));
      g_ui->box_answered_with_enter = false;
      return answer;
    }
    if (IsProgramThread()) CheckAlive();
    NoteQueueLook();
    ServeSentCalls();  // the box's own loop serves calls into the windows
    OperatorTurn(Waiting::kMessageBox);
  }
}

// ---------------------------------------------------------------- dialogs
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND owner, DLGPROC proc, LPARAM param) {
  const RcDialog* tpl = FindDialogResource(template_name);
  if (!tpl) {
    SetLastError(1814);
    return -1;
  }
  auto d = std::make_unique<UiWindow>();
  d->handle = reinterpret_cast<HWND>(NextUiHandle());
  d->class_name = "#32770";
  d->title = tpl->caption;
  d->is_dialog = true;
  d->dialog_proc = proc;
  d->template_name = tpl->name;
  d->parent = owner;
  d->visible = true;
  d->rect = RECT{tpl->x, tpl->y, tpl->x + tpl->cx, tpl->y + tpl->cy};
  HWND hdlg = d->handle;
  for (const RcDialogItem& it : tpl->items) {
    auto item = std::make_unique<UiWindow>();
    item->handle = reinterpret_cast<HWND>(NextUiHandle());
    item->parent = hdlg;
    item->item_id = it.id;
    item->item_kind = it.kind;
    item->title = it.text;
    item->x = it.x;
    item->y = it.y;
    item->cx = it.cx;
    item->cy = it.cy;
    item->visible = true;
    d->items.push_back(item->handle);
    g_ui->windows[item->handle] = std::move(item);
  }
  g_ui->windows[hdlg] = std::move(d);
  g_ui->window_order.push_back(hdlg);
  UiWindow* owner_window = FindUiWindow(owner);
  bool owner_was_enabled = owner_window ? owner_window->enabled : false;
  if (owner_window) owner_window->enabled = false;  // modal: the owner takes no input
  if (owner_window && owner_was_enabled) SendMessageA(owner, WM_ENABLE, FALSE, 0);
  g_ui->open_dialogs.push_back(hdlg);
  NoteChange();

  UiWindow* dw = FindUiWindow(hdlg);
  HWND focus = dw->items.empty() ? nullptr : dw->items.front();
  SendMessageA(hdlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  bool quit = false;
  int quit_code = 0;
  while (!FindUiWindow(hdlg)->dialog_ended) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!SentCallsWaiting()) WaitForNextMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
      break;
    }
    if (DialogKey(hdlg, m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  UiWindow* done = FindUiWindow(hdlg);
  INT_PTR result = done->dialog_result;
  DestroyWindowTree(done);
  g_ui->open_dialogs.pop_back();
  if (owner_window) owner_window->enabled = owner_was_enabled;
  NoteChange();
  UiWindow* owner_after = FindUiWindow(owner);
  if (owner_after && owner_was_enabled && !owner_after->destroyed)
    SendMessageA(owner, WM_ENABLE, TRUE, 0);
  if (quit) PostQuitMessage(quit_code);
  return result;
}

// Only marks the dialog. The window stays alive until the current handler returns and the loop in
// DialogBoxParamA sees the mark and destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  UiWindow* d = FindUiWindow(dialog);
  if (!d || !d->is_dialog) return FALSE;
  d->dialog_ended = true;
  d->dialog_result = result;
  NoteChange();
  return TRUE;
}

// Searches in template order, so the first of several items with the same id wins.
HWND GetDlgItem(HWND dialog, int id) {
  UiWindow* d = FindUiWindow(dialog);
  if (!d) return nullptr;
  for (HWND h : d->items) {
    UiWindow* item = FindUiWindow(h);
    if (item && item->item_id == id) return h;
  }
  return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  if (OnOtherProgramThread()) {
    // The queued call owns this copy. When the main thread serves it, the same function runs again
    // and takes the direct path below.
    std::string copy = text ? text : "";
    return static_cast<BOOL>(
        CallOnMainThread([dialog, id, copy] { return SetDlgItemTextA(dialog, id, copy.c_str()); }));
  }
  UiWindow* item = FindUiWindow(GetDlgItem(dialog, id));
  if (!item) return FALSE;
  item->title = text ? text : "";
  NoteChange();
  return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  // The main thread writes straight into the caller's buffer, which must stay valid while this
  // thread waits.
  if (OnOtherProgramThread())
    return static_cast<UINT>(CallOnMainThread(
        [=] { return static_cast<LRESULT>(GetDlgItemTextA(dialog, id, text, size)); }));
  UiWindow* item = FindUiWindow(GetDlgItem(dialog, id));
  if (!item || size <= 0) {
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  // One byte is kept for the NUL: title "Hello" with size 4 gives n = 3, stores "Hel" and returns
  // 3.
  UINT n = static_cast<UINT>(std::min<size_t>(item->title.size(), size - 1));
  std::memcpy(text, item->title.data(), n);
  text[n] = 0;
  return n;
}

SHORT GetAsyncKeyState(int key) {
  if (IsProgramThread()) CheckAlive();
  bool down;
  {
    std::lock_guard<std::mutex> lock(g_input_mutex);
    down = g_ui->key_down[key & 0xFF] != 0;
    if (down) g_ui->key_seen[key & 0xFF] = true;
    if (down && g_ui->key_up_after_look[key & 0xFF]) {
      g_ui->key_down[key & 0xFF] = 0;
      g_ui->key_up_after_look[key & 0xFF] = false;
      NoteChange();
    }
  }
  // The operator acts right after the program has looked at the key, so a
  // key pressed now is seen by the program's next look, as in real life.
  if (IsProgramMainThread()) OperatorTurn(Waiting::kKeys);
  return down ? static_cast<SHORT>(0x8000) : 0;
}
