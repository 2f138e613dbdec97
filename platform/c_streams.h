// The C runtime's streams in the sharing rules. Windows' fopen opens its file
// sharing reading and writing with every other handle (_SH_DENYNO), and the
// handle stays open until fclose: another handle that does not share writing
// cannot be opened meanwhile on a file a stream writes, and a stream cannot
// be opened on a file that a handle holds without sharing what it wants.
#pragma once

#include <cstdio>
#include <string>

#include "platform/winapi.h"

namespace kxp {

// What fopen's mode asks of the file (GENERIC_READ and/or GENERIC_WRITE).
DWORD StreamAccess(const char* mode);
// How a stream shares its file.
constexpr DWORD kStreamShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A stream that fopen opened on the host file, until kxp_fclose.
void NoteOpenStream(FILE* file, const std::string& host, DWORD access);
// True when an open stream on the host file keeps a handle with this access
// and sharing from being opened.
bool StreamSharingConflict(const std::string& host, DWORD access, DWORD share);

}  // namespace kxp
