// Draws the viewer's tool-bar glyphs and writes them as BMP images in a C++
// source: mkglyphs <output.cpp>. Each glyph is 24 x 24 pixels, 24 bits, on
// the olive background that the buttons treat as transparent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Stored in R, G, B order; Bmp writes each pixel reversed, as B, G, R, which is the order 24-bit
// BMP pixel data uses.
struct RGB {
  uint8_t R, G, B;
};
constexpr RGB Olive{0x80, 0x80, 0x00}, Black{0, 0, 0}, White{255, 255, 255}, Silver{0xC0, 0xC0, 0xC0},
    Gray{0x80, 0x80, 0x80}, Navy{0x00, 0x00, 0x80}, Blue{0x20, 0x50, 0xD0}, Sky{0x90, 0xC8, 0xF0},
    Green{0x20, 0x90, 0x30}, Red{0xC0, 0x20, 0x20}, Yellow{0xF0, 0xD0, 0x30}, Brown{0x90, 0x60, 0x30},
    DarkGreen{0x10, 0x60, 0x20}, Paper{0xF8, 0xF8, 0xF0};

// The side of every glyph, and so the BMP width and height: 24 pixels of 3 bytes make a 72-byte
// row.
constexpr int N = 24;

struct Image {
  // Indexed [Y][X] with row 0 at the top; every pixel a glyph function leaves undrawn stays Olive.
  RGB Px[N][N];
  Image() {
    for (auto& Row : Px)
      for (auto& P : Row) P = Olive;
  }
  // Writes outside the grid are dropped, so the shape helpers never need to check their own
  // ranges.
  void Set(int X, int Y, RGB C) {
    if (X >= 0 && Y >= 0 && X < N && Y < N) Px[Y][X] = C;
  }
  // With X1 < X0 or Y1 < Y0 nothing is drawn.
  void Fill(int X0, int Y0, int X1, int Y1, RGB C) {  // inclusive
    for (int Y = Y0; Y <= Y1; ++Y)
      for (int X = X0; X <= X1; ++X) Set(X, Y, C);
  }
  void Frame(int X0, int Y0, int X1, int Y1, RGB C) {
    for (int X = X0; X <= X1; ++X) Set(X, Y0, C), Set(X, Y1, C);
    for (int Y = Y0; Y <= Y1; ++Y) Set(X0, Y, C), Set(X1, Y, C);
  }
  // The face is filled first so that the edge drawn after it overwrites the outermost ring of the
  // face.
  void Box(int X0, int Y0, int X1, int Y1, RGB Face, RGB Edge) {
    Fill(X0, Y0, X1, Y1, Face);
    Frame(X0, Y0, X1, Y1, Edge);
  }
  // A filled triangle pointing left (Dir -1) or right (Dir 1), tip at (TipX, CY).
  void Arrow(int TipX, int CY, int Len, int Dir, RGB C) {
    for (int I = 0; I < Len; ++I)
      for (int Y = CY - I; Y <= CY + I; ++Y) Set(TipX - Dir * I, Y, C);
  }
  // The same arrow on the two middle rows, so that it points at the centre.
  void MidArrow(int TipX, int Len, int Dir, RGB C) {
    Arrow(TipX, 11, Len, Dir, C);
    Arrow(TipX, 12, Len, Dir, C);
  }
  void Disc(double CX, double CY, double R, RGB Face, RGB Edge) {
    for (int Y = 0; Y < N; ++Y)
      for (int X = 0; X < N; ++X) {
        // Measured from the pixel's centre. Pixels within 1.2 of the rim take Edge, giving an
        // outline about one pixel wide.
        double D = std::hypot(X + 0.5 - CX, Y + 0.5 - CY);
        if (D <= R) Set(X, Y, D > R - 1.2 ? Edge : Face);
      }
  }
  void Line(int X0, int Y0, int X1, int Y1, RGB C) {
    // Stepping along the longer axis leaves no gaps. Integer division truncates the other
    // coordinate. max(Steps, 1) keeps a line whose ends coincide from dividing by zero; it then
    // draws one pixel.
    int Steps = std::max(std::abs(X1 - X0), std::abs(Y1 - Y0));
    for (int I = 0; I <= Steps; ++I)
      Set(X0 + (X1 - X0) * I / std::max(Steps, 1), Y0 + (Y1 - Y0) * I / std::max(Steps, 1), C);
  }
};

Image SaveAs() {
  Image I;
  I.Box(3, 2, 20, 21, Navy, Black);
  I.Box(6, 3, 17, 10, Paper, Gray);
  for (int Y = 5; Y <= 9; Y += 2) I.Line(8, Y, 15, Y, Sky);
  I.Box(7, 14, 16, 20, Silver, Gray);
  I.Fill(9, 15, 11, 19, Navy);
  return I;
}

