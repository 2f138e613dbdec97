// "About Kxsfupdt": the program's version and every image it carries, with
// its size, its CRC-32 and, where the image holds one, its version.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

// CRC-32 as zip and PNG compute it (reflected polynomial 0xEDB88320,
// initial value and final XOR 0xFFFFFFFF).
uint32_t Crc32(const uint8_t* bytes, size_t count);

// The box's text, NUL-terminated, cut to `size`; returns its length.
int AboutText(char* text, size_t size);

// What the service history notes of an embedded image that went to a device:
// the name About Kxsfupdt lists it under, its CRC-32 in 8 hex digits and,
// where the image holds one, its version ("Vinculum file 1A2B3C4D version
// V3.68VDAPF"). False, `out` empty, for a name of no image or too small an
// `out`.
bool ImageSentText(const char* name, char* out, size_t size);

void ShowAboutBox(HWND owner);
