// Test controls of the stand-in PC's USB devices: what is attached, when it
// is plugged in, and the interface through which a simulated device (devices/)
// sees its two bulk pipes. This header needs no Windows types, so that the
// same devices also run inside kxsim.exe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kxp {

// The device side of the two bulk pipes: PIPE00 carries bytes from the PC to
// the device, PIPE01 from the device to the PC. The host calls these with its
// world lock held; times are microseconds since the PC was switched on.
class UsbFunction {
 public:
  virtual ~UsbFunction() = default;
  // The PC opened the pipes (the first of the two); a fresh connection.
  virtual void Connected(uint64_t /*now*/) {}
  // The PC closed both pipes.
  virtual void Disconnected(uint64_t /*now*/) {}
  // Bytes the PC wrote into PIPE00 at `now`.
  virtual void FromHost(const uint8_t* bytes, size_t count, uint64_t now) = 0;
  // Time at which the next byte for the PC is due; UINT64_MAX when none.
  virtual uint64_t NextToHost() = 0;
  // Moves up to `max` bytes that are due by `now` into `out`; returns the count.
  virtual size_t ToHost(uint64_t now, uint8_t* out, size_t max) = 0;
  // Time from which the device has dropped the link (reads and writes fail);
  // UINT64_MAX: never.
  virtual uint64_t DropTime() { return UINT64_MAX; }
  // The earliest time, not before `now`, at which the device takes the
  // bytes of a write that the PC begins at `now`; UINT64_MAX: never. Until
  // then the PC's synchronous write blocks (or is cancelled).
  virtual uint64_t TakesDataAt(uint64_t now) { return now; }
};

// The device-interface class of the desk's USB driver, as device paths spell it.
constexpr const char kDeskClassText[] = "{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";

// A device path as the driver makes them: "\\?\usb#vid_1d2b&pid_0003#<instance>#{class}".
std::string DefaultDevicePath(uint16_t vendor, uint16_t product, const std::string& instance);

struct UsbAttachment {
  uint16_t vendor = 0x1D2B;
  uint16_t product = 0x0003;
  std::string instance = "5&1a2b3c4d&0&1";
  // Empty: DefaultDevicePath of the identity and the instance.
  std::string path;
  // Present from plug_at (inclusive) until unplug_at (exclusive), simulated
  // time in microseconds.
  uint64_t plug_at = 0;
  uint64_t unplug_at = UINT64_MAX;
  // A driver whose blocked read ignores CancelSynchronousIo.
  bool ignores_cancel = false;
  // Another program holds the device open: opening a pipe fails with
  // ERROR_ACCESS_DENIED.
  bool held_by_another_program = false;
};

// Attaches a device behind the ones already attached (the class's
// enumeration order is the order of attachment). Returns the device path.
std::string AttachUsbDevice(const UsbAttachment& attachment, std::shared_ptr<UsbFunction> function);
// Removes the device at once; open pipes fail from then on.
void DetachUsbDevice(const std::string& path);
// Moves the device's presence window (times in microseconds).
void PlugUsbDevice(const std::string& path, uint64_t at);
void UnplugUsbDevice(const std::string& path, uint64_t at);
// True while the program holds PIPE00 or PIPE01 of the device open.
bool UsbPipesOpen(const std::string& path);
// True while a thread of the program is blocked in a read of the device.
bool UsbReadBlocked(const std::string& path);
// The highest interface index the program asked SetupDiEnumDeviceInterfaces
// for since the PC was made (-1: none).
int HighestInterfaceIndexAsked();

// The program's reader parks outside ReadFile when it has no room for more
// bytes; the simulated clock may not wait for it then. The probe tells the
// stand-in whether that is the case (tests of the program install one that
// looks at the receive ring). Without a probe a reader is never parked.
// It stays installed for every later PC until it is replaced.
void SetReaderParkedProbe(std::function<bool()> probe);

// How many reads of the device's PIPE01 the program has begun since the PC
// was made.
int UsbReadsBegun(const std::string& path);
// True while a thread of the program is blocked in a write of the device.
bool UsbWriteBlocked(const std::string& path);
// When the last write of the device that blocked ended (taken, cancelled or
// broken), in simulated microseconds; 0 when none has.
uint64_t UsbBlockedWriteEnded(const std::string& path);

// How often the program closed PIPE01 while another of its threads was
// blocked in a read of it, since the PC was made. Windows does not end such
// a read (and may block the close), so a sound program never does it.
int ClosesDuringBlockedRead();

}  // namespace kxp
