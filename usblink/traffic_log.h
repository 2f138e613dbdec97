// The traffic log "TEMP\log.txt": every transfer and the commands' step
// lines, each entry its own open, append and close.
#pragma once

#include <cstdint>

// The log's folder and file, relative to the program's working folder; when
// that folder refuses writes, the same below the user's local application
// data folder (%LOCALAPPDATA%\\Kxsfupdt\\TEMP\\log.txt).
constexpr char kTrafficLogFolder[] = "TEMP";
constexpr char kTrafficLogPath[] = "TEMP\\log.txt";
constexpr char kTrafficLogHomeFolder[] = "Kxsfupdt";

// At start: creates the log's folder in the working folder and checks that
// the log can be created there; when not, chooses and creates the folder
// below %LOCALAPPDATA% instead. The program's log is then TrafficLogPath().
void OpenTrafficLogFolder();
// At the end: deletes the log and removes the folders OpenTrafficLogFolder
// chose, each only when empty.
void CloseTrafficLogFolder();
// The log's path as chosen at start (kTrafficLogPath before that).
const char* TrafficLogPath();

// Appends one formatted text.
void LogText(const char* format, ...);
// Appends "Time:%08x <direction> Nbytes:%u " and "%02x " per byte, then "\n";
// direction is "->PC" for received bytes and "Mesa<-" for sent ones.
// The time stamp is the counter clock's (usblink/link_clock.h).
void LogTransfer(const char* direction, const uint8_t* bytes, uint32_t count);
// Entries get their full tries again.
void ResetTrafficLogState();
// The log is in the working folder again (for a fresh start).
void ResetTrafficLogPath();
