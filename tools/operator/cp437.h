// Code page 437 shown as UTF-8.
#pragma once

#include <string>

std::string Cp437ToUtf8(unsigned char c);
std::string Cp437ToUtf8(const std::string& bytes);
