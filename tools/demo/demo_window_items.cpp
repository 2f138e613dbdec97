/*
 * Sends a key's pick of a system-menu item to the program and later words its outcome as one
 * status line. PickWindowItem notes the item, the clipboard sequence and the number of shell
 * executes; WindowItemNews, called repeatedly afterwards, compares the PC with those marks. The
 * marks are shared by the whole file, so one pick is tracked at a time and a new one replaces it.
 */
#include "demo_window_items.h"

#include <filesystem>
#include <fstream>

#include "shell/system_menu.h"

namespace {

struct WindowItem {
  char key;
  UINT id;
  const char* label;
};

constexpr WindowItem kItems[] = {{'c', kSysCopyScreenText, "Copy screen text"},
                                 {'r', kSysOpenRecordsFolder, "Open records folder"},
                                 {'h', kSysShowHistory, "Show service history"},
                                 {'a', kSysAbout, "About Kxsfupdt"}};

// The id whose outcome is still to be reported, 0 for none. A pick of About stays here without
// news, as WindowItemNews has no case for it.
UINT g_waiting_for = 0;
uint64_t g_clipboard_mark = 0;
size_t g_shell_mark = 0;

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600
    // (hex), and the ++i skips the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string WindowItemsLine() {
  std::string line = "  System:";
  for (const WindowItem& item : kItems) line += std::string("  ") + item.key + ")" + item.label;
  return line;
}

bool PickWindowItem(kxp::Pc& pc, char key, int* held_key) {
  *held_key = 0;
  for (const WindowItem& item : kItems) {
    if (item.key != key) continue;
    g_waiting_for = item.id;
    // Both marks are taken before any input is sent; taken later, they could already include the
    // program's response, and the news would never come.
    g_clipboard_mark = pc.ClipboardSequence();
    g_shell_mark = pc.ShellExecutes().size();
    if (item.id == kSysCopyScreenText) {
      // The item's accelerator, Ctrl+Insert: the program serves it in its
      // long waits too, where a system-menu pick would wait for the command's
      // next prompt.
      pc.KeyDown(VK_CONTROL);
      pc.PostKeyDown(VK_INSERT);
      *held_key = VK_CONTROL;
    } else {
      pc.PickSystemMenu(item.id);
    }
    return true;
  }
  return false;
}

std::optional<std::string> WindowItemNews(kxp::Pc& pc, const std::string& out_folder) {
  if (g_waiting_for == kSysCopyScreenText && pc.ClipboardSequence() != g_clipboard_mark) {
    // Cleared before the work, so a failure too is reported just once.
    g_waiting_for = 0;
    const std::optional<std::u16string> text = pc.ClipboardText();
    if (!text) return std::string("The clipboard took no text");
    std::error_code error;
    std::filesystem::create_directories(out_folder, error);
    const std::string file = out_folder + "/screen.txt";
    // A host file: the stand-in's fopen would take a Windows path.
    std::ofstream out(file, std::ios::binary);
    out << Utf8(*text);
    // The flush brings out write errors before success is reported; a folder that could not be
    // made or a file that did not open ends here too.
    if (!out.flush()) return "Cannot write " + file;
    return "Screen text copied to " + file;
  }
  if (g_waiting_for == kSysShowHistory && pc.ShellExecutes().size() > g_shell_mark) {
    g_waiting_for = 0;
    // Notepad's file, without its quotes: copied out of the PC, which goes
    // with the demo, for kxlog --history.
    std::string windows = pc.ShellExecutes().back().parameters;
    // "C:\h.csv" in quotes is 10 characters; substr(1, 8) leaves the bare path.
    if (windows.size() >= 2 && windows.front() == '"')
      windows = windows.substr(1, windows.size() - 2);
    std::error_code error;
    std::filesystem::create_directories(out_folder, error);
    const std::string file = out_folder + "/history.csv";
    // Overwriting lets a second pick replace the earlier copy instead of failing. The call sets
    // `error` anew, so the check below judges the copy alone.
    std::filesystem::copy_file(pc.HostPathOf(windows), file,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return "Cannot copy the service history to " + file;
    return "Service history copied to " + file + "; read it with: kxlog --history " + file;
  }
  if (g_waiting_for == kSysOpenRecordsFolder && pc.ShellExecutes().size() > g_shell_mark) {
    g_waiting_for = 0;
    // The PC's own folder goes with the demo; its records are copied here.
    return "Records folder: " + out_folder + " (the copies of " + pc.ShellExecutes().back().file +
           ")";
  }
  return std::nullopt;
}
