/*
 * Gives the format tests a scratch folder, shell runners, raw file I/O and a small netpbm reader
 * and writers, all working on TRGB, a flat top-down R, G, B byte buffer. Pattern makes seeded test
 * pictures. FromGraphic and ToGraphic move pixels between TRGB and TPixelGraphic, and SamePixels
 * and MeanDifference compare two TRGB. FmtDir creates its folder on the first call and keeps it
 * until normal exit. TBoxAnswer installs a message box hook when built and removes it when
 * destroyed, so it must outlive every box it answers.
 */
#include "FmtTestUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

#include "platform/gui/Dialogs.h"

namespace {

// A private folder in the temporary folder, removed with everything in it
// when the test program ends (also after failed tests).
struct TFmtDir {
  std::string Path;
  TFmtDir() {
    std::string T = (std::filesystem::temp_directory_path() / "fmt-tests-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of T in place and creates the folder, so T then holds
    // the final path; a failure throws out of the first FmtDir call.
    if (!mkdtemp(T.data())) throw std::runtime_error("cannot create a temporary folder");
    Path = T;
  }
  ~TFmtDir() {
    std::error_code Ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(Path, Ec);
  }
};

}  // namespace

std::string FmtDir() {
  static const TFmtDir Dir;
  return Dir.Path;
}

// With set -e the shell stops at the first failing command of a sequence such as "a; b", so later
// successes cannot hide an earlier failure; the result is std::system's raw status, 0 on success.
int Sh(const std::string& Command) { return std::system(("set -e; " + Command).c_str()); }

std::string ShOut(const std::string& Command) {
  std::string Out;
  FILE* P = popen(Command.c_str(), "r");
  if (!P) return Out;
  char Buf[65536];
  size_t N;
  while ((N = fread(Buf, 1, sizeof(Buf), P)) > 0) Out.append(Buf, N);
  // A nonzero status discards everything read, so callers can treat an empty result as failure.
  if (pclose(P) != 0) Out.clear();
  return Out;
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream F(Path, std::ios::binary);
  F << Bytes;
}

TRGB ParsePNM(const std::string& B) {
  TRGB R;
  // P is the read position shared by Skip, Num and Sample, and each advances it, so the calls
  // below must follow the file layout.
  size_t P = 0;
  auto Skip = [&] {
    for (;;) {
      while (P < B.size() && isspace(Byte(B[P]))) ++P;
      if (P < B.size() && B[P] == '#') {
        while (P < B.size() && B[P] != '\n') ++P;
      } else {
        return;
      }
    }
  };
  auto Num = [&] {
    Skip();
    long V = 0;
    while (P < B.size() && isdigit(Byte(B[P]))) V = V * 10 + (B[P++] - '0');
    return V;
  };
  if (B.size() < 2 || B[0] != 'P') return R;
  const int Kind = B[1] - '0';
  P = 2;
  R.W = int(Num());
  R.H = int(Num());
  // P1 and P4 have no maxval in the header and hold one bit per pixel, so Max is 1.
  const long Max = Kind == 1 || Kind == 4 ? 1 : Num();
  ++P;  // the single white space before a raster
  R.Pixels.resize(size_t(R.W) * R.H * 3);
  // Rounds V * 255 / Max to nearest: with Max 65535 and V 32768 it gives (8355840 + 32767) / 65535
  // = 128.
  auto Scale = [&](long V) { return Byte((V * 255 + Max / 2) / Max); };
  // Plain kinds 1 to 3 read an ASCII number; raw kinds read two bytes, high byte first, when Max
  // exceeds 255, else one byte.
  auto Sample = [&]() -> long {
    if (Kind <= 3) return Num();
    if (Max > 255) {
      long V = (Byte(B[P]) << 8) | Byte(B[P + 1]);
      P += 2;
      return V;
    }
    return Byte(B[P++]);
  };
  for (int Y = 0; Y < R.H; ++Y) {
    for (int X = 0; X < R.W; ++X) {
      Byte* D = R.At(X, Y);
      if (Kind == 1) {
        const Byte V = Num() ? 0 : 255;
        D[0] = D[1] = D[2] = V;
      } else if (Kind == 4) {
        // P4 packs eight pixels per byte, leftmost in the highest bit; P stays at the row start
        // until the row ends.
        const Byte Bits = Byte(B[P + size_t(X / 8)]);
        const Byte V = (Bits >> (7 - X % 8)) & 1 ? 0 : 255;
        D[0] = D[1] = D[2] = V;
      } else if (Kind == 2 || Kind == 5) {
        D[0] = D[1] = D[2] = Scale(Sample());
      } else {
        D[0] = Scale(Sample());
        D[1] = Scale(Sample());
        D[2] = Scale(Sample());
      }
    }
    // Each P4 row is padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    if (Kind == 4) P += size_t((R.W + 7) / 8);
  }
  return R;
}

std::string MakePPM(const TRGB& I) {
  std::string S = "P6\n" + std::to_string(I.W) + " " + std::to_string(I.H) + "\n255\n";
  S.append(reinterpret_cast<const char*>(I.Pixels.data()), I.Pixels.size());
  return S;
}

std::string MakePGM(const TRGB& I) {
  std::string S = "P5\n" + std::to_string(I.W) + " " + std::to_string(I.H) + "\n255\n";
  for (size_t K = 0; K < I.Pixels.size(); K += 3) S += char(I.Pixels[K]);
  return S;
}

TRGB Pattern(int W, int H, int Seed, int Colors, bool Gray) {
  TRGB R;
  R.W = W;
  R.H = H;
  R.Pixels.resize(size_t(W) * H * 3);
  std::mt19937 Rng(static_cast<uint32_t>(Seed));
  std::vector<std::array<Byte, 3>> Set;
  for (int K = 0; K < Colors; ++K) {
    const Byte G = Byte(Rng());
    // G is drawn for every colour, so a colour entry uses four draws and a gray one one; braced
    // lists evaluate left to right, fixing the channel order.
    Set.push_back(Gray ? std::array<Byte, 3>{G, G, G} : std::array<Byte, 3>{Byte(Rng()), Byte(Rng()), Byte(Rng())});
  }
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      Byte* D = R.At(X, Y);
      if (Colors > 0) {
        // Colours change every three columns and two rows plus a random 0 or 1: X 7, Y 3, step 1
        // and Colors 4 pick entry (2 + 1 + 1) % 4 = 0.
        const auto& C = Set[size_t((X / 3 + Y / 2 + int(Rng() % 2)) % Colors)];
        D[0] = C[0];
        D[1] = C[1];
        D[2] = C[2];
      } else {
        const int N = int(Rng() % 24);
        D[0] = Byte((X * 255 / std::max(1, W - 1) + N) & 0xFF);
        D[1] = Gray ? D[0] : Byte((Y * 255 / std::max(1, H - 1) + N / 2) & 0xFF);
        D[2] = Gray ? D[0] : Byte(((X + Y) * 4 + N) & 0xFF);
      }
    }
  return R;
}

