// Traffic-log text for kxlog's tests, written the way the program writes it:
// console frames with their Checksum8 and doubled 0x80s, and entries
// "Time:<stamp> Mesa<- Nbytes:<n> <hex bytes> " (sent) or "->PC" (received).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace logtext {

using Bytes = std::vector<uint8_t>;

// A console frame with its Checksum8, every 0x80 after the first doubled.
inline Bytes Frame(Bytes frame) {
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
  frame.push_back(static_cast<uint8_t>(0x100 - sum));
  Bytes wire = {frame[0]};
  for (size_t i = 1; i < frame.size(); ++i) {
    wire.push_back(frame[i]);
    if (frame[i] == 0x80) wire.push_back(0x80);
  }
  return wire;
}

inline std::string Hex(const Bytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", b);
    text += hex;
  }
  return text;
}

// An entry's head: its stamp, its direction and its byte count.
inline std::string Head(uint32_t time, bool sent, size_t count) {
  char head[64];
  std::snprintf(head, sizeof head, "Time:%08x %s Nbytes:%zu ", time, sent ? "Mesa<-" : "->PC",
                count);
  return head;
}

inline std::string Entry(uint32_t time, bool sent, const Bytes& bytes) {
  return Head(time, sent, bytes.size()) + Hex(bytes) + "\n";
}

}  // namespace logtext
