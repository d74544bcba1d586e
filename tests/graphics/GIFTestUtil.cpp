/*
 * Test helpers for checking GIF output against outside decoders. RunTool and ShellQuote run a
 * shell command and collect its standard output, and ParsePnmStream turns that output (one or more
 * concatenated PNM images) into 0x00RRGGBB pixel arrays. PackLZW and the chained TGIFBytes builder
 * write GIF bytes by hand, block by block. Each builder method appends to B and returns the
 * builder, so calls read in file order: Header, then optional Control, Image and Comment, then
 * Trailer.
 */
#include "GIFTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Output is gathered in 64 KiB reads until end of stream, but it is kept only when pclose reports
// exit status 0. A failing command returns an empty vector, with *Ok set to false when Ok is
// given.
std::vector<Byte> RunTool(const std::string& Command, bool* Ok) {
  std::vector<Byte> Out;
  FILE* P = popen(Command.c_str(), "r");
  if (!P) {
    if (Ok) *Ok = false;
    return Out;
  }
  Byte Buf[65536];
  std::size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) Out.insert(Out.end(), Buf, Buf + N);
  const int Rc = pclose(P);
  if (Ok) *Ok = Rc == 0;
  if (Rc != 0) Out.clear();
  return Out;
}

std::string ShellQuote(const std::string& S) {
  std::string R = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's turns into
  // 'it'\''s'.
  for (char C : S) R += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return R + "'";
}

std::vector<Byte> ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<Byte>((std::istreambuf_iterator<char>(In)), {});
}

void WriteFileBytes(const std::string& Path, const std::vector<Byte>& Bytes) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

std::string TempDir() {
  char Tmpl[] = "/tmp/pixmira-gif-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder, so Tmpl must be a writable array.
  const char* D = mkdtemp(Tmpl);
  if (!D) throw std::runtime_error("mkdtemp");
  return D;
}

namespace {
// Reads one whitespace-separated number of a PNM header (comments skipped).
int PnmNumber(const std::vector<Byte>& B, std::size_t& P) {
  for (;;) {
    while (P < B.size() && std::isspace(B[P])) ++P;
    if (P < B.size() && B[P] == '#') {
      while (P < B.size() && B[P] != '\n') ++P;
      continue;
    }
    break;
  }
  int V = 0;
  while (P < B.size() && std::isdigit(B[P])) V = V * 10 + (B[P++] - '0');
  return V;
}
}  // namespace

std::vector<TPnmImage> ParsePnmStream(const std::vector<Byte>& B) {
  std::vector<TPnmImage> Images;
  std::size_t P = 0;
  while (P + 2 < B.size() && B[P] == 'P') {
    const char Kind = char(B[P + 1]);
    P += 2;
    TPnmImage Img;
    Img.Width = PnmNumber(B, P);
    Img.Height = PnmNumber(B, P);
    // P4 has no maxval field: its samples are single bits.
    const int Max = Kind == '4' ? 1 : PnmNumber(B, P);
    // Skips exactly one byte, because raster data may itself begin with a whitespace-valued byte.
    ++P;  // the single whitespace before the pixels
    if (Max > 255) throw std::runtime_error("16-bit PNM");
    Img.Pixels.resize(std::size_t(Img.Width) * Img.Height);
    for (int Y = 0; Y < Img.Height; ++Y) {
      if (Kind == '4') {
        // P4 rows are padded to whole bytes, most significant bit first, e.g. width 10 takes 2
        // bytes per row. Bit 1 is black.
        const std::size_t Row = (Img.Width + 7) / 8;
        for (int X = 0; X < Img.Width; ++X)
          Img.Pixels[std::size_t(Y) * Img.Width + X] = (B.at(P + X / 8) >> (7 - X % 8)) & 1 ? 0 : 0xFFFFFF;
        P += Row;
      } else {
        for (int X = 0; X < Img.Width; ++X) {
          std::uint32_t C;
          // Any kind other than '4' or '5' is read as P6, with three bytes per pixel. B.at throws
          // std::out_of_range on truncated data.
          if (Kind == '5') {
            const Byte G = B.at(P++);
            C = (G << 16) | (G << 8) | G;
          } else {
            C = (B.at(P) << 16) | (B.at(P + 1) << 8) | B.at(P + 2);
            P += 3;
          }
          Img.Pixels[std::size_t(Y) * Img.Width + X] = C;
        }
      }
    }
    Images.push_back(std::move(Img));
    while (P < B.size() && std::isspace(B[P])) ++P;
  }
  return Images;
}

