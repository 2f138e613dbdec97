// kxpaint: puts a screen of our choosing into the running Kxsfupdt.exe and
// has the window repaint itself, so that a check can compare the real
// window's pixels with a painting of exactly that screen. The program itself
// never prints the level bars or the full block, and no text of its own
// reaches the lowest pixel row of row 35.
//   kxpaint poke <rva> <screen file>   write the 2880 bytes of the file into
//                                      the program's screen buffer, which
//                                      lies at <rva> (hexadecimal) from the
//                                      start of its image, and invalidate
//                                      the window, background included
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kScreenBytes = 80 * 36;

int Poke(const char* rva_text, const char* file) {
  unsigned char screen[kScreenBytes];
  FILE* f = std::fopen(file, "rb");
  if (!f) return 1;
  const size_t got = std::fread(screen, 1, sizeof screen, f);
  std::fclose(f);
  if (got != sizeof screen) {
    std::fprintf(stderr, "%s: not %d bytes\n", file, kScreenBytes);
    return 1;
  }
  HWND window = FindWindowA("Kxsfupdt", nullptr);
  DWORD pid = 0;
  if (!window || !GetWindowThreadProcessId(window, &pid)) {
    std::fprintf(stderr, "no Kxsfupdt window\n");
    return 1;
  }
  HANDLE process = OpenProcess(
      PROCESS_VM_WRITE | PROCESS_VM_OPERATION | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
      pid);
  if (!process) return 1;
  // The first module of the process is its program: the image the buffer's
  // address is relative to.
  HMODULE modules[1];
  DWORD needed = 0;
  if (!EnumProcessModules(process, modules, sizeof modules, &needed) || needed == 0) {
    std::fprintf(stderr, "no modules: %lu\n", GetLastError());
    return 1;
  }
  const uintptr_t rva = std::strtoull(rva_text, nullptr, 16);
  void* address = reinterpret_cast<unsigned char*>(modules[0]) + rva;
  SIZE_T written = 0;
  if (!WriteProcessMemory(process, address, screen, sizeof screen, &written) ||
      written != sizeof screen) {
    std::fprintf(stderr, "cannot write the screen buffer: %lu\n", GetLastError());
    return 1;
  }
  CloseHandle(process);
  return RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "poke")) return Poke(argv[2], argv[3]);
  std::fprintf(stderr, "usage: kxpaint poke <rva> <screen file>\n");
  return 2;
}