TRGB FromGraphic(TPixelGraphic& Image) {
  TRGB R;
  R.W = Image.Width();
  R.H = Image.Height();
  R.Pixels.resize(size_t(R.W) * R.H * 3);
  for (int Y = 0; Y < R.H; ++Y)
    for (int X = 0; X < R.W; ++X) {
      const TColor C = Image.GetPixelColor(X, Y);
      Byte* D = R.At(X, Y);
      D[0] = GetRValue(C);
      D[1] = GetGValue(C);
      D[2] = GetBValue(C);
    }
  return R;
}

std::unique_ptr<TPixelGraphic> ToGraphic(const TRGB& P) {
  auto G = std::make_unique<TPixelGraphic>();
  G->SetFormatAndSize(P.W, P.H, pgf24Bit);
  for (int Y = 0; Y < P.H; ++Y) {
    Byte* Row = G->GetScanLine(Y);
    for (int X = 0; X < P.W; ++X) {
      // 24-bit scan lines hold blue first, so the channels are written reversed.
      Row[3 * X] = P.At(X, Y)[2];
      Row[3 * X + 1] = P.At(X, Y)[1];
      Row[3 * X + 2] = P.At(X, Y)[0];
    }
  }
  return G;
}

std::unique_ptr<TPixelGraphic> ReadFileWith(const TReadFn& Read, const std::string& Path, int Index) {
  auto G = std::make_unique<TPixelGraphic>();
  TFileStream S(Path, fmOpenRead);
  Read(&S, G.get(), Index, nullptr);
  return G;
}

::testing::AssertionResult SamePixels(const TRGB& E, const TRGB& A, int Tolerance) {
  if (E.W != A.W || E.H != A.H)
    return ::testing::AssertionFailure() << "size " << A.W << "x" << A.H << ", expected " << E.W << "x" << E.H;
  // Two empty pictures also fail, so a reader that produced nothing cannot pass.
  if (E.W == 0 || E.H == 0) return ::testing::AssertionFailure() << "empty picture";
  for (int Y = 0; Y < E.H; ++Y)
    for (int X = 0; X < E.W; ++X)
      for (int C = 0; C < 3; ++C)
        if (std::abs(int(E.At(X, Y)[C]) - int(A.At(X, Y)[C])) > Tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << X << ", " << Y << ") channel " << C << " is " << int(A.At(X, Y)[C]) << ", expected "
                 << int(E.At(X, Y)[C]);
  return ::testing::AssertionSuccess();
}

double MeanDifference(const TRGB& A, const TRGB& B) {
  // 1e9 exceeds any real mean, at most 255, so a size mismatch or empty picture fails every
  // threshold check.
  if (A.Pixels.size() != B.Pixels.size() || A.Pixels.empty()) return 1e9;
  double Sum = 0;
  for (size_t K = 0; K < A.Pixels.size(); ++K) Sum += std::abs(int(A.Pixels[K]) - int(B.Pixels[K]));
  return Sum / double(A.Pixels.size());
}

std::string MessageOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& E) {
    return E.what();
  }
  return "";
}

TBoxAnswer::TBoxAnswer(int Answer) {
  // The hook captures this, so the object must stay alive at one address while it is installed;
  // each box is counted and recorded and gets the fixed Answer.
  DialogServices().MessageBox = [this, Answer](const std::string& Caption, const std::string& Text, TMsgDlgType,
                                               TMsgDlgButtons) {
    ++Count;
    LastText = Text;
    LastCaption = Caption;
    return Answer;
  };
}

TBoxAnswer::~TBoxAnswer() { ResetDialogServices(); }
