// The About box. Of the embedded images only the Vinculum file holds its
// version (text at offset 32 of its header); the others carry none.
#include "shell/about_box.h"

#include <cstdio>

#include "payloads/payloads.h"
#include "resources/version.h"

namespace {

struct EmbeddedImage {
  const char* name;
  const uint8_t* bytes;
  uint32_t size;
  int version_offset;  // -1: the image holds no version
};

constexpr int kVinculumVersionOffset = 32;
constexpr int kVinculumVersionLength = 20;

const EmbeddedImage kImages[] = {
    {"Console", kConsoleImage, kConsoleImageSize + 2, -1},
    {"Console languages", kLanguageTable, kLanguageTableSize, -1},
    {"Vinculum file", kVinculumFile, kVinculumFileSize, kVinculumVersionOffset},
    {"Vinculum ROM", kVinculumRom, kVinculumRomSize, -1},
    {"Remote", kRemoteImage, kRemoteImageSize, -1},
    {"Receiver", kReceiverImage, kReceiverImageSize, -1},
    {"Vexpod boot record", kVexpodBoot, kVexpodBootSize, -1},
    {"Vexpod", kVexpodImage, kVexpodImageSize, -1},
    {"Terminal font", kTerminalFont, kTerminalFontSize, -1},
};

}  // namespace

// Works bit by bit without a table. The term 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is XORed in only for a 1 bit shifted out. With a count of
// 0 the two inversions cancel and the result is 0.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// snprintf returns the length the full text would have had, so n may exceed what was written. The
// loop therefore tests n before forming text + n, and the end cuts it back: with size 16 the
// heading alone is longer, no image line is added and 15 is returned.
int AboutText(char* text, size_t size) {
  if (size == 0) return 0;
  int n = std::snprintf(text, size, "Kxsfupdt %s\n%s\n\nEmbedded images:\n",
                        KX_UPDATER_VERSION_TEXT, KX_PRODUCT_NAME);
  for (const EmbeddedImage& image : kImages) {
    if (n < 0 || static_cast<size_t>(n) >= size) break;
    // Stays empty for an image without a version, so its line shows only the name. The 16 spare
    // bytes cover the 10 characters of ", version " and the final NUL.
    char version[kVinculumVersionLength + 16] = "";
    if (image.version_offset >= 0) {
      // NUL-padded text; printable characters only.
      int length = 0;
      const uint8_t* v = image.bytes + image.version_offset;
      while (length < kVinculumVersionLength && v[length] >= 0x20 && v[length] < 0x7F) ++length;
      // The precision limits the read to the characters counted above, as a version filling all 20
      // bytes has no NUL of its own.
      std::snprintf(version, sizeof version, ", version %.*s", length,
                    reinterpret_cast<const char*>(v));
    }
    n += std::snprintf(text + n, size - n, "%s%s: %u bytes, CRC-32 %08X\n", image.name, version,
                       static_cast<unsigned>(image.size),
                       static_cast<unsigned>(Crc32(image.bytes, image.size)));
  }
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) >= size) n = static_cast<int>(size - 1);
  return n;
}

void ShowAboutBox(HWND owner) {
  char text[1024];
  AboutText(text, sizeof text);
  MessageBoxA(owner, text, "About Kxsfupdt", MB_OK);
}
