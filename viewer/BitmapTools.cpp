#include "viewer/BitmapTools.h"

#include <algorithm>
#include <cstring>

#include "imaging/PixelGraphic.h"
#include "platform/gui/Forms.h"

namespace {

// The hourglass for the length of a scope, then the cursor that was.
class TBusyCursor {
 public:
  TBusyCursor() : FSaved(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~TBusyCursor() {
    if (Screen) Screen->SetCursor(FSaved);
  }

 private:
  TCursor FSaved;
};

}  // namespace

int ScaledSide(double Factor, int Side) {
  if (Side <= 0) return 0;
  const double Exact = Factor * Side;
  if (!(Exact < 2147483647.0)) return 2147483647;
  const int Scaled = int(Round(Exact));
  return Scaled < 1 ? 1 : Scaled;
}

std::uint64_t ScaleBitmapBytes(TBitmap* Bitmap, int Width, int Height) {
  const std::uint64_t Source = PixelBytes(Bitmap->Width(), Bitmap->Height(), Bitmap->BitCount());
  // The scaled pixels at 24 bits, the most a writer turns them into.
  const std::uint64_t Scaled = PixelBytes(Width, Height, 24);
  return BytesSum({Source, Source, Scaled, Scaled, Scaled});
}

bool ScaleBitmap(TBitmap* Bitmap, double Factor, std::string* Error) {
  if (Factor == 1.0) return true;
  TBusyCursor Busy;
  try {
    const int W = ScaledSide(Factor, Bitmap->Width()), H = ScaledSide(Factor, Bitmap->Height());
    // Counted before anything is made: the bitmap and the library's copy
    // of it, then the scaled picture three times at most (the library's,
    // its file in memory, the bitmap read from that).
    if (ScaleBitmapBytes(Bitmap, W, H) > PictureBudget)
      throw EOutOfMemory("A picture of " + std::to_string(W) + " x " + std::to_string(H) +
                         " pixels is too large");
    TPixelGraphic Dest;
    {
      TPixelGraphic Source;
      Source.LoadFromBitmap(Bitmap);
      Dest.SetFormatAndSize(W, H, Source.PixelFormat());
      Dest.AssignPalette(&Source);
      Dest.CopyPixelsFrom(&Source);
    }
    // The bitmap takes the new pixels only once they are read whole: a
    // failure leaves it as it was.
    Dest.SaveToBitmap(Bitmap);
    return true;
  } catch (const std::exception& E) {
    if (Error) *Error = E.what();
    return false;
  }
}

void ReduceBitmapColors(TBitmap* Bitmap, bool Dithering, bool RGBWeighting) {
  TBusyCursor Busy;
  TPixelGraphic Source;
  Source.LoadFromBitmap(Bitmap);
  TPixelGraphic Dest;
  Dest.SetFormatAndSize(Source.Width(), Source.Height(), pgf8Bit);
  Dest.SetPaletteKind(pkStandard252);
  Dest.ReduceColors(&Source, 256, false);
  Dest.SetDithering(Dithering);
  Dest.SetRGBWeighting(RGBWeighting);
  Dest.CopyPixelsFrom(&Source);
  TBitmap Reduced;
  Dest.SaveToBitmap(&Reduced);
  Bitmap->Assign(&Reduced);
}

void CopyBitmapBits(TBitmap* Dest, int X, int Y, TBitmap* Src, const TRect& Source) {
  const int Bytes = Src->BitCount() / 8;
  if (Bytes < 3 || Dest->BitCount() != Src->BitCount()) return;
  // Clipped to the source, then to the destination.
  int L = std::max(0, Source.Left), T = std::max(0, Source.Top);
  int R = std::min(Src->Width(), Source.Right), B = std::min(Src->Height(), Source.Bottom);
  X += L - Source.Left;
  Y += T - Source.Top;
  if (X < 0) { L -= X; X = 0; }
  if (Y < 0) { T -= Y; Y = 0; }
  R = std::min(R, L + Dest->Width() - X);
  B = std::min(B, T + Dest->Height() - Y);
  if (L >= R || T >= B) return;
  for (int Row = T; Row < B; ++Row)
    std::memcpy(static_cast<Byte*>(Dest->ScanLine(Y + Row - T)) + std::size_t(X) * Bytes,
                static_cast<const Byte*>(Src->ScanLine(Row)) + std::size_t(L) * Bytes, std::size_t(R - L) * Bytes);
  Dest->BitsChanged();
}

std::unique_ptr<TBitmap> BitmapPart(TBitmap* Src, const TRect& Part) {
  const int L = std::max(0, Part.Left), T = std::max(0, Part.Top);
  const int R = std::min(Src->Width(), Part.Right), B = std::min(Src->Height(), Part.Bottom);
  auto P = std::make_unique<TBitmap>();
  P->SetPixelFormat(Src->PixelFormat());
  if (L >= R || T >= B) return P;
  P->SetSize(R - L, B - T);
  CopyBitmapBits(P.get(), 0, 0, Src, Rect(L, T, R, B));
  return P;
}
