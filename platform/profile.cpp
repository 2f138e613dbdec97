// The stand-in's profile functions over simple INI files: "[section]" lines
// and "key=value" lines, names compared without regard to case, blanks
// around names and values ignored, CR LF written. A bare file name lives in
// the Windows directory C:\Windows, as on Windows, where only a program run
// as administrator may write.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_rules.h"
#include "platform/kernel.h"
#include "platform/winapi.h"

// This file calls the C library's own fopen on host paths.
#undef fopen

namespace kxp {
namespace {

std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// One line of the file as it stands, and what it means.
struct Line {
  std::string text;
  bool is_section = false;
  std::string name;                  // section or key name
  std::optional<std::string> value;  // keys only; none when the line has no "="
};

struct Profile {
  bool exists = false;
  std::vector<Line> lines;
};

std::string WindowsName(const char* file) {
  const bool bare = strchr(file, '\\') == nullptr && strchr(file, '/') == nullptr;
  return bare ? std::string("C:\\Windows\\") + file : std::string(file);
}

std::string HostFile(const char* file) {
  return HostPath(WindowsName(file).c_str());
}

Line ParseLine(const std::string& text) {
  Line line;
  line.text = text;
  const std::string trimmed = Trim(text);
  if (!trimmed.empty() && trimmed[0] == '[') {
    const size_t close = trimmed.find(']');
    line.is_section = true;
    line.name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  const size_t equals = trimmed.find('=');
  line.name = Trim(trimmed.substr(0, equals));
  if (equals != std::string::npos) line.value = Trim(trimmed.substr(equals + 1));
  return line;
}

Profile Load(const std::string& host) {
  Profile profile;
  FILE* file = ::fopen(host.c_str(), "rb");
  if (file == nullptr) return profile;
  profile.exists = true;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  fclose(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    profile.lines.push_back(ParseLine(raw));
    start = end + 1;
  }
  return profile;
}

bool Save(const std::string& host, const Profile& profile) {
  FILE* file = ::fopen(host.c_str(), "wb");
  if (file == nullptr) {
    SetError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  bool ok = true;
  for (const auto& line : profile.lines) {
    ok = ok && fwrite(line.text.data(), 1, line.text.size(), file) == line.text.size() &&
         fwrite("\r\n", 1, 2, file) == 2;
  }
  ok = (fclose(file) == 0) && ok;
  if (!ok) SetError(ERROR_GEN_FAILURE);
  return ok;
}

// Index of the section's header line, or npos.
size_t FindSection(const Profile& profile, const std::string& section) {
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    if (profile.lines[i].is_section && SameName(profile.lines[i].name, section)) return i;
  }
  return std::string::npos;
}

// One past the section's last line.
size_t SectionEnd(const Profile& profile, size_t header) {
  size_t end = header + 1;
  while (end < profile.lines.size() && !profile.lines[end].is_section) ++end;
  return end;
}

size_t FindKey(const Profile& profile, size_t header, const std::string& key) {
  const size_t end = SectionEnd(profile, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (!profile.lines[i].name.empty() && SameName(profile.lines[i].name, key)) return i;
  }
  return std::string::npos;
}

// A value in matching quotes is given without them.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Copies one text, cut to the buffer; returns the characters copied.
DWORD CopyText(const std::string& text, LPSTR out, DWORD size) {
  const DWORD count = std::min<DWORD>(static_cast<DWORD>(text.size()), size - 1);
  memcpy(out, text.data(), count);
  out[count] = '\0';
  return count;
}

// Copies names, each ending with a NUL, the list with another one. Cut to
// the buffer, it returns size - 2 as Windows does.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  std::string list;
  for (const auto& name : names) list += name + '\0';
  if (list.size() + 1 <= size) {
    memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

}  // namespace
}  // namespace kxp

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_text, LPSTR out,
                               DWORD size, LPCSTR file) {
  if (out == nullptr || size == 0) return 0;
  std::string fallback = default_text ? default_text : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  if (file == nullptr) file = "win.ini";

  DWORD error = 0;
  kxp::Profile profile;
  if (kxp::ShouldFail("GetPrivateProfileStringA", file, &error)) {
    kxp::SetError(error);  // as if the file could not be read
  } else {
    std::lock_guard<std::mutex> lock(kxp::ProfileMutex());
    profile = kxp::Load(kxp::HostFile(file));
    if (!profile.exists) kxp::SetError(ERROR_FILE_NOT_FOUND);
  }

  if (section == nullptr) {
    std::vector<std::string> names;
    for (const auto& line : profile.lines) {
      if (line.is_section) names.push_back(line.name);
    }
    return kxp::CopyList(names, out, size);
  }
  const size_t header = kxp::FindSection(profile, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    if (header != std::string::npos) {
      const size_t end = kxp::SectionEnd(profile, header);
      for (size_t i = header + 1; i < end; ++i) {
        if (!profile.lines[i].name.empty()) names.push_back(profile.lines[i].name);
      }
    }
    return kxp::CopyList(names, out, size);
  }
  if (header != std::string::npos) {
    const size_t line = kxp::FindKey(profile, header, key);
    if (line != std::string::npos) {
      return kxp::CopyText(kxp::Unquote(profile.lines[line].value.value_or("")), out, size);
    }
  }
  return kxp::CopyText(fallback, out, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
  if (section == nullptr) {
    // All three null only flushes the cache, which the stand-in has not got.
    if (key == nullptr && text == nullptr) return TRUE;
    kxp::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (file == nullptr) file = "win.ini";
  DWORD error = 0;
  if (kxp::ShouldFail("WritePrivateProfileStringA", file, &error)) {
    kxp::SetError(error);
    return FALSE;
  }

  // A file in the Windows folder, for a program not run as administrator.
  if (kxp::RefusesChanges(kxp::WindowsName(file).c_str())) {
    kxp::SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(kxp::ProfileMutex());
  const std::string host = kxp::HostFile(file);
  kxp::Profile profile = kxp::Load(host);
  const size_t header = kxp::FindSection(profile, section);
  auto& lines = profile.lines;
  if (key == nullptr) {  // remove the whole section
    if (header == std::string::npos) return TRUE;
    lines.erase(lines.begin() + static_cast<long>(header),
                lines.begin() + static_cast<long>(kxp::SectionEnd(profile, header)));
  } else if (text == nullptr) {  // remove the key
    if (header == std::string::npos) return TRUE;
    const size_t line = kxp::FindKey(profile, header, key);
    if (line == std::string::npos) return TRUE;
    lines.erase(lines.begin() + static_cast<long>(line));
  } else {
    const kxp::Line entry = kxp::ParseLine(std::string(key) + "=" + text);
    if (header == std::string::npos) {
      lines.push_back(kxp::ParseLine(std::string("[") + section + "]"));
      lines.push_back(entry);
    } else {
      const size_t line = kxp::FindKey(profile, header, key);
      if (line != std::string::npos) {
        lines[line] = entry;
      } else {
        // Behind the section's last non-blank line.
        size_t at = kxp::SectionEnd(profile, header);
        while (at > header + 1 && kxp::Trim(lines[at - 1].text).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), entry);
      }
    }
  }
  return kxp::Save(host, profile) ? TRUE : FALSE;
}
