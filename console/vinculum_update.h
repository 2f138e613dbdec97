// The Vinculum's update through the cable: frames of command 0x00 that the
// desk hands on to the Vinculum, and how long it may take to acknowledge
// each, and the two Vinculum commands.
#pragma once

#include <cstdint>

#include "usblink/frame_builder.h"

constexpr uint8_t kCommandVinculum = 0x00;
constexpr uint8_t kVinculumSubBegin = 0x00;
constexpr uint8_t kVinculumSubProgram = 0x02;  // a kilobyte frame
constexpr uint8_t kVinculumSubEnd = 0x03;
constexpr uint8_t kVinculumSubAck = 0x04;     // from the desk
constexpr uint8_t kVinculumSubVerify = 0x05;  // a kilobyte frame
// Begin and end: 80 00, the sub-command, Checksum8.
constexpr uint32_t kVinculumStepFrameLength = 4;
// The Vinculum acknowledgement, the desk's answer to every request of the
// update: 80 00 04 7C.
constexpr CodeFrame kVinculumAck = SealedCodeFrame(kCommandVinculum, kVinculumSubAck);
constexpr uint32_t kVinculumBeginWaitMicros = 1000000;
constexpr uint32_t kVinculumKilobyteWaitMicros = 2000000;
constexpr uint32_t kVinculumEndWaitMicros = 1000000;

// Update Vinculum by USB-Stick (command 102): writes the reflash file to the
// drive the operator names.
void VinculumStickUpdate();
// Update Vinculum by cable (command 103): the transfer over the open link;
// the session around it connects and disconnects.
void VinculumCableUpdate();
// No resend seen by the Vinculum update.
void ResetVinculumState();
// The step line of a write to the USB stick that failed: "USB stick:
// write-protected (Windows error 19)", "full", "no drive", "write cut
// short", or "write failed" for any other error.
constexpr char kStickFaultLogPrefix[] = "USB stick: ";
