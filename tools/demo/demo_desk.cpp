#include "demo_desk.h"

#include <memory>

#include "devices/desk/boot_program.h"
#include "devices/desk/desk_firmware.h"
#include "devices/desk/mac_service.h"
#include "platform/usb_control.h"

bool KnownMacFault(const std::string& fault) {
  for (const char* known : {"", "ignore", "late", "badsum", "silent", "unsaved"})
    if (fault == known) return true;
  return false;
}

// The desk that the demo PC sees: running its firmware (found as
// 0x1D2B/0x0003), with its BOOT jumper set (only the processor's boot
// device, 0x045B/0x0025), or switched off. Its times are short enough to
// watch the whole update in real time. Running, it reports the MAC address
// 00-1F-19-00-12-34 until it is given another.
void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const std::string& mac_fault) {
  auto flash = std::make_shared<kxdev::FlashMemory>();
  kxp::UsbAttachment attachment;
  if (desk == DemoDesk::kApplication) {
    attachment.vendor = 0x1D2B;
    attachment.product = 0x0003;
    auto firmware = std::make_shared<kxdev::DeskFirmware>(flash, kxdev::QuickDeskTiming());
    kxdev::MacPlan plan;
    plan.ignore_set = mac_fault == "ignore";
    if (mac_fault == "late") plan.report_delay = 150'000;
    plan.bad_checksum = mac_fault == "badsum";
    plan.silent = mac_fault == "silent";
    kxdev::MacService::AddTo(*firmware, {0x00, 0x1F, 0x19, 0x00, 0x12, 0x34}, plan);
    if (mac_fault == "unsaved")
      pc.Fail({"WritePrivateProfileStringA", "kx.ini", 0, -1, ERROR_ACCESS_DENIED});
    kxp::AttachUsbDevice(attachment, firmware);
  } else if (desk == DemoDesk::kBootMode) {
    attachment.vendor = 0x045B;
    attachment.product = 0x0025;
    kxp::AttachUsbDevice(attachment, std::make_shared<kxdev::BootProgram>(flash, kxdev::BootConfig(),
                                                                    kxdev::QuickBootTiming()));
  }
}
