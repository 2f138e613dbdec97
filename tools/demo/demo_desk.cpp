#include "demo_desk.h"

#include <memory>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "platform/usb_control.h"
#include "tools/demo/demo_vinculum.h"

// The desk that the demo PC sees: running its firmware (found as
// 0x1D2B/0x0003), with its BOOT jumper set (only the processor's boot
// device, 0x045B/0x0025), or switched off. Its times are short enough to
// watch the whole update in real time.
void AttachDemoDesk(kxp::Pc&, DemoDesk desk) {
  auto flash = std::make_shared<kxdev::FlashMemory>();
  kxp::UsbAttachment attachment;
  if (desk == DemoDesk::kApplication) {
    attachment.vendor = 0x1D2B;
    attachment.product = 0x0003;
    auto firmware = std::make_shared<kxdev::DeskFirmware>(flash, kxdev::QuickDeskTiming());
    AddDemoVinculum(*firmware);
    kxp::AttachUsbDevice(attachment, firmware);
  } else if (desk == DemoDesk::kBootMode) {
    attachment.vendor = 0x045B;
    attachment.product = 0x0025;
    kxp::AttachUsbDevice(attachment, std::make_shared<kxdev::BootProgram>(flash, kxdev::BootConfig(),
                                                                    kxdev::QuickBootTiming()));
  }
}
