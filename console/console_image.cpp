#include "console/console_image.h"

#include "payloads/payloads.h"
#include "shell/fatal_error.h"
#include "shell/messages.h"

bool SumTrailerMatches(const uint8_t* bytes, uint32_t count, const uint8_t* trailer) {
  uint16_t total = 0;
  // The cast keeps the sum modulo 65536: 0xFFFF plus 2 gives 1.
  for (uint32_t i = 0; i < count; ++i) total = static_cast<uint16_t>(total + bytes[i]);
  return trailer[0] == (total >> 8) && trailer[1] == (total & 0xFF);
}

void CheckConsoleImage() {
  if (!SumTrailerMatches(kConsoleImage, kConsoleImageSize, ConsoleImageTrailer()))
    FatalError(kMsgFileCorrupt);
}
