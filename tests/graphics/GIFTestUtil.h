// Helpers of the GIF tests: running the oracle tools, reading their PNM
// output, and building GIF bytes by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// Runs a shell command; its standard output, or an empty vector when it fails.
std::vector<Byte> RunTool(const std::string& Command, bool* Ok = nullptr);
// Quotes a file name for the shell.
std::string ShellQuote(const std::string& S);

std::vector<Byte> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const std::vector<Byte>& Bytes);
// A fresh temporary folder for one test.
std::string TempDir();

// One image of a PNM stream (P4, P5 or P6), as 0x00RRGGBB pixels (a P4
// black pixel reads 0, a white one 0xFFFFFF).
struct TPnmImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};
std::vector<TPnmImage> ParsePnmStream(const std::vector<Byte>& Bytes);

// Packs LZW codes as a GIF image's data (minimum code size byte, sub-blocks,
// terminator), the code width growing as a decoder expects.
std::vector<Byte> PackLZW(int MinCodeSize, const std::vector<int>& Codes);

// Little builder of GIF files.
struct TGIFBytes {
  std::vector<Byte> B;
  TGIFBytes& Raw(std::initializer_list<int> Bytes);
  TGIFBytes& Text(const std::string& S);
  TGIFBytes& Word16(int V);
  // "GIF89a", screen and optional global table of Colors entries (grey ramp).
  TGIFBytes& Header(int W, int H, int GlobalColors);
  // Graphic control extension.
  TGIFBytes& Control(int Packed, int Delay, int TransparentIndex, int LengthByte = 4);
  // Image descriptor and data (no local table unless LocalColors > 0).
  TGIFBytes& Image(int Left, int Top, int W, int H, const std::vector<Byte>& Data, int LocalColors = 0,
                   bool Interlaced = false);
  TGIFBytes& Comment(const std::string& S);
  TGIFBytes& Trailer() { return Raw({0x3B}); }
};
