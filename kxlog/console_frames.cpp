// Console frames: the frames the program sends (updates, Vinculum, MAC,
// bridge) and those the desk answers, rebuilt with the program's own
// reassembly rule and named.
#include "kxlog/reader_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kxlog/request_waits.h"

namespace kxlog {

// Adds all bytes modulo 256, the checksum included, so an intact frame gives 0: 80 41 3F adds up
// to 100 hex, whose low byte is 00. No bytes at all also pass, so callers check the length
// themselves.
bool SumIsZero(const uint8_t* bytes, uint32_t n) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum == 0;
}

namespace {

// Low byte first: 00 10 00 00 gives 00001000 hex. The caller must have checked that four bytes are
// there.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The shortest frame: 80, the command, Checksum8.
constexpr uint32_t kShortestFrame = 3;

// Only marks the difference and lets the caller go on, so each read beyond the third byte of a
// sent frame needs its own check of n.
void ExpectLength(State* s, const char* what, uint32_t n, uint32_t expected) {
  if (n < expected) Anomaly(s, false, "%s cut short: %u bytes of %u", what, n, expected);
  if (n > expected) Anomaly(s, false, "%s too long: %u bytes, not %u", what, n, expected);
}

// Names one sent frame and, where an answer is due, registers it through Request with the time
// allowed. DescribeReceivedFrame later matches the answer through Answered.
void DescribeSentFrame(State* s, const uint8_t* f, uint32_t n) {
  if (n < kShortestFrame) {
    Anomaly(s, false, "sent frame cut short (%u bytes)", n);
    return;
  }
  const uint8_t command = f[1];
  // Worked out first but reported last, after the frame has been named. A bad sum does not keep
  // the request from being registered.
  const bool sum_ok = SumIsZero(f, n);
  switch (command) {
    case kCommandUpdate:
    case kCommandVinculum: {
      const bool console = command == kCommandUpdate;
      const Answer ack = console ? Answer::kConsoleAck : Answer::kVinculumAck;
      const char* who = console ? "update" : "Vinculum";
      const uint8_t sub = f[2];
      if (sub == (console ? kUpdateSubBegin : kVinculumSubBegin)) {
        ExpectLength(s, "begin frame", n,
                     console ? kUpdateStepFrameLength : kVinculumStepFrameLength);
        // The flag is used up by the first begin of either kind, so a second console begin is an
        // ordinary one whose silence counts.
        const bool wake_up = console && s->r.wake_up_due;
        s->r.wake_up_due = false;
        Request(s, ack, console ? kUpdateBeginWaitMicros : kVinculumBeginWaitMicros, "%s%s begin",
                who, wake_up ? " wake-up" : "");
        s->r.pending.silence_expected = wake_up;
      } else if (sub == kUpdateSubErase && console) {
        // The two commands have separate sets of sub-commands, so the console test keeps a
        // Vinculum frame from being read as an erase.
        ExpectLength(s, "erase frame", n, kUpdateEraseFrameLength);
        // Only three bytes are certain here; a frame cut before its block number shows block 0
        // beside the length mark.
        Request(s, ack, kUpdateEraseWaitMicros, "update erase block %u", n > 3 ? f[3] : 0);
      } else if (sub == (console ? kUpdateSubProgram : kVinculumSubProgram) ||
                 (sub == kVinculumSubVerify && !console)) {
        ExpectLength(s, "kilobyte frame", n, kKilobyteFrameLength);
        // The address fills bytes 3 to 6, hence at least 7 bytes; a shorter frame shows address 0.
        const uint32_t address = n >= 7 ? Le32(f + 3) : 0;
        if (console)
          Request(s, ack, kUpdateProgramWaitMicros, "update program address %08x", address);
        else
          Request(s, ack, kVinculumKilobyteWaitMicros, "Vinculum %s kilobyte %08x",
                  sub == kVinculumSubProgram ? "program" : "verify", address);
      } else if (sub == (console ? kUpdateSubEnd : kVinculumSubEnd)) {
        ExpectLength(s, "end frame", n,
                     console ? kUpdateStepFrameLength : kVinculumStepFrameLength);
        Request(s, ack, console ? kUpdateEndWaitMicros : kVinculumEndWaitMicros, "%s end", who);
      } else {
        Describe(s, "%s frame with sub-command %02x", who, sub);
        Anomaly(s, false, "unknown %s sub-command %02x", who, sub);
      }
      break;
    }
    case kSetMac:
      ExpectLength(s, "MAC set frame", n, kSetMacLength);
      if (n >= kSetMacLength)
        Describe(s, "MAC set %02X-%02X-%02X-%02X-%02X-%02X", f[2], f[3], f[4], f[5], f[6], f[7]);
      break;
    case kMacRequest:
      ExpectLength(s, "MAC request", n, kMacRequestLength);
      // The MAC dialog's reader does not log what it hears.
      Describe(s, "MAC request");
      break;
    case kBridgeCommandBitRate:
      ExpectLength(s, "bit-rate frame", n, kBitRateFrameLength);
      // The rate starts at byte 2, low byte first: 90 D0 03 00 is 250000.
      if (n >= kBitRateFrameLength) Describe(s, "bridge bit rate %u", Le32(f + 2));
      break;
    case kBridgeCommandTransmit: {
      const uint32_t length = f[2];
      ExpectLength(s, "transmit frame", n, length + kBusFrameOverhead);
      Describe(s, "bridge transmit %u bytes", length);
      s->r.line += ": ";
      // The test comes before the subtraction because n is unsigned and would wrap to a huge count
      // on a short frame. The smaller of the claimed and the available length is described: a
      // count of 69 with 40 bytes present gives 40.
      const uint32_t available = n >= kBusFrameOverhead ? n - kBusFrameOverhead : 0;
      // Raised just for the nested bytes and lowered right after, so that later console frames are
      // not taken for bus content.
      s->r.in_bus = true;
      DescribeBusBytes(s, f + 3, length < available ? length : available, false);
      s->r.in_bus = false;
      break;
    }
    case kBridgeCommandListen:
      ExpectLength(s, "listen frame", n, kListenFrameLength);
      // The desk may listen for the whole time named in the frame, so the wait is that time plus
      // the bridge's pause: 20 4E 00 00 means 20000 microseconds. The sum is made in 64 bits,
      // since a time near the 32-bit limit would wrap to a short wait.
      if (n >= kListenFrameLength)
        Request(s, Answer::kBusData, static_cast<uint64_t>(Le32(f + 3)) + kBridgePauseMicros,
                "bridge listen (at most %u bytes, %.3f ms)", f[2], Ms(Le32(f + 3)));
      break;
    case kBridgeCommandEnd:
      ExpectLength(s, "bridge end", n, kBridgeEndFrameLength);
      // Settles a bus request still waiting before the bridge closes, so its missing answer is
      // noted ahead of this frame.
      BusUnanswered(s, false);
      Describe(s, "bridge end");
      break;
    default:
      Describe(s, "frame of command %02x", command);
      Anomaly(s, false, "unknown command %02x in a sent frame", command);
      break;
  }
  if (!sum_ok) Anomaly(s, false, "bad checksum in the sent frame of command %02x", command);
}

// Takes only complete frames, of the length ReceivedFrameLength gave; the fixed indexes below rely
// on that.
void DescribeReceivedFrame(State* s, const uint8_t* f, uint32_t n) {
  const uint8_t command = f[1];
  // A damaged frame is not allowed to count as an answer: the return comes before Answered, so the
  // request is left waiting.
  if (!SumIsZero(f, n)) {
    Describe(s, "frame of command %02x", command);
    Anomaly(s, false, "bad checksum in a received frame of command %02x", command);
    return;
  }
  switch (command) {
    case kCommandUpdate:
    case kCommandVinculum:
      if (f[2] == (command == kCommandUpdate ? kUpdateSubAck : kVinculumSubAck)) {
        Answered(
            s, command == kCommandUpdate ? Answer::kConsoleAck : Answer::kVinculumAck,
            command == kCommandUpdate ? "console acknowledgement" : "Vinculum acknowledgement");
      } else {
        Describe(s, "frame %02x %02x", command, f[2]);
        Anomaly(s, false, "not an acknowledgement: %02x %02x %02x %02x", f[0], f[1], f[2], f[3]);
      }
      break;
    case kMacReport:
      Describe(s, "MAC report %02X-%02X-%02X-%02X-%02X-%02X", f[2], f[3], f[4], f[5], f[6], f[7]);
      break;
    case kBridgeCommandBusData: {
      const uint32_t length = f[2];
      char what[64];
      std::snprintf(what, sizeof what, "bus data (%u bytes)", length);
      // The bytes inside are read as bus traffic only when Answered accepts the frame for a listen
      // request.
      if (Answered(s, Answer::kBusData, what)) {
        s->r.line += ": ";
        s->r.in_bus = true;
        DescribeBusBytes(s, f + 3, length, true);
        s->r.in_bus = false;
      }
      break;
    }
    default:
      break;
  }
}

// Bytes needed for a received frame of this command; 0 for none known.
uint32_t ReceivedFrameLength(const FrameReassembly& frame) {
  switch (frame.bytes[1]) {
    case kCommandUpdate:
    case kCommandVinculum:
      return kConsoleAck.size();
    case kMacReport:
      return kReportLength;
    case kBridgeCommandBusData:
      // The count is the third byte, so the length is unknown until it has arrived. The 0 returned
      // meanwhile is the same as for an unknown command, and the caller tells them apart by the
      // command byte.
      return frame.length >= 3 ? frame.bytes[2] + kBusFrameOverhead : 0;
    default:
      return 0;
  }
}

}  // namespace