// Codes are packed least significant bit first into Acc. Width starts at MinCodeSize + 1 and grows
// one code after Next reaches 1 << Width, matching a decoder's deferred growth. The code right
// after a clear adds no table entry. With MinCodeSize 2, Clear is 4, the width is 3 and Next is 6,
// and width 4 begins once Next reaches 8.
std::vector<Byte> PackLZW(int MinCodeSize, const std::vector<int>& Codes) {
  std::vector<Byte> Data;
  const int Clear = 1 << MinCodeSize;
  int Width = MinCodeSize + 1, Next = Clear + 2;
  bool First = true;
  std::uint32_t Acc = 0;
  int Bits = 0;
  for (int C : Codes) {
    Acc |= std::uint32_t(C) << Bits;
    Bits += Width;
    while (Bits >= 8) {
      Data.push_back(Byte(Acc));
      Acc >>= 8;
      Bits -= 8;
    }
    if (C == Clear) {
      Width = MinCodeSize + 1;
      Next = Clear + 2;
      First = true;
    } else if (First) {
      First = false;
    } else if (Next < 4096) {
      ++Next;
      if (Next == (1 << Width) && Width < 12) ++Width;
    }
  }
  // Flushes the last partial byte, with its upper bits zero.
  if (Bits > 0) Data.push_back(Byte(Acc));
  std::vector<Byte> Out{Byte(MinCodeSize)};
  // Splits the data into sub-blocks of at most 255 bytes, each preceded by its length, e.g. 600
  // bytes become 255, 255 and 90. A zero-length block ends the data.
  for (std::size_t P = 0; P < Data.size(); P += 255) {
    const std::size_t N = std::min<std::size_t>(255, Data.size() - P);
    Out.push_back(Byte(N));
    Out.insert(Out.end(), Data.begin() + P, Data.begin() + P + N);
  }
  Out.push_back(0);
  return Out;
}

TGIFBytes& TGIFBytes::Raw(std::initializer_list<int> Bytes) {
  for (int V : Bytes) B.push_back(Byte(V));
  return *this;
}

TGIFBytes& TGIFBytes::Text(const std::string& S) {
  B.insert(B.end(), S.begin(), S.end());
  return *this;
}

// Little-endian, e.g. 300 writes 0x2C then 0x01.
TGIFBytes& TGIFBytes::Word16(int V) { return Raw({V & 0xFF, (V >> 8) & 0xFF}); }

namespace {
// Smallest Bits of at least 1 with 2^Bits >= Colors, e.g. 5 colours give 3 bits, or 8 entries.
int BitsFor(int Colors) {
  int Bits = 1;
  while ((1 << Bits) < Colors) ++Bits;
  return Bits;
}
void GreyTable(std::vector<Byte>& B, int Bits) {
  for (int I = 0; I < (1 << Bits); ++I) B.insert(B.end(), {Byte(I * 3 + 1), Byte(I * 5 + 2), Byte(I * 7 + 3)});
}
}  // namespace

TGIFBytes& TGIFBytes::Header(int W, int H, int GlobalColors) {
  Text("GIF89a").Word16(W).Word16(H);
  if (GlobalColors > 0) {
    const int Bits = BitsFor(GlobalColors);
    // 0x80 sets the global-table flag and the low bits hold the size field, Bits - 1. The next two
    // bytes are the background index and aspect ratio, both 0.
    Raw({0x80 | (Bits - 1), 0, 0});
    GreyTable(B, Bits);
  } else {
    Raw({0, 0, 0});
  }
  return *this;
}

TGIFBytes& TGIFBytes::Control(int Packed, int Delay, int TransparentIndex, int LengthByte) {
  // LengthByte is normally 4, but a caller can pass another value to write a malformed extension.
  Raw({0x21, 0xF9, LengthByte, Packed});
  return Word16(Delay).Raw({TransparentIndex, 0});
}

TGIFBytes& TGIFBytes::Image(int Left, int Top, int W, int H, const std::vector<Byte>& Data, int LocalColors,
                            bool Interlaced) {
  Raw({','}).Word16(Left).Word16(Top).Word16(W).Word16(H);
  // 0x40 is the interlace flag; 0x80 adds a local table of the same layout as the global one.
  int Packed = Interlaced ? 0x40 : 0;
  if (LocalColors > 0) {
    const int Bits = BitsFor(LocalColors);
    Raw({Packed | 0x80 | (Bits - 1)});
    GreyTable(B, Bits);
  } else {
    Raw({Packed});
  }
  B.insert(B.end(), Data.begin(), Data.end());
  return *this;
}

TGIFBytes& TGIFBytes::Comment(const std::string& S) {
  Raw({0x21, 0xFE});
  for (std::size_t P = 0; P < S.size(); P += 255) {
    const std::size_t N = std::min<std::size_t>(255, S.size() - P);
    B.push_back(Byte(N));
    B.insert(B.end(), S.begin() + P, S.begin() + P + N);
  }
  // An empty string writes only the introducer, the label and the terminator.
  return Raw({0});
}
