// The KX-LINK link layer. The PC never touches the bus: the desk bridges it
// with console frames (80 04 bit rate, 80 05 bytes to send, 80 06 listen,
// 80 07 bytes heard, 80 08 end). Peripheral packets travel inside them:
// 80, function << 4 | address, payload, Checksum7, every later 0x80 doubled
// on the bus. Peripherals in boot mode get plain bytes instead.
#pragma once

#include <cstdint>

#include "usblink/console_frame.h"
#include "usblink/frame_builder.h"

// The bridge's console frames.
constexpr uint8_t kBridgeCommandBitRate = 0x04;
constexpr uint8_t kBridgeCommandTransmit = 0x05;
constexpr uint8_t kBridgeCommandListen = 0x06;
constexpr uint8_t kBridgeCommandBusData = 0x07;  // from the desk: the bytes heard
constexpr uint8_t kBridgeCommandEnd = 0x08;
// Their lengths: 80 04 <bit rate, 4 bytes> cs; 80 06 <at most> <window,
// 4 bytes> cs; 80 08 cs. A transmit frame (80 05 n) and a bus data frame
// (80 07 n) have n bytes of the bus besides 80, the command, n and cs.
constexpr uint32_t kBitRateFrameLength = 7;
constexpr uint32_t kListenFrameLength = 8;
constexpr uint32_t kBridgeEndFrameLength = 3;
constexpr uint32_t kBusFrameOverhead = 4;
// The pause after 0x04 and 0x05, and the grace beyond a listening window
// that the desk has for its 0x07 answer.
constexpr uint32_t kBridgePauseMicros = 30000;

// Functions in the high nibble of a packet's address byte.
constexpr uint8_t kFunctionAck = 0x00;
constexpr uint8_t kFunctionUpdate = 0x20;
constexpr uint8_t kFunctionDiscoveryAnswer = 0xC0;
constexpr uint8_t kFunctionDiscovery = 0xE0;
// Peripheral types of the discovery answer.
constexpr uint8_t kTypeRemote = 0;
constexpr uint8_t kTypeReceiver = 1;
constexpr uint8_t kTypeVexpod = 2;
// A discovery answer: 80, C0 | address, a byte, the type, a byte, Checksum7.
constexpr uint8_t kDiscoveryAnswerLength = 6;

constexpr uint32_t kBusRate = 250000;  // bit/s of peripherals in normal operation
constexpr int kMaxPeripherals = 15;

// One discovery answer, in the order in which the answers arrived.
struct PeripheralRecord {
  uint8_t address;
  uint8_t type;
  uint8_t byte_a;
  uint8_t byte_b;
};
struct PeripheralTable {
  uint8_t count;
  PeripheralRecord records[kMaxPeripherals];
};
// The bytes of the last 0x07 frame; every BridgeReceive replaces them.
struct BusData {
  uint8_t bytes[255];
  uint8_t length;
  uint8_t read_position;
};
// The transmit buffer that SendPeripheralPacket and QueueBootByte fill.
struct TransmitBuffer {
  uint8_t bytes[256];
  uint32_t length;
};

extern PeripheralTable g_peripherals;
extern BusData g_bus_data;
// The packet collector: the console frames' reassembly rule at bus level,
// fed with bus data; it always holds the latest packet.
extern FrameReassembly g_packet_collector;
extern TransmitBuffer g_transmit_buffer;

// Sets the bus bit rate, then pauses 30 000 us.
void BridgeSetBaud(uint32_t bit_rate);
// Puts the bytes on the bus, then pauses length x 100 + 30 000 us.
void BridgeTransmit(const uint8_t* bytes, uint8_t length);
// Has the desk listen for up to the window and waits up to window + 30 000 us
// for its 0x07 answer. The bus data then hold what was heard (nothing after a
// time-out), and the packet collector is reset.
void BridgeReceive(uint8_t max_count, uint32_t window_micros);
// Ends this command's use of the bus: 80 08 78.
void BridgeEnd();
// Bus-escapes a packet (built with StartBusPacket and SealWithChecksum7,
// usblink/frame_builder.h) into the transmit buffer and sends it. False,
// with nothing sent, when the escaped packet has more than the 255 bytes
// that one 0x05 frame carries; the caller reports it. A packet of at most
// 128 bytes always fits.
bool SendPeripheralPacket(const uint8_t* packet, uint32_t length);
// Fills the peripheral table from the answers to 80 E0 60.
void DiscoverPeripherals();
// Hands the next unread byte of the bus data to the packet collector; false
// when every byte has been read.
bool FeedNextBusByte();
// Feeds the unread bus data to the collector; true when it then holds exactly
// the expected packet.
bool ExpectPeripheralPacket(const uint8_t* expected, uint8_t length);

// Where a byte of a boot-mode command stands in it: single and last send the
// whole command in one 0x05 frame, single and first start it afresh.
enum BootBytePosition { kBootByteSingle, kBootByteFirst, kBootByteMiddle, kBootByteLast };
void QueueBootByte(uint8_t value, BootBytePosition position);
// The listen of one BusReadByte.
constexpr uint32_t kReadByteWindowMicros = 10000;
// One listen of kReadByteWindowMicros for one byte; 0xFF when none came.
uint8_t BusReadByte();
// The first byte of up to timeout / 10 000 BusReadByte calls, or 0xFF.
uint8_t BusReadByteWait(uint32_t timeout_micros);

// The link layer's program-wide state as at start.
void ResetKxLinkState();
