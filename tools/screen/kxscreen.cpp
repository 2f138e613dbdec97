// kxscreen: the host build's painting of Kxsfupdt's screen, and reading or
// comparing screenshots of the real program.
//   kxscreen paint "<command line>" <out.ppm>  the client area after start-up
//   kxscreen read <in.ppm>                     the terminal text seen in a shot
//   kxscreen compare <host.ppm> <wine.ppm>     pixel-exact comparison of the
//                                              640 x 396 terminal area (a
//                                              real client area may be a few
//                                              pixels larger; the program
//                                              paints only the terminal)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc.h"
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
  bool ok = WritePpm(file, pc.Pixels(), 640, 396);
  pc.Stop();
  return ok ? 0 : 1;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "paint")) return Paint(argv[2], argv[3]);
  if (argc == 3 && !std::strcmp(argv[1], "read")) return Read(argv[2]);
  if (argc == 4 && !std::strcmp(argv[1], "compare")) return Compare(argv[2], argv[3]);
  std::cerr << "usage: kxscreen paint <cmdline> <out.ppm> | read <in.ppm> | compare <a> <b>\n";
  return 2;
}
