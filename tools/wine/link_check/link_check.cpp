// link_check: the desk link of Kxsfupdt on its own, for the check under Wine.
// Connects the way the menu commands do (ConnectCommand with the receive
// thread), sends the frame 80 00 00 80 escaped and the console update's
// begin frame, reports what came back, disconnects, and prints the terminal.
// Exit code 0 when the link opened; the caller judges the rest.
#include <cstdio>
#include <cstring>

#include "console/console_app_update.h"
#include "platform/win.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"
#include "shell/window_state.h"
#include "shell/terminal.h"
#include "usblink/console_frame.h"
#include "shell/command_session.h"
#include "usblink/link_reader.h"
#include "usblink/link_send.h"
#include "usblink/receive_ring.h"
#include "usblink/traffic_log.h"
#include "usblink/usb_device.h"

// What the link takes from the program around it.
bool g_service_mode = false;
HWND g_main_window = NULL;

void FatalError(const char* message) {
  ClosePipes();
  std::printf("fatal: %s\n", PickMessage(message));
  ExitProcess(1);
}

namespace {

void PrintBytes(const char* what, const uint8_t* bytes, uint32_t count) {
  std::printf("%s %u:", what, count);
  for (uint32_t i = 0; i < count; ++i) std::printf(" %02x", bytes[i]);
  std::printf("\n");
}

void PrintScreen() {
  for (int row = 0; row < kTermRows; ++row) {
    int end = kTermColumns;
    while (end > 0 && g_screen[row * kTermColumns + end - 1] == ' ') --end;
    if (end > 0)
      std::printf("screen: %.*s\n", end,
                  reinterpret_cast<const char*>(g_screen) + row * kTermColumns);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_message_language = 1;
  g_service_mode = argc > 1 && std::strcmp(argv[1], "ST") == 0;
  ResetUsbState();
  ClearScreen();
  CreateDirectoryA("TEMP", NULL);
  LogText("-----Link Check-----\n");
  const bool open = ConnectCommand(ReceiveThread);
  std::printf("connected: %s\n", open ? "yes" : "no");
  if (open) {
    const uint8_t frame[] = {0x80, 0x00, 0x00, 0x80};
    SendEscaped(frame, 4);
    uint8_t echo[5] = {0};
    PrintBytes("echo", echo, LinkReceive(echo, 5, 2000000));
    const uint8_t begin[] = {0x80, 0x7F, 0x00, 0x01};
    SendEscaped(begin, 4);
    const bool acknowledged = LinkExpect(kConsoleAck.data(), kConsoleAck.size(), 2000000);
    std::printf("marker: %d\n", acknowledged ? 0 : 1);
  }
  DisconnectCommand();
  std::printf("closed: %s\n", LinkOpen() ? "no" : "yes");
  PrintScreen();
  std::fflush(stdout);
  return open ? 0 : 1;
}
