// USB devices of the stand-in PC: not attached yet (no device present).
#include "platform/kernel.h"
#include "platform/pc.h"

namespace kxp {
void ResetDevices() {}
std::shared_ptr<KernelObject> OpenDevicePipe(const char*, DWORD* error) {
  *error = 0;
  return nullptr;
}
}  // namespace kxp

HDEVINFO SetupDiGetClassDevsA(const GUID*, LPCSTR, HWND, DWORD) {
  return reinterpret_cast<HDEVINFO>(0x5e7);
}
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                 PSP_DEVICE_INTERFACE_DATA) {
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                      PSP_DEVINFO_DATA) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO) {
  return TRUE;
}
