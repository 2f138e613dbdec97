// kxscreen: the host build's painting of Kxsfupdt's screen, and reading or
// comparing screenshots of the real program.
//   kxscreen paint "<command line>" <out.ppm>  the client area after start-up
//   kxscreen read <in.ppm>                     the terminal text seen in a shot
//   kxscreen compare <host.ppm> <wine.ppm>     pixel-exact comparison of the
//                                              host's client area with the
//                                              same part of a shot (a real
//                                              client area may be larger)
//   kxscreen sheet <out.ppm>                   the font's proof sheet: all 256
//                                              glyphs, the glyphs that must
//                                              read apart, and operator texts,
//                                              painted by the program
//   kxscreen screen "<command line>" <out>     the program's screen buffer
//                                              after start-up, 2880 bytes
//   kxscreen edges <out>                       a screen buffer with every
//                                              glyph, and glyphs with ink in
//                                              their last pixel column and row
//                                              in column 79 and row 35
//   kxscreen reference <screen> <w> <h> <out.ppm>
//                                              a screen buffer painted pixel
//                                              by pixel from the font into a
//                                              client area of w x h, without
//                                              the program's painter
//   kxscreen same <a.ppm> <b.ppm>              pixel-exact comparison of two
//                                              whole client areas
//   kxscreen ink <in.ppm> column|row <n>       the count of black pixels in
//                                              pixel column x = n or row y = n
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "payloads/payloads.h"
#include "platform/pc.h"
#include "shell/window_state.h"
#include "shell/messages.h"
#include "shell/terminal.h"
#include "tools/operator/cp437.h"
#include "tools/operator/screen.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
};

bool ReadPpm(const char* file, Image* image) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> image->width >> image->height >> max;
  in.get();
  if (magic != "P6" || max != 255 || image->width <= 0 || image->height <= 0) return false;
  image->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (auto& p : image->pixels) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return false;
    p = RGB(rgb[0], rgb[1], rgb[2]);
  }
  return true;
}

bool WritePpm(const char* file, const std::vector<COLORREF>& pixels, int width, int height) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (COLORREF c : pixels) {
    char rgb[3] = {static_cast<char>(GetRValue(c)), static_cast<char>(GetGValue(c)),
                   static_cast<char>(GetBValue(c))};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

int Paint(const char* command_line, const char* file) {
  kxp::Pc pc;
  std::string line = command_line;
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; });
  const RECT client = pc.ClientRect();
  bool ok = WritePpm(file, pc.Pixels(), client.right, client.bottom);
  pc.Stop();
  return ok ? 0 : 1;
}

bool ReadScreenFile(const char* file, unsigned char* screen) {
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(screen), kTermCells);
  return in.gcount() == kTermCells && in.get() == EOF;
}

bool WriteScreenFile(const char* file, const unsigned char* screen) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(screen), kTermCells);
  return static_cast<bool>(out);
}

int Screen(const char* command_line, const char* file) {
  kxp::Pc pc;
  std::string line = command_line;
  pc.Start([&line] { return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW); });
  bool ok = pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; }) &&
            WriteScreenFile(file, g_screen);
  pc.Stop();
  return ok ? 0 : 1;
}

// Every glyph in turn in rows 0 to 34 and columns 0 to 78; in column 79 and
// row 35 glyphs with ink in their rightmost pixel column and lowest pixel
// row: the full block, the level bars (0xC1 fills only the lowest row), "d"
// (its stem) and "m".
int Edges(const char* file) {
  unsigned char screen[kTermCells];
  for (int cell = 0; cell < kTermCells; ++cell) screen[cell] = static_cast<unsigned char>(cell);
  const unsigned char column79[] = {0xFF, 'd', 0xC1, 0xC6, 0xCB, 'm'};
  for (int r = 0; r < kTermRows; ++r) screen[80 * r + 79] = column79[r % sizeof column79];
  for (int k = 0; k < 80; ++k) screen[80 * 35 + k] = static_cast<unsigned char>(0xC1 + k % 12);
  screen[80 * 35 + 79] = 0xFF;
  return WriteScreenFile(file, screen) ? 0 : 1;
}

