// update_console_flash <command line> <file>: runs Update Console of the host
// build against a simulated desk, the language dialog confirmed with OK, and
// writes the desk's flash afterwards into the file. The Wine check compares
// the flash that the real program leaves in kxsim's desk with it.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "devices/desk/desk_firmware.h"
#include "platform/pc.h"
#include "platform/usb_control.h"
#include "tests/support/program.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: update_console_flash <command line> <file>\n");
    return 2;
  }
  kxp::Pc pc;
  auto desk = std::make_shared<kxdev::DeskFirmware>(std::make_shared<kxdev::FlashMemory>(),
                                                    kxdev::QuickDeskTiming());
  kxp::AttachUsbDevice(kxp::UsbAttachment(), desk);
  kxtest::StartProgram(pc, argv[1]);
  pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; });
  pc.PickMenu(101);
  pc.RunUntil([&] { return pc.OpenDialog().has_value(); });
  pc.ClickDialogButton(IDOK);
  if (!kxtest::RunUntilText(pc, "ZANTIKO Updated") || !desk->Finished()) {
    std::fprintf(stderr, "update_console_flash: the desk was not updated\n");
    pc.Stop();
    return 1;
  }
  const std::vector<uint8_t> flash = desk->Flash()->Contents();
  // A host file, outside the stand-in's drives.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(flash.data()),
            static_cast<std::streamsize>(flash.size()));
  const bool written = static_cast<bool>(out);
  pc.Stop();
  return written ? 0 : 1;
}