Image Copy() {
  Image I;
  I.Box(4, 3, 19, 21, Brown, Black);
  I.Box(6, 6, 17, 19, Paper, Gray);
  I.Box(8, 1, 15, 5, Silver, Black);
  for (int Y = 9; Y <= 17; Y += 2) I.Line(8, Y, 15, Y, Blue);
  return I;
}

Image Print() {
  Image I;
  I.Box(6, 2, 17, 10, Paper, Gray);
  for (int Y = 4; Y <= 8; Y += 2) I.Line(8, Y, 15, Y, Black);
  I.Box(2, 9, 21, 18, Silver, Black);
  I.Fill(3, 16, 20, 17, Gray);
  I.Set(18, 11, Green);
  I.Set(19, 11, Green);
  I.Box(6, 17, 17, 21, Paper, Gray);
  return I;
}

Image Thumbs() {
  Image I;
  for (int Row = 0; Row < 2; ++Row)
    for (int Col = 0; Col < 2; ++Col) {
      int X = 2 + Col * 11, Y = 2 + Row * 11;
      I.Box(X, Y, X + 9, Y + 9, Sky, Black);
      I.Fill(X + 1, Y + 6, X + 8, Y + 8, Green);
      I.Set(X + 6, Y + 2, Yellow);
      I.Set(X + 7, Y + 2, Yellow);
      I.Set(X + 6, Y + 3, Yellow);
      I.Set(X + 7, Y + 3, Yellow);
    }
  return I;
}

Image First() {
  Image I;
  I.Fill(5, 5, 7, 18, Navy);
  I.MidArrow(9, 7, -1, Blue);
  return I;
}

Image Prev() {
  Image I;
  I.MidArrow(7, 8, -1, Blue);
  I.Fill(15, 9, 18, 14, Blue);
  return I;
}

Image Next() {
  Image I;
  I.MidArrow(16, 8, 1, Blue);
  I.Fill(5, 9, 8, 14, Blue);
  return I;
}

Image Last() {
  Image I;
  I.MidArrow(14, 7, 1, Blue);
  I.Fill(16, 5, 18, 18, Navy);
  return I;
}

Image Tour() {
  Image I;
  I.Fill(5, 2, 6, 21, Brown);
  I.Fill(3, 21, 9, 22, Brown);
  // The flag's right edge widens, then narrows. At Y=3 the row runs from 7 to 11, at Y=7 and Y=8
  // from 7 to 19, and at Y=12 from 7 back to 11.
  for (int Y = 3; Y <= 12; ++Y) I.Line(7, Y, 7 + (Y <= 7 ? 4 + 2 * (Y - 3) : 4 + 2 * (12 - Y)), Y, Green);
  I.Fill(7, 3, 18, 4, Green);
  I.Fill(7, 3, 8, 12, DarkGreen);
  return I;
}

Image About() {
  Image I;
  I.Disc(12, 12, 10.5, Blue, Navy);
  I.Fill(11, 5, 13, 7, White);
  I.Fill(11, 9, 13, 17, White);
  I.Fill(9, 17, 15, 18, White);
  I.Fill(9, 9, 10, 10, White);
  return I;
}

Image Exit() {
  Image I;
  I.Box(4, 2, 16, 21, Gray, Black);
  I.Fill(5, 3, 15, 21, Black);
  // The door stands open: its leaf narrows towards the hinge side.
  for (int X = 5; X <= 12; ++X) I.Line(X, 3 + (X - 5) / 2, X, 21 - (X - 5) / 2, Brown);
  I.Set(11, 12, Yellow);
  I.Fill(15, 11, 20, 12, Red);
  I.MidArrow(22, 3, 1, Red);
  return I;
}

// The tip buttons reuse the navigation drawings under names of their own in the table.
Image TipFirst() { return First(); }
Image TipPrev() { return Prev(); }
Image TipNext() { return Next(); }
Image TipLast() { return Last(); }

// The status line's animation buttons are 20 x 20: their glyphs keep to the
// middle 14 x 14 of the grid.
Image Anim() {
  Image I;
  // A film strip with a play mark.
  I.Box(5, 6, 18, 17, Gray, Black);
  // Sprocket holes at X = 6, 9, 12 and 15 on the strip's top and bottom inner rows.
  for (int X = 6; X <= 17; X += 3) I.Set(X, 7, White), I.Set(X, 16, White);
  I.MidArrow(15, 4, 1, Green);
  return I;
}

Image PrevFrame() {
  Image I;
  I.Fill(7, 7, 8, 16, Navy);
  I.MidArrow(10, 6, -1, Navy);
  return I;
}