// White, and black where a set glyph bit of a cell falls inside the client
// area: each ink pixel on its own, as SetPixelV into the window would.
int Reference(const char* screen_file, int width, int height, const char* file) {
  unsigned char screen[kTermCells];
  if (!ReadScreenFile(screen_file, screen) || width <= 0 || height <= 0) return 1;
  std::vector<COLORREF> pixels(static_cast<size_t>(width) * height, RGB(255, 255, 255));
  for (int cell = 0; cell < kTermCells; ++cell) {
    const unsigned char* glyph = kTerminalFont + 11 * screen[cell];
    for (int gr = 0; gr < 11; ++gr) {
      for (int b = 0; b < 8; ++b) {
        const int x = 1 + 8 * (cell % 80) + b, y = 1 + 11 * (cell / 80) + gr;
        if (x < width && y < height && (glyph[gr] & (0x80 >> b)))
          pixels[static_cast<size_t>(y) * width + x] = RGB(0, 0, 0);
      }
    }
  }
  return WritePpm(file, pixels, width, height) ? 0 : 1;
}

int Same(const char* a_file, const char* b_file) {
  Image a, b;
  if (!ReadPpm(a_file, &a) || !ReadPpm(b_file, &b)) {
    std::cerr << "cannot read the images\n";
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::cerr << "sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x"
              << b.height << "\n";
    return 1;
  }
  int differences = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i] && differences++ < 10)
      std::cerr << "pixel (" << i % a.width << "," << i / a.width << "): " << std::hex
                << a.pixels[i] << " and " << b.pixels[i] << std::dec << "\n";
  }
  if (differences) {
    std::cerr << differences << " pixels differ\n";
    return 1;
  }
  return 0;
}

int Ink(const char* file, const char* line, int n) {
  Image image;
  if (!ReadPpm(file, &image)) return 2;
  const bool column = !std::strcmp(line, "column");
  const int length = column ? image.height : image.width;
  if (n < 0 || n >= (column ? image.width : image.height)) {
    std::cout << 0 << "\n";
    return 0;
  }
  int count = 0;
  for (int i = 0; i < length; ++i) {
    const int x = column ? n : i, y = column ? i : n;
    if (image.pixels[static_cast<size_t>(y) * image.width + x] == RGB(0, 0, 0)) ++count;
  }
  std::cout << count << "\n";
  return 0;
}

int Read(const char* file) {
  Image image;
  if (!ReadPpm(file, &image)) return 1;
  for (const std::string& row : kxop::ReadScreen(image.pixels, image.width))
    std::cout << Cp437ToUtf8(row) << "\n";
  return 0;
}

int Compare(const char* host_file, const char* wine_file) {
  Image host, wine;
  if (!ReadPpm(host_file, &host) || !ReadPpm(wine_file, &wine)) {
    std::cerr << "cannot read the images\n";
    return 2;
  }
  if (wine.width < host.width || wine.height < host.height) {
    std::cerr << "client area " << wine.width << "x" << wine.height << " is smaller than "
              << host.width << "x" << host.height << "\n";
    return 1;
  }
  int differences = 0;
  for (int y = 0; y < host.height; ++y) {
    for (int x = 0; x < host.width; ++x) {
      COLORREF w = wine.pixels[static_cast<size_t>(y) * wine.width + x];
      COLORREF h = host.pixels[static_cast<size_t>(y) * host.width + x];
      if (w != h && differences++ < 10)
        std::cerr << "pixel (" << x << "," << y << "): wine " << std::hex << w << " host " << h
                  << std::dec << "\n";
    }
  }
  if (differences) {
    std::cerr << differences << " pixels differ\n";
    return 1;
  }
  return 0;
}

// Stores text at a row and column of the program's screen buffer, one line
// per call; a line break ends it.
void PutText(int row, int column, const char* text) {
  if (row < 0 || row >= kTermRows) return;
  for (int k = 0; text[k] && text[k] != '\n' && column + k < kTermColumns; ++k)
    g_screen[kTermColumns * row + column + k] = static_cast<unsigned char>(text[k]);
}

// Stores at most `count` lines of a text from a row on; returns the row after
// them.
int PutLines(int row, const char* text, int count) {
  for (int end_row = row + count; *text && row < end_row && row < kTermRows;) {
    PutText(row++, 0, text);
    const char* end = std::strchr(text, '\n');
    if (!end) break;
    text = end + 1;
  }
  return row;
}

// The Spanish and the English text of a bilingual message.
const char* Spanish(const char* message) {
  return message;
}
const char* English(const char* message) {
  return message + std::strlen(message) + 1;
}

