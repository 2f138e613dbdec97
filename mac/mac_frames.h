// The desk's MAC address service in console frames: the PC sets the address
// (80 01 <six bytes> cs) and asks for it (80 02 cs); the desk reports it
// (80 03 <six bytes> cs).
#pragma once

#include <cstdint>

// The fixed first half of every MAC address the program sets, as the set
// frame carries it and as the texts show it.
constexpr uint8_t kMacFixedHalf[3] = {0x00, 0x1F, 0x19};
constexpr char kMacFixedHalfText[] = "00-1F-19-";

constexpr uint8_t kSetMac = 0x01;
constexpr uint8_t kMacRequest = 0x02;
constexpr uint8_t kMacReport = 0x03;
constexpr uint32_t kSetMacLength = 9;
constexpr uint32_t kMacRequestLength = 3;
constexpr uint32_t kReportLength = 9;
