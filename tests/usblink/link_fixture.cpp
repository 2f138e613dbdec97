#include "tests/usblink/link_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/program.h"
#include "shell/main_clock.h"
#include "shell/window_state.h"
#include "app/program_state.h"
#include "shell/terminal.h"
#include "shell/command_session.h"
#include "usblink/receive_ring.h"
#include "usblink/usb_device.h"

void LinkTest::SetUp() {
  // A program that ended in an earlier test must not end this test's link
  // thread.
  kxp::BeginProgram();
  ResetProgramState();
  g_main_window = nullptr;  // no window: nothing to repaint
  g_message_language = 1;
  g_service_mode = false;
  ClearScreen();
  ASSERT_TRUE(CreateDirectoryA("TEMP", NULL));
  Micros();  // the first reading takes the counter frequency
  kxp::SetReaderParkedProbe(RingFull);
}

void LinkTest::TearDown() {
  StopLinkThread();
  ClosePipes();
}

std::string LinkTest::Attach(std::shared_ptr<kxdev::Device> device, uint16_t vendor,
                             uint16_t product, const std::string& path) {
  kxp::UsbAttachment attachment;
  attachment.vendor = vendor;
  attachment.product = product;
  attachment.path = path;
  return kxp::AttachUsbDevice(attachment, std::move(device));
}

std::string LinkTest::Screen() {
  return kxtest::BufferText();
}

std::string LinkTest::Log() {
  std::ifstream in(pc.HostPathOf("C:\\Work\\TEMP\\log.txt"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LinkTest::LogLines() {
  std::vector<std::string> lines;
  std::stringstream text(Log());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void LinkTest::Wait(uint64_t micros) {
  const uint32_t start = Micros();
  // The 32-bit subtraction stays right when the counter wraps, but `micros` must be below 2^32 or
  // the loop never ends.
  while (static_cast<uint32_t>(Micros() - start) < micros) {
  }
}
