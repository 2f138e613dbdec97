/*
 * Reads text back from pixels by matching each 8 x 11 cell against the terminal font. The pixel
 * form of ReadScreen does the matching with two tables built once from the font; the other
 * functions take a Pc's pixels through it and trim, join, convert or search the rows.
 */
#include "tools/operator/screen.h"

#include <array>
#include <map>
#include <utility>

#include "payloads/payloads.h"
#include "tools/operator/cp437.h"

namespace kxop {

namespace {

using Glyph = std::array<unsigned char, 11>;

// Glyphs in order of preference: of several codes with the same glyph the
// printable one wins (space for the empty glyph).
const std::vector<std::pair<Glyph, unsigned char>>& Glyphs() {
  static const std::vector<std::pair<Glyph, unsigned char>> glyphs = [] {
    std::vector<std::pair<Glyph, unsigned char>> v;
    auto add = [&](int c) {
      Glyph g;
      for (int r = 0; r < 11; ++r) g[r] = kTerminalFont[11 * c + r];
      v.emplace_back(g, static_cast<unsigned char>(c));
    };
    // The order decides which code wins. 0x00 and 0x7F are left out, so they are never the result.
    for (int c = 0x20; c < 0x7F; ++c) add(c);
    for (int c = 0x80; c < 0x100; ++c) add(c);
    for (int c = 0x01; c < 0x20; ++c) add(c);
    return v;
  }();
  return glyphs;
}

const std::map<Glyph, unsigned char>& GlyphIndex() {
  static const std::map<Glyph, unsigned char> index = [] {
    std::map<Glyph, unsigned char> m;
    // emplace keeps the entry already there, so the first, preferred code stays for a repeated
    // glyph.
    for (auto& [g, c] : Glyphs()) m.emplace(g, c);
    return m;
  }();
  return index;
}

}  // namespace

std::vector<std::string> ReadScreen(const std::vector<COLORREF>& pixels, int width) {
  std::vector<std::string> rows(kRows, std::string(kColumns, ' '));
  if (width <= 0 || pixels.empty()) return rows;
  const int height = static_cast<int>(pixels.size()) / width;
  const auto& index = GlyphIndex();
  for (int r = 0; r < kRows; ++r) {
    for (int k = 0; k < kColumns; ++k) {
      // Cells at the right and bottom edge lose the pixels outside the
      // client area; match those on the visible part only.
      Glyph g{}, mask{};
      // Cell (r, k) starts at x = 1 + 8k, y = 1 + 11r. At 640 x 396, column 79 covers x = 633 to
      // 640 and loses its last pixel, so its mask bytes are 0xFE; row 35 covers y = 386 to 396 and
      // loses its lowest line.
      for (int gr = 0; gr < 11; ++gr) {
        int y = 1 + 11 * r + gr;
        for (int b = 0; b < 8; ++b) {
          int x = 1 + 8 * k + b;
          if (y >= height || x >= width) continue;
          mask[gr] |= static_cast<unsigned char>(0x80 >> b);
          if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0)
            g[gr] |= static_cast<unsigned char>(0x80 >> b);
        }
      }
      unsigned char code = '?';
      auto it = index.find(g);
      bool whole = true;
      for (unsigned char m : mask) whole = whole && m == 0xFF;
      if (it != index.end() && whole) {
        code = it->second;
      } else {
        // The index needs all 88 pixels, so a cut cell is compared under its mask and takes the
        // first match in order of preference. A cell wholly outside has an empty mask, matches the
        // first entry and reads as a space.
        for (auto& [glyph, c] : Glyphs()) {
          bool same = true;
          for (int gr = 0; gr < 11 && same; ++gr) same = (glyph[gr] & mask[gr]) == g[gr];
          if (same) {
            code = c;
            break;
          }
        }
      }
      rows[r][k] = static_cast<char>(code);
    }
  }
  return rows;
}

std::vector<std::string> ReadScreen(const kxp::Pc& pc) {
  return ReadScreen(pc.Pixels(), pc.ClientRect().right);
}

std::string ScreenText(const kxp::Pc& pc) {
  std::string out;
  for (std::string row : ReadScreen(pc)) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    out += '\n';
  }
  return out;
}

std::string ScreenUtf8(const kxp::Pc& pc) {
  std::string out;
  for (std::string row : ReadScreen(pc)) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += Cp437ToUtf8(row);
    out += '\n';
  }
  return out;
}

// Rows are joined with line breaks, so a phrase that runs over two rows is not found. The bytes
// sought are code page 437, not UTF-8.
bool ScreenContains(const kxp::Pc& pc, const std::string& bytes) {
  return ScreenText(pc).find(bytes) != std::string::npos;
}

}  // namespace kxop
