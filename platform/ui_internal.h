// What the parts of the stand-in's user interface share: its state, the
// handles it hands out, the calls of other threads into the windows, the
// paint and the end of a window. Only platform/ui_*.cpp include this header.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/ui_state.h"

namespace kxp {

// ---- state (ui_state.cpp)
extern UiState* g_ui;
// Guards what the operator's hands touch: the queue, the keys, the boxes.
extern std::mutex g_input_mutex;
HANDLE NextUiHandle();
bool InDialog();

// ---- calls from other threads and the queue (ui_messages.cpp)
bool OnOtherProgramThread();
// Runs the call on the program's main thread, waiting until it has served it.
LRESULT CallOnMainThread(std::function<LRESULT()> call);
// Runs the calls that other threads sent, on the main thread.
void ServeSentCalls();
bool SentCallsWaiting();
// Another program sends the message: the main thread serves it in its next
// PeekMessageA, as it does the calls of its own threads; nobody waits, and
// `answered` (if any) gets the window procedure's result, on the program's
// thread. With `at_micros`, not before that simulated time.
void SendFromOutside(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                     std::function<void(LRESULT)> answered = nullptr, uint64_t at_micros = 0);
// A modal loop with nothing to do waits for its next message, as GetMessage
// would: in simulated time the clock moves to the next timer or to the
// next event of a device before it, whichever comes first.
void WaitForNextMessage();

// ---- painting (ui_painting.cpp)
void SendPaint(UiWindow* w);
// Forgets the device context painted last (the windows go with the state).
void ForgetPaintTarget();

// ---- windows (ui_windows.cpp)
// Sizes the window's pixel surface to its client area.
void ResizeSurface(UiWindow* w);
void DestroyWindowTree(UiWindow* w);

// ---- the monitor, system menu and clipboard (ui_display.cpp)
constexpr int kSizingFrame = 4;  // SM_CXFRAME at 96 dpi
constexpr int kCaptionHeight = 19;
constexpr int kMenuBarHeight = 19;
// A frame metric at 96 dpi at the monitor's density.
int FrameMetric(int at96);
int SystemMetricAt96(int index);

// ---- dialogs (ui_dialogs.cpp)
LRESULT DialogWindowProc(UiWindow* d, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace kxp
