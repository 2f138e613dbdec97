// kxclean's INF scan over arbitrary INF files: it never reads past its
// buffer, deletes a file exactly when its first 999 characters (text mode,
// up to the first NUL) hold the driver's marker, and takes the PNF twin
// along.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "clean/inf_scan.h"
#include "platform/pc.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

bool Exists(const std::string& path) {
  return std::ifstream(path).good();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Technicians run kxclean as administrator: the Windows folder takes the
  // deletions.
  kxp::PcOptions options;
  options.elevated = true;
  kxp::Pc pc(options);
  const std::string inf = pc.HostPathOf("C:\\Windows\\Inf");
  std::filesystem::create_directories(inf);
  {
    std::ofstream(inf + "/oem7.inf", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::ofstream(inf + "/oem7.pnf") << "twin";
  }
  // What Windows' text mode reads: CR LF as LF, up to the first NUL.
  std::string text;
  for (size_t i = 0; i < size && text.size() < 999; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    if (data[i] == 0x1A) break;  // Ctrl-Z ends a text-mode read
    text.push_back(static_cast<char>(data[i]));
  }
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  const bool marked = text.find("Kx-Glow") != std::string::npos;

  SetCurrentDirectoryA("C:\\");
  DeleteMarkedInfFiles();
  Check(Exists(inf + "/oem7.inf") == !marked);
  Check(Exists(inf + "/oem7.pnf") == !marked);
  return 0;
}
