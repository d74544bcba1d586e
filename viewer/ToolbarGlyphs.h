// The viewer's tool-bar glyphs, drawn by tools/mkglyphs at build time.
#pragma once

#include <cstddef>

struct TToolbarGlyphData {
  const char* Name;
  const unsigned char* Data;  // a BMP file
  std::size_t Size;
};

// The glyph of that name, or nullptr.
const TToolbarGlyphData* FindToolbarGlyph(const char* Name);
