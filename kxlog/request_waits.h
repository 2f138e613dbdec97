// The waits of the program's requests, as kxlog checks the answers against
// them.
#pragma once

#include <cstdint>

namespace kxlog {

// Waits of the requests, in microseconds.
constexpr uint32_t kUpdateBeginMicros = 100000;
constexpr uint32_t kUpdateEraseMicros = 10200000;
constexpr uint32_t kUpdateProgramMicros = 440000;
constexpr uint32_t kUpdateEndMicros = 200000;
constexpr uint32_t kVinculumBeginEndMicros = 1000000;
constexpr uint32_t kVinculumKilobyteMicros = 2000000;
constexpr uint32_t kBridgeGraceMicros = 30000;
constexpr uint32_t kBootAnswerMicros = 200000;
constexpr uint32_t kBootEraseMicros = 60200000;
constexpr uint32_t kKilobyteFrame = 1032;

}  // namespace kxlog
