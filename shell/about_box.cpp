// The About box. Of the embedded images only the Vinculum file holds its
// version (text at offset 32 of its header); the others carry none.
#include "shell/about_box.h"

#include <cstdio>
#include <cstring>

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

namespace {

// The image's version text (printable characters of its NUL-padded field),
// or "" where the image holds none.
void ImageVersion(const EmbeddedImage& image, char* out, size_t size) {
  out[0] = 0;
  if (image.version_offset < 0) return;
  int length = 0;
  const uint8_t* v = image.bytes + image.version_offset;
  while (length < kVinculumVersionLength && v[length] >= 0x20 && v[length] < 0x7F) ++length;
  std::snprintf(out, size, "%.*s", length, reinterpret_cast<const char*>(v));
}

}  // namespace

int AboutText(char* text, size_t size) {
  if (size == 0) return 0;
  int n = std::snprintf(text, size, "Kxsfupdt %s\n%s\n\nEmbedded images:\n",
                        KX_UPDATER_VERSION_TEXT, KX_PRODUCT_NAME);
  for (const EmbeddedImage& image : kImages) {
    if (n < 0 || static_cast<size_t>(n) >= size) break;
    char version[kVinculumVersionLength + 1];
    ImageVersion(image, version, sizeof version);
    n += std::snprintf(text + n, size - n, "%s%s%s: %u bytes, CRC-32 %08X\n", image.name,
                       version[0] != 0 ? ", version " : "", version,
                       static_cast<unsigned>(image.size),
                       static_cast<unsigned>(Crc32(image.bytes, image.size)));
  }
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) >= size) n = static_cast<int>(size - 1);
  return n;
}

bool ImageSentText(const char* name, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  for (const EmbeddedImage& image : kImages) {
    if (std::strcmp(image.name, name) != 0) continue;
    char version[kVinculumVersionLength + 1];
    ImageVersion(image, version, sizeof version);
    const int n = std::snprintf(out, size, "%s %08X%s%s", image.name,
                                static_cast<unsigned>(Crc32(image.bytes, image.size)),
                                version[0] != 0 ? " version " : "", version);
    if (n < 0 || static_cast<size_t>(n) >= size) {
      out[0] = 0;
      return false;
    }
    return true;
  }
  return false;
}

void ShowAboutBox(HWND owner) {
  char text[1024];
  AboutText(text, sizeof text);
  MessageBoxA(owner, text, "About Kxsfupdt", MB_OK);
}
