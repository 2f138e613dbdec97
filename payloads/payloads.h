// The firmware images and tables that Kxsfupdt carries, embedded unchanged
// from raw files at build time, and the 1 MiB work buffer.
#pragma once

#include <cstdint>
#include <span>

// Sizes on which the updates rely.
constexpr uint32_t kConsoleImageSize = 562596;  // followed by a 2-byte sum trailer
constexpr uint32_t kLanguageTableSize = 40685;
constexpr uint32_t kVinculumFileSize = 66048;
constexpr uint32_t kVinculumRomSize = 65536;
constexpr uint32_t kRemoteImageSize = 30352;  // last 2 bytes: sum trailer
constexpr uint32_t kReceiverImageSize = 16466;
constexpr uint32_t kVexpodBootSize = 922;
constexpr uint32_t kVexpodImageSize = 2604;
constexpr uint32_t kTerminalFontSize = 2816;
constexpr uint32_t kWorkBufferSize = 1048576;

extern "C" {
extern const unsigned char kConsoleImage[kConsoleImageSize + 2];
extern const unsigned char kLanguageTable[kLanguageTableSize];
extern const unsigned char kVinculumFile[kVinculumFileSize];
extern const unsigned char kVinculumRom[kVinculumRomSize];
extern const unsigned char kRemoteImage[kRemoteImageSize];
extern const unsigned char kReceiverImage[kReceiverImageSize];
extern const unsigned char kVexpodBoot[kVexpodBootSize];
extern const unsigned char kVexpodImage[kVexpodImageSize];
extern const unsigned char kTerminalFont[kTerminalFontSize];
}

// Read-only spans of the payloads; the console image span excludes its trailer.
inline std::span<const uint8_t, kConsoleImageSize> ConsoleImage() {
  return std::span<const uint8_t, kConsoleImageSize>(kConsoleImage, kConsoleImageSize);
}
inline const uint8_t* ConsoleImageTrailer() { return kConsoleImage + kConsoleImageSize; }
inline std::span<const uint8_t, kTerminalFontSize> TerminalFont() {
  return std::span<const uint8_t, kTerminalFontSize>(kTerminalFont, kTerminalFontSize);
}

// The work buffer in which the console's flash contents are composed; zero
// at program start.
extern uint8_t g_work_buffer[kWorkBufferSize];
inline std::span<uint8_t, kWorkBufferSize> WorkBuffer() {
  return std::span<uint8_t, kWorkBufferSize>(g_work_buffer, kWorkBufferSize);
}
