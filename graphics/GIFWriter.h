// GIF writing: frames of 32-bit pixels turned into a GIF89a file in memory,
// each frame reduced to its exact colours (at most 256) and LZW-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// One frame to write.
struct TGIFWriteFrame {
  int Width = 0, Height = 0;
  const std::uint32_t* Pixels = nullptr;  // 0x00RRGGBB, top row first, Width x Height
  int Left = 0, Top = 0;
  int Delay = 0;  // milliseconds
  bool Interlaced = false;
  bool Transparent = false;
  std::uint32_t TransparentColor = 0;  // 0x00BBGGRR, as a TColor
  int Disposal = 0;
  std::string Comment;
};

// The comment closing every written file: "Created by " and the
// application's title once a GIF picture control has been constructed.
extern std::string GIFComment;

// Bits of a colour table for Count colours (1..8; 0 above 256).
int GIFColorBits(int Count);

// Appends the GIF file of Frames to Out. False, with the unit's last-error
// code set, when a frame has more than 256 colours (4), has no pixels (6), or
// a field does not fit the file's 16 bits (2); Out then holds what was done.
bool EncodeGIF(const std::vector<TGIFWriteFrame>& Frames, Word LoopCount, bool OneTable, std::vector<Byte>& Out);
