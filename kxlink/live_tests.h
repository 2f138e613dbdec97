// The live read-outs of the Remote (Test Remote, 107) and the Receiver (Test
// Receiver, 108): every key event of a Remote, directly or as a Receiver
// hears it, shown in the terminal and sent back to the device as text, until
// ENTER. Test packets: 80, function << 4 | address, sub-command, data,
// Checksum7.
//   80 6a 02 cs              key poll (PC to device)
//   80 6a 01 cs              signal poll (PC to Receiver)
//   80 6a 04 cs              status poll (PC to Vexpod, kxlink/vexpod_test.h)
//   80 4a 02 K S cs          key event (device to PC)
//   80 4a 01 L cs            signal level (Receiver to PC)
//   80 Aa 01 R cs            RemoteID (PC to Receiver)
//   80 Aa 02 <63 bytes> cs   text (PC to device)
#pragma once

#include <cstdint>

constexpr uint8_t kFunctionTestAnswer = 0x40;
constexpr uint8_t kFunctionTestPoll = 0x60;
constexpr uint8_t kFunctionTestData = 0xA0;
constexpr uint8_t kTestSignal = 0x01;  // signal poll and level; RemoteID
constexpr uint8_t kTestKeys = 0x02;    // key poll and event; text
constexpr uint8_t kNoKey = 0xFF;       // a K or S that the device did not fill in

constexpr uint32_t kTextLength = 63;
constexpr uint32_t kTextColumn = 42;  // where "Fn: <name>  St: <state>" stands

// The key code of a key event: K + 4 x (S AND 0x60), up to 638.
uint16_t KeyCode(uint8_t k, uint8_t s);
// The key state: S AND 1.
uint8_t KeyState(uint8_t s);
// Sends the text packet for a key event to the device at `address`: spaces,
// "Fn: <name>  St: <state>" at column 42 followed by a NUL, spaces to 63.
void SendKeyText(uint8_t address, const char* name, uint8_t state);
// Sends the 4-byte poll 80, 60 + address, sub-command, Checksum7.
void SendTestPoll(uint8_t address, uint8_t sub_command);

// Test Remote (107) and Test Receiver (108): the read-out over the open
// link; the session around them ends the bus use (BridgeEnd).
void TestRemoteCommand();
void TestReceiverCommand();
