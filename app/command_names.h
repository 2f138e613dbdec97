// What the File menu's commands are called, as data only: the header lines
// that open a command's part of the traffic log, the menu names and the
// failure records' names. kxlog and the demo read them here without linking
// a command procedure; the command table is built from the same constants.
#pragma once

// The header lines a command writes into the traffic log (and, for Update
// Console and the Vinculum by cable, on the screen) when it begins.
inline constexpr char kUserUpdateHeader[] = "-----User Update-----\n";
inline constexpr char kBootUpdateHeader[] = "-----Boot Update-----\n";
inline constexpr char kVinculumUpdateHeader[] = "-----Vinculum Update-----\n";
inline constexpr char kRemoteUpdateHeader[] = "-----Remote Update-----\n";
inline constexpr char kReceiverUpdateHeader[] = "-----Receiver Update-----\n";
inline constexpr char kVexpodUpdateHeader[] = "-----Vexpod Update-----\n";
inline constexpr char kRemoteTestHeader[] = "-----Remote Test-----\n";
inline constexpr char kReceiverTestHeader[] = "-----Receiver Test-----\n";
inline constexpr char kVexpodTestHeader[] = "-----Vexpod Test-----\n";
