// The simulated desk attached to the demo PC, with the Remote and the
// Receiver on its KX-LINK bus.
#pragma once

#include <string>

#include "platform/pc.h"

#include <string>

// The desk: running its firmware, with its BOOT jumper set, switched off, or
// running its firmware but no longer taking the PC's data from its 40th
// write of a connection on (the program cancels that write after 10 s).
enum class DemoDesk { kApplication, kBootMode, kNone, kStalls };

// How a peripheral sits on the desk's bus: running its firmware, in boot
// mode (jumpers set), absent, running its firmware but falling silent in the
// middle of an update (its 20th answer on), or running its
// firmware with flawed key events and levels in the live tests.
enum class DemoPeripheral { kApplication, kBootMode, kNone, kMute, kFlawed };

// The Vexpod on the bus (service mode): in boot mode (jumper set, hears
// only 9600 bit/s, so the others still answer discovery alone), running its
// firmware with a status that changes every second, absent, or in boot mode
// with a fault: a wrong echo of the 500th boot record byte, a boot program
// that never answers, a loader that gives no ACK to the tenth row.
enum class DemoVexpod { kBootMode, kApplication, kNone, kBadEcho, kSilent, kNoAck };

struct DemoBus {
  DemoPeripheral remote = DemoPeripheral::kApplication;
  DemoPeripheral receiver = DemoPeripheral::kApplication;
  DemoVexpod vexpod = DemoVexpod::kBootMode;
  // Without a --vexpod choice the Vexpod is the one each prompt asks for:
  // running its firmware for "Connect Vexpod ...", in boot mode for
  // "... put jumper ...".
  bool vexpod_chosen = false;
};

// Reads "boot", "app", "none", "badecho", "silent" or "noack"; false for
// anything else.
bool ParseDemoVexpod(const std::string& text, DemoVexpod* vexpod);

// Reads "app", "boot", "none", "mute" or "flawed"; false for anything else.
bool ParseDemoPeripheral(const std::string& text, DemoPeripheral* peripheral);

// How the desk's MAC service misbehaves (--mac=...): "" none, "ignore" (it
// ignores the address set), "late" (reports come 150 ms late), "badsum"
// (reports with a wrong checksum), "silent" (no reports), "unsaved" (the
// PC can note the address nowhere: neither kx.ini nor the per-machine
// folder), "busy" (another program on the PC has Set MAC Address open).
// False for an unknown name.
bool KnownMacFault(const std::string& fault);

// The bench follows the program's prompts as a technician does: for
// "Connect Remote to KX-LINK ..." the Remote alone is on the bus, for the
// Receiver's prompt the Receiver alone, for the Vexpod's the Vexpod alone
// (the Vexpod's jumper prompt puts it in boot mode beside the others).
// `text` is the screen's text (TerminalText()); the bench of every attached
// desk follows it. Until a prompt asks, every peripheral is on the bus.
void FollowBenchPrompt(const std::string& text);

// `instance` is the device's instance id as the driver shows it; a desk
// `held_by_another_program` cannot be opened (another program uses it).
void AttachDemoDesk(kxp::Pc& pc, DemoDesk desk, const DemoBus& bus = DemoBus(),
                    const std::string& mac_fault = "",
                    const std::string& instance = "5&1a2b3c4d&0&1",
                    bool held_by_another_program = false);
