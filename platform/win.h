// The one platform header of the system's code. On Windows it brings in the
// system headers; on every other host it brings in our stand-in for the part
// of the Windows API that the programs call. The system's code has no
// platform switch of its own.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <setupapi.h>
#include <shlobj.h>
#include <shellapi.h>
#include <sddl.h>
#include <cstdio>
#else
#include "platform/winapi.h"
#endif
