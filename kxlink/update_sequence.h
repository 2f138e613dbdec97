// The update packets of function 0x2, as one sequence for every target that
// takes them: a Remote or Receiver in normal operation (its firmware) and the
// Vexpod's loader at bus address 14. Begin 80 2a 00 cs, erases 80 2a 01
// <block> cs, rows 80 2a 02 <address, high byte first> <row> cs, end
// 80 2a 03 cs, each answered by the ACK 80 0a 04 cs once the work is done
// (a: the target's bus address; cs: Checksum7).
#pragma once

#include <cstdint>

// Sub-commands, after the address byte 0x20 | target.
constexpr uint8_t kPacketUpdateBegin = 0x00;
constexpr uint8_t kPacketUpdateErase = 0x01;
constexpr uint8_t kPacketUpdateRow = 0x02;
constexpr uint8_t kPacketUpdateEnd = 0x03;
// The ACK packet: 80, the target's address (function 0), this code, Checksum7.
constexpr uint8_t kPacketAckCode = 0x04;
constexpr uint8_t kPacketAckLength = 4;
// An erase packet: 80, command, 01, the block, Checksum7. A row packet has
// its row besides 80, command, 02, the address and Checksum7.
constexpr uint32_t kPacketEraseLength = 5;
constexpr uint32_t kRowPacketOverhead = 7 + 1;

// How a target takes the sequence.
struct UpdateTarget {
  uint8_t address;
  uint32_t row;  // bytes of one program-row packet
  // Blocks of 4096 bytes erased before programming, 0 for none; the skipped
  // block is neither erased nor programmed (kNoSkippedBlock: none is).
  int erase_blocks;
  int skipped_block;
  uint32_t begin_window_micros;
  uint32_t erase_window_micros;
  uint32_t row_window_micros;
  uint32_t end_window_micros;
};
constexpr int kNoSkippedBlock = -1;
// The longest row a target takes.
constexpr uint32_t kUpdateMaxRow = 128;

// The step that the target did not acknowledge, or the row packet that the
// bridge could not carry (bus-escaped longer than one 0x05 frame): nothing
// of it was sent.
enum UpdateStep {
  kUpdateDone,
  kUpdateBeginFailed,
  kUpdateEraseFailed,
  kUpdateRowFailed,
  kUpdateEndFailed,
  kUpdateRowTooLong
};

// Begin, the erases (each shown as "Erasing block %d"), every non-blank row
// outside the skipped block (each shown with its address), end; stops at the
// first answer that is not the ACK within its window, or at a row that does
// not fit the bridge. The bridge must be at 250 000 bit/s.
// From the first erase (or, without erases, the first row) the program is
// held against closing (shell/programming_hold.h); the caller ends the hold.
// Every acknowledged row counts on the taskbar's bar.
UpdateStep RunUpdateSequence(const UpdateTarget& target, const uint8_t* image, uint32_t size);
// The bytes of the rows that the sequence sends for the image.
uint64_t SequenceRowBytes(const UpdateTarget& target, const uint8_t* image, uint32_t size);
