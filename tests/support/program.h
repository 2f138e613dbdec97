// Running Kxsfupdt on the stand-in PC for a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "tools/operator/screen.h"

namespace kxtest {

// Starts the program with the command line (the text behind its name).
void StartProgram(kxp::Pc& pc, const std::string& command_line);
// Runs the program until the screen shows the text (code page 437 bytes).
bool RunUntilText(kxp::Pc& pc, const std::string& text, double max_sim_seconds = 900);
// Runs the program until it has ended.
bool RunUntilEnded(kxp::Pc& pc, double max_sim_seconds = 900);
// The terminal's rows as the program holds them (its screen buffer).
std::string BufferRow(int row);
// The whole screen buffer as text: each row without its trailing blanks, the
// rows joined by "\n", without the empty rows at the end.
std::string BufferText();
// The bytes as "%02x " each, the way the traffic log lists them.
std::string HexList(const uint8_t* bytes, size_t count);
inline std::string HexList(const std::vector<uint8_t>& bytes) {
  return HexList(bytes.data(), bytes.size());
}

// The update's progress on the taskbar button, from the stand-in's record:
// every value against `total`, never going down, the last one `last_value`,
// at least `min_values` of them, and the states set in this order.
void ExpectTaskbarProgress(const std::vector<kxp::TaskbarCall>& calls, uint64_t total,
                           uint64_t last_value, const std::vector<TBPFLAG>& states,
                           size_t min_values = 3);

}  // namespace kxtest
