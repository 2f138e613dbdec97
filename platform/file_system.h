// Inside of the stand-in's files: each drive letter is a folder below the
// PC's root folder (drive C: is <root>/C); names are matched without regard
// to case where the file exists, as Windows and Wine do; the current
// directory is the PC's own (it starts as C:\Work) and never the host
// process's. Shared by file_paths.cpp, file_objects.cpp, folders.cpp and
// crt_files.cpp.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drive_options.h"
#include "platform/winapi.h"

#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef INVALID_SET_FILE_POINTER
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#endif
#ifndef INVALID_FILE_SIZE
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#endif
#ifndef FILE_ATTRIBUTE_ARCHIVE
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#endif
#ifndef DRIVE_NO_ROOT_DIR
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#endif

namespace kxp {

// The medium behind a drive: its options, and for a drive with limited room
// the bytes its files may hold in all.
struct Drive {
  DriveOptions options;
  int64_t capacity = -1;
};

struct FileSystem {
  std::mutex mutex;
  std::string root;
  std::string current = "C:\\Work";
  std::map<char, Drive> drives;  // by upper-case letter; absent: plain
  bool elevated = false;         // the program runs as administrator
  // Security descriptors (SDDL) that folders were created with, by host path.
  std::map<std::string, std::string> folder_security;
};

// A Windows name made absolute: a drive letter (0 for a UNC or device name)
// and its components, with "." and ".." resolved.
struct WinPath {
  char drive = 0;
  std::vector<std::string> parts;

  std::string Text() const {
    std::string text = drive ? std::string(1, drive) + ":" : std::string("\\");
    if (parts.empty()) return text + "\\";
    for (const auto& part : parts) text += "\\" + part;
    return text;
  }
  WinPath Parent() const {
    WinPath parent = *this;
    if (!parent.parts.empty()) parent.parts.pop_back();
    return parent;
  }
};

FileSystem& Fs();
void MakeFolder(const std::string& path);
// The root folder; a PC sets it, and calls made without one get a fresh
// temporary folder of their own.
std::string RootLocked(FileSystem& fs);
// The name made absolute against the PC's current directory.
WinPath Absolute(const char* name);
// The host path of a Windows name.
std::string HostOf(const WinPath& path);
bool IsFolder(const std::string& host);
Drive DriveOf(char letter);
bool WriteProtected(const WinPath& path);
// C:\Windows and C:\Program Files (and "Program Files (x86)"), with
// everything below them, take no change from a program that was not started
// as administrator.
bool InWindowsFolder(const WinPath& path);
// Bytes held by the files below a host folder.
int64_t UsedBytes(const std::string& folder);
// The Windows error for a failed host call on `path`.
DWORD ErrorOf(int error, const WinPath& path);
// Consults the failure rules; on a hit the call fails with that error.
bool Injected(const char* api, const char* detail);
FILETIME FileTimeOf(time_t seconds);
DWORD AttributesOf(const struct stat& st);

// Windows lets a file be opened again only when every handle already open
// shares what the new one wants and the new one shares what they do; the C
// runtime's streams count too (file_objects.cpp).
bool SharingConflict(const std::string& host, DWORD access, DWORD share);
// A file read in Windows text mode (crt_files.cpp).
FILE* OpenTextForReading(const std::string& host, const char* name);

}  // namespace kxp
