// The reassembly rule of console frames (and, one level down, of KX-LINK
// packets), kept apart from the send path so that kxlog, which only reads,
// rebuilds frames with the same code.
#include "usblink/console_frame.h"

namespace {
void Append(FrameReassembly* frame, uint8_t byte) {
  if (frame->length == 0) return;  // no frame open: dropped
  if (frame->length == kMaxReceivedFrame) {
    frame->length = 0;  // longer than any frame: abandoned
    return;
  }
  frame->bytes[frame->length++] = byte;
}
}  // namespace

void ResetFrameReassembly(FrameReassembly* frame) {
  frame->escape = false;
  frame->length = 0;
}

void ReassembleByte(FrameReassembly* frame, uint8_t byte) {
  if (byte == kFrameStart) {
    if (!frame->escape) {
      frame->escape = true;
      return;
    }
    frame->escape = false;
    Append(frame, kFrameStart);
    return;
  }
  if (frame->escape) {
    frame->escape = false;
    frame->bytes[0] = kFrameStart;
    frame->bytes[1] = byte;
    frame->length = 2;
    return;
  }
  Append(frame, byte);
}