void ComposeSheet() {
  std::memset(g_screen, ' ', sizeof g_screen);
  PutText(0, 0, "Terminal font, 8 x 11: glyph = 16 x row + column");
  PutText(1, 4, "0 1 2 3 4 5 6 7 8 9 A B C D E F");
  for (int hi = 0; hi < 16; ++hi) {
    char label[4];
    std::snprintf(label, sizeof label, "%X_", hi);
    PutText(2 + hi, 0, label);
    for (int lo = 0; lo < 16; ++lo)
      g_screen[kTermColumns * (2 + hi) + 4 + 2 * lo] = static_cast<unsigned char>(16 * hi + lo);
  }
  // Glyphs that must read apart, side by side.
  const char* const pairs[] = {
      "Must read apart:",
      "Il1|!i\xAD j",
      "O0Q  DB  CG  co",
      ":;., )>(<  8S",
      "a\xA0\x85\x83\x84\x86  e\x82\x8A\x88\x89",
      "i\xA1\x8D\x8C\x8B  o\xA2\x95\x93\x94",
      "u\xA3\x97\x96\x81  n\xA4 N\xA5",
      "c\x87 C\x80  y\x98  ?\xA8",
      "A\x8E\x8F E\x90 O\x99 U\x9A",
      "0\xB0 1\xB1 9\xB9  \xE9\xE5\xE6",
  };
  int row = 2;
  for (const char* line : pairs) PutText(row++, 40, line);
  PutText(13, 40, "File Vinculum Console: 0123456789.");
  PutText(14, 40, "Soft 2.02  Vimclm 03.68  Remote 1.3");

  // Operator texts as the commands print them.
  char line[4096];
  std::snprintf(line, sizeof line, English(kMsgInstructions), kProductName);
  row = PutLines(19, line, 6);
  std::snprintf(line, sizeof line, English(kMsgConnecting), kProductName);
  PutText(row++, 0, line);
  std::snprintf(line, sizeof line, English(kMsgProgrammingAddress), 0x0001fc00u);
  PutText(row++, 0, line);
  std::snprintf(line, sizeof line, English(kMsgUpdated), kProductName);
  PutText(row++, 0, line);
  PutText(row++, 0, English(kMsgPushEnterContinue));
  row = PutLines(row, Spanish(kMsgStickInstructions), 4);
  std::snprintf(line, sizeof line, Spanish(kMsgUpdateQuestion), "Receiver");
  PutText(row++, 0, line);
  PutText(row++, 0, Spanish(kMsgPushEnterContinue));
}

// The proof sheet of the terminal font: the program starts, the sheet is put
// into its screen buffer, and the program paints it.
int Sheet(const char* file) {
  kxp::Pc pc;
  pc.Start(
      [] { return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW); });
  pc.RunUntil([&] { return pc.NowWaiting() == kxp::Waiting::kMessageLoop; });
  ComposeSheet();
  uint64_t painted = pc.PixelWrites();
  InvalidateRect(g_main_window, nullptr, TRUE);
  bool ok = pc.RunUntil([&] { return pc.PixelWrites() != painted; }) &&
            WritePpm(file, pc.Pixels(), kClientWidth, kClientHeight);
  pc.Stop();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "paint")) return Paint(argv[2], argv[3]);
  if (argc == 3 && !std::strcmp(argv[1], "read")) return Read(argv[2]);
  if (argc == 4 && !std::strcmp(argv[1], "compare")) return Compare(argv[2], argv[3]);
  if (argc == 3 && !std::strcmp(argv[1], "sheet")) return Sheet(argv[2]);
  if (argc == 4 && !std::strcmp(argv[1], "screen")) return Screen(argv[2], argv[3]);
  if (argc == 3 && !std::strcmp(argv[1], "edges")) return Edges(argv[2]);
  if (argc == 6 && !std::strcmp(argv[1], "reference"))
    return Reference(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (argc == 4 && !std::strcmp(argv[1], "same")) return Same(argv[2], argv[3]);
  if (argc == 5 && !std::strcmp(argv[1], "ink")) return Ink(argv[2], argv[3], std::atoi(argv[4]));
  std::cerr
      << "usage: kxscreen paint <cmdline> <out.ppm> | read <in.ppm> | compare <a> <b> | "
         "sheet <out.ppm> | screen <cmdline> <out> | edges <out> | "
         "reference <screen> <w> <h> <out.ppm> | same <a> <b> | ink <in.ppm> column|row <n>\n";
  return 2;
}