Image NextFrame() {
  Image I;
  I.Fill(15, 7, 16, 16, Navy);
  I.MidArrow(13, 6, 1, Navy);
  return I;
}

Image Close() {
  Image I;
  // Three parallel diagonals, offset by D = -1, 0 and 1, make each stroke of the cross three
  // pixels wide.
  for (int D = -1; D <= 1; ++D) {
    I.Line(6 + D, 6, 17 + D, 17, Red);
    I.Line(17 + D, 6, 6 + D, 17, Red);
  }
  return I;
}

// 54 header bytes (a 14-byte file header and a 40-byte info header) followed by 1728 pixel bytes:
// 1782 bytes in all. No row padding is needed, since 72 is a multiple of 4.
std::vector<uint8_t> Bmp(const Image& I) {
  const int RowBytes = N * 3;  // 72, a multiple of 4
  const uint32_t Pixels = uint32_t(RowBytes * N), Size = 54 + Pixels;
  std::vector<uint8_t> B;
  // BMP header fields are little-endian.
  auto U16 = [&](uint32_t V) { B.push_back(V & 255), B.push_back((V >> 8) & 255); };
  auto U32 = [&](uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); };
  B.push_back('B'), B.push_back('M');
  U32(Size), U32(0), U32(54);
  // Info header: size 40, width, height (positive, so rows are stored bottom-up), 1 plane, 24
  // bits, no compression, image size, 2835 pixels per metre in each direction, and 0 for both
  // colour counts.
  U32(40), U32(N), U32(N), U16(1), U16(24), U32(0), U32(Pixels), U32(2835), U32(2835), U32(0), U32(0);
  // The loop starts at the bottom row because of the positive height.
  for (int Y = N - 1; Y >= 0; --Y)
    for (int X = 0; X < N; ++X) {
      const RGB& P = I.Px[Y][X];
      B.push_back(P.B), B.push_back(P.G), B.push_back(P.R);
    }
  return B;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when the output cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkglyphs <output.cpp>\n");
    return 2;
  }
  // Each name becomes part of the identifier Glyph<Name> and the key FindToolbarGlyph matches.
  // Names must therefore be unique identifier text; the generated lookup returns the first match.
  const std::vector<std::pair<const char*, std::function<Image()>>> Glyphs = {
      {"SaveAs", SaveAs}, {"Copy", Copy},     {"Print", Print},       {"ThumbNail", Thumbs},
      {"First", First},   {"Prev", Prev},     {"Next", Next},         {"Last", Last},
      {"Tour", Tour},     {"About", About},   {"Exit", Exit},         {"FirstTip", TipFirst},
      {"PrevTip", TipPrev}, {"NextTip", TipNext}, {"LastTip", TipLast}, {"CloseTour", Close},
      {"Anim", Anim},     {"PrevFrame", PrevFrame}, {"NextFrame", NextFrame}};
  std::string Out =
      "// Generated by tools/mkglyphs: the tool-bar glyphs as BMP images.\n"
      "#include \"viewer/ToolbarGlyphs.h\"\n\n#include <cstring>\n\nnamespace {\n";
  for (const auto& [Name, Make] : Glyphs) {
    std::vector<uint8_t> B = Bmp(Make());
    Out += "const unsigned char Glyph" + std::string(Name) + "[] = {";
    // A line break before every 24th byte keeps the generated arrays readable.
    for (size_t I = 0; I < B.size(); ++I) Out += (I % 24 ? "" : "\n  ") + std::to_string(B[I]) + ",";
    Out += "\n};\n";
  }
  // Written after all the arrays so that each entry can refer to its array and take its byte count
  // from sizeof.
  Out += "const TToolbarGlyphData Table[] = {\n";
  for (const auto& [Name, Make] : Glyphs)
    Out += "  {\"" + std::string(Name) + "\", Glyph" + Name + ", sizeof(Glyph" + Name + ")},\n";
  // The generated lookup is a linear strcmp search that yields nullptr for an unknown name.
  Out += "};\n}  // namespace\n\nconst TToolbarGlyphData* FindToolbarGlyph(const char* Name) {\n"
         "  for (const TToolbarGlyphData& G : Table)\n    if (std::strcmp(G.Name, Name) == 0) return &G;\n"
         "  return nullptr;\n}\n";
  FILE* F = std::fopen(argv[1], "w");
  // A failure to open, to write every byte or to close is reported the same way.
  if (!F || std::fwrite(Out.data(), 1, Out.size(), F) != Out.size() || std::fclose(F) != 0) {
    std::fprintf(stderr, "mkglyphs: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
