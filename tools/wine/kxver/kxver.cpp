// kxver.exe: prints the version resource of a program as Windows reads it for
// the file's properties (GetFileVersionInfoA, VerQueryValueA), for the check
// of the release programs under Wine. Test tool, not part of the product.
//
//   kxver.exe <program>
//
// Output, one item a line: the fixed file and product versions, the file
// type, then "Name=Value" for each string of the first translation listed.
// Exit code 1 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kStringNames[] = {"FileDescription",  "FileVersion", "InternalName",
                                    "OriginalFilename", "ProductName", "ProductVersion"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kxver <program>\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::printf("no version resource (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) {
    std::printf("GetFileVersionInfoA failed (error %lu)\n", GetLastError());
    return 1;
  }

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    std::printf("no fixed file information\n");
    return 1;
  }
  std::printf("FILEVERSION %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
              unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
              unsigned{LOWORD(fixed->dwFileVersionLS)});
  std::printf("PRODUCTVERSION %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwProductVersionMS)},
              unsigned{LOWORD(fixed->dwProductVersionMS)},
              unsigned{HIWORD(fixed->dwProductVersionLS)},
              unsigned{LOWORD(fixed->dwProductVersionLS)});
  std::printf("FILETYPE %lu\n", static_cast<unsigned long>(fixed->dwFileType));

  struct Translation {
    WORD language;
    WORD code_page;
  }* translation = nullptr;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation) {
    std::printf("no translation\n");
    return 1;
  }
  std::printf("Translation %04x %u\n", translation->language, translation->code_page);
  for (const char* name : kStringNames) {
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                  translation->code_page, name);
    char* value = nullptr;
    if (VerQueryValueA(info.data(), path, reinterpret_cast<void**>(&value), &length) && value)
      std::printf("%s=%s\n", name, value);
    else
      std::printf("%s missing\n", name);
  }
  return 0;
}
