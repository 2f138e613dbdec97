// The demo's Vinculum: the USB stick that Update Vinculum by USB-Stick
// writes to (drive E:, a folder of the host), and the desk's Vinculum that
// takes the update by cable, each with the faults a start option picks.
#pragma once

#include <string>

#include "devices/desk/desk_firmware.h"
#include "platform/pc.h"

// Takes "--stick=...", "--stick-folder=..." and "--vinculum=..."; false for
// any other argument or an unknown choice.
bool ParseVinculumOption(const std::string& arg);
// Maps drive E: to the stick's folder; returns a line that says where it is.
std::string MapDemoStick(kxp::Pc& pc);
// The letter of the demo's stick.
constexpr char kDemoStickLetter = 'E';
// Registers the Vinculum service on the demo's desk, with its fault.
void AddDemoVinculum(kxdev::DeskFirmware& desk);