// The reassembly is local, so each call must bring whole frames; nothing carries over to the next.
void SendConsoleBytes(State* s, const uint8_t* bytes, uint32_t n) {
  FrameReassembly frame;
  ResetFrameReassembly(&frame);
  uint32_t outside = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Sent frames are not measured: a start byte followed by anything but another start byte opens
    // the next one. In 80 41 3F 80 41 3F the first frame is described at the second 41, before
    // ReassembleByte begins anew.
    if (frame.escape && bytes[i] != kFrameStart && frame.length > 0) {
      DescribeSentFrame(s, frame.bytes, frame.length);
    }
    if (!frame.escape && bytes[i] != kFrameStart && frame.length == 0) ++outside;
    ReassembleByte(&frame, bytes[i]);
  }
  // No start follows the last frame, so it is described here.
  if (frame.length > 0) DescribeSentFrame(s, frame.bytes, frame.length);
  if (outside > 0) Anomaly(s, false, "%u sent bytes outside any frame", outside);
}

void ReceiveConsoleBytes(State* s, const uint8_t* bytes, uint32_t n) {
  // Kept in the state between calls, because an answer may arrive in several pieces.
  FrameReassembly& frame = s->r.received;
  uint32_t stray = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // Complete frames are reset as soon as they are described, so a new start with bytes still
    // held means that the earlier frame never reached its length.
    if (frame.escape && b != kFrameStart && frame.length > 0)
      Anomaly(s, false, "frame of command %02x cut short after %u bytes", frame.bytes[1],
              frame.length);
    if (!frame.escape && b != kFrameStart && frame.length == 0) ++stray;
    ReassembleByte(&frame, b);
    if (frame.length < 2) continue;
    const uint32_t needed = ReceivedFrameLength(frame);
    // Bus data is excepted because its length may just not be known yet. After the reset, the rest
    // of an unknown frame counts as stray bytes until the next start.
    if (needed == 0 && frame.length >= 2 && frame.bytes[1] != kBridgeCommandBusData) {
      Describe(s, "frame of command %02x", frame.bytes[1]);
      Anomaly(s, false, "unknown command %02x in a received frame", frame.bytes[1]);
      ResetFrameReassembly(&frame);
      continue;
    }
    // Checked after every byte, so a frame is described the moment it is complete, and the next
    // one in the same piece starts from an empty buffer.
    if (needed != 0 && frame.length == needed) {
      DescribeReceivedFrame(s, frame.bytes, frame.length);
      ResetFrameReassembly(&frame);
    }
  }
  if (stray > 0) Anomaly(s, false, "%u received bytes outside any frame", stray);
  // A piece that completes nothing still gets a description. It is no anomaly, as the rest may
  // come with the next call.
  if (s->r.line.empty() && frame.length > 0) Describe(s, "part of a frame");
}

}  // namespace kxlog
