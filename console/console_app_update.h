// Updating a running desk through its application firmware.
#pragma once

#include <cstdint>

#include "usblink/frame_builder.h"

// The update's frames: 80 7F, a sub-command, its fields, Checksum8.
constexpr uint8_t kCommandUpdate = 0x7F;
constexpr uint8_t kUpdateSubBegin = 0x00;
constexpr uint8_t kUpdateSubErase = 0x01;    // and the block
constexpr uint8_t kUpdateSubProgram = 0x02;  // a kilobyte frame
constexpr uint8_t kUpdateSubEnd = 0x03;
// Begin and end: 80 7F, the sub-command, Checksum8; erase: the block besides.
constexpr uint32_t kUpdateStepFrameLength = 4;
constexpr uint32_t kUpdateEraseFrameLength = 5;
constexpr uint8_t kUpdateSubAck = 0x04;  // from the desk
// The console acknowledgement, the desk's answer to every request:
// 80 7F 04 FD.
constexpr CodeFrame kConsoleAck = SealedCodeFrame(kCommandUpdate, kUpdateSubAck);
// How long the desk may take to acknowledge each request.
constexpr uint32_t kUpdateBeginWaitMicros = 100000;
constexpr uint32_t kUpdateEraseWaitMicros = 10200000;
constexpr uint32_t kUpdateProgramWaitMicros = 440000;
constexpr uint32_t kUpdateEndWaitMicros = 200000;

// Erases the desk's program flash and programs every non-blank kilobyte of
// the image; true when the desk acknowledged every request. The link must be
// open and the receive thread running.
bool ConsoleAppUpdate(const char* name, const uint8_t* image, uint32_t count);
