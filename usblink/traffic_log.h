// The traffic log "TEMP\log.txt": every transfer and the commands' step
// lines, each entry its own open, append and close.
#pragma once

#include <cstdint>

// Relative to the program's working folder.
constexpr char kTrafficLogPath[] = "TEMP\\log.txt";

// Appends one formatted text.
void LogText(const char* format, ...);
// Appends "Time:%08x <direction> Nbytes:%u " and "%02x " per byte, then "\n";
// direction is "->PC" for received bytes and "Mesa<-" for sent ones.
// The time stamp is the counter clock's (usblink/link_clock.h).
void LogTransfer(const char* direction, const uint8_t* bytes, uint32_t count);
// Entries get their full tries again.
void ResetTrafficLogState();
