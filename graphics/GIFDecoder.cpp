#include "graphics/GIFDecoder.h"

#include <algorithm>
#include <cstring>

Byte GIFLastError = 0;

namespace {

constexpr int MaxLZWCodes = 4096;

// The LZW decoder of one image: reads codes from the sub-blocks at the
// cursor and writes colour indices. It can be stopped after any number of
// pixels and resumed (a string that did not fit is kept for the next call).
class TLZWDecoder {
 public:
  TLZWDecoder(const Byte*& Cursor, const Byte* End, int MinCodeSize)
      : FCursor(Cursor), FEnd(End), FMinSize(MinCodeSize), FClear(1 << MinCodeSize), FEndCode(FClear + 1) {
    for (int I = 0; I < FClear; ++I) {
      FFirst[I] = Byte(I);
      FLength[I] = 1;
    }
    ResetTable();
  }

  // True once no more pixels will come (end code, out of data, corrupt code).
  bool Finished() const { return FFinished && FPendingPos == FPendingLen; }
  // True when the block terminator has been read.
  bool TerminatorMet() const { return FTerminatorMet; }
  int BlockLeft() const { return FBlockLeft; }

  // Writes up to Count indices to Out; returns how many were written.
  std::int64_t Decode(Byte* Out, std::int64_t Count) {
    std::int64_t Pos = 0;
    if (FPendingPos < FPendingLen) {
      std::int64_t N = std::min<std::int64_t>(Count, FPendingLen - FPendingPos);
      std::memcpy(Out, FStack + FPendingPos, std::size_t(N));
      FPendingPos += int(N);
      Pos = N;
    }
    while (Pos < Count && !FFinished) {
      int C = ReadCode();
      if (C < 0 || C == FEndCode) {
        FFinished = true;
        break;
      }
      if (C == FClear) {
        ResetTable();
        continue;
      }
      if (FPrev < 0) {
        // The first code after a clear is a plain index.
        if (C > FClear) {
          FFinished = true;
          break;
        }
        Out[Pos++] = Byte(C);
        FPrev = C;
        continue;
      }
      // A code beyond the next free one cannot come from an encoder.
      if (C > FNext || C >= MaxLZWCodes) {
        FFinished = true;
        break;
      }
      int Code = C;
      bool Repeat = false;  // the code being defined right now: prev + first(prev)
      if (C == FNext) {
        Code = FPrev;
        Repeat = true;
      }
      const Byte First = FFirst[Code];
      const int Len = FLength[Code] + (Repeat ? 1 : 0);
      if (Pos + Len <= Count) {
        WriteString(Out + Pos, Code, Repeat);
        Pos += Len;
      } else {
        WriteString(FStack, Code, Repeat);
        std::int64_t N = Count - Pos;
        std::memcpy(Out + Pos, FStack, std::size_t(N));
        FPendingPos = int(N);
        FPendingLen = Len;
        Pos = Count;
      }
      if (FNext < MaxLZWCodes) {
        FPrefix[FNext] = Word(FPrev);
        FSuffix[FNext] = First;
        FFirst[FNext] = FFirst[FPrev];
        FLength[FNext] = Word(FLength[FPrev] + 1);
        ++FNext;
        if (FNext >= FLimit && FWidth < 12) {
          ++FWidth;
          FLimit <<= 1;
        }
      }
      FPrev = C;
    }
    return Pos;
  }

 private:
  void ResetTable() {
    FNext = FClear + 2;
    FWidth = FMinSize + 1;
    FLimit = 1 << FWidth;
    FPrev = -1;
  }

  // The next code, least significant bit first; -1 when the data ends.
  int ReadCode() {
    if (FBits < FWidth && !Refill()) return -1;
    const int Code = int(FAcc & ((1u << FWidth) - 1));
    FAcc >>= FWidth;
    FBits -= FWidth;
    return Code;
  }

  // Brings at least one code's bits into the accumulator; False at the end
  // of the data. Inside a sub-block whole words are taken at once.
  bool Refill() {
    while (FBits < FWidth) {
      if (FBlockLeft == 0) {
        if (FTerminatorMet || FCursor >= FEnd) return false;
        FBlockLeft = *FCursor++;
        if (FBlockLeft == 0) {
          FTerminatorMet = true;
          return false;
        }
      }
      if (FBlockLeft >= 8 && FEnd - FCursor >= 8) {
        std::uint64_t Word8;
        std::memcpy(&Word8, FCursor, 8);
        const int N = (63 - FBits) >> 3;
        FAcc |= (Word8 & ((std::uint64_t(1) << (N * 8)) - 1)) << FBits;
        FCursor += N;
        FBits += N * 8;
        FBlockLeft -= N;
        continue;
      }
      if (FCursor >= FEnd) return false;
      FAcc |= std::uint64_t(*FCursor++) << FBits;
      FBits += 8;
      --FBlockLeft;
    }
    return true;
  }

  // Writes the string of Code (plus its own first index when Repeat) at Out.
  void WriteString(Byte* Out, int Code, bool Repeat) {
    Byte* Q = Out + FLength[Code] - 1;
    if (Repeat) Q[1] = FFirst[Code];
    while (Code >= FClear) {
      *Q-- = FSuffix[Code];
      Code = FPrefix[Code];
    }
    *Q = Byte(Code);
  }

  const Byte*& FCursor;
  const Byte* FEnd;
  int FBlockLeft = 0;
  bool FTerminatorMet = false;
  std::uint64_t FAcc = 0;
  int FBits = 0;
  int FMinSize, FClear, FEndCode;
  int FNext = 0, FWidth = 0, FLimit = 0, FPrev = -1;
  bool FFinished = false;
  Word FPrefix[MaxLZWCodes];
  Byte FSuffix[MaxLZWCodes];
  Byte FFirst[MaxLZWCodes];
  Word FLength[MaxLZWCodes];
  // A string is at most one longer than the longest entry.
  Byte FStack[MaxLZWCodes + 1];
  int FPendingPos = 0, FPendingLen = 0;
};

int Word16(const Byte* P) { return P[0] | (P[1] << 8); }

}  // namespace

// ---------------------------------------------------------------------------

TGIFRowOrder::TGIFRowOrder(int Height, bool Interlaced) : FHeight(Height), FInterlaced(Interlaced) {}

int TGIFRowOrder::Next() {
  if (!FInterlaced) return FRow < FHeight ? FRow++ : -1;
  static constexpr int Starts[4] = {0, 4, 2, 1};
  static constexpr int Steps[4] = {8, 8, 4, 2};
  while (FPass < 4) {
    if (FRow < FHeight) {
      int R = FRow;
      FRow += Steps[FPass];
      return R;
    }
    if (++FPass < 4) FRow = Starts[FPass];
  }
  return -1;
}

// ---------------------------------------------------------------------------
// TFrame

bool TFrame::ReadImage(TGIFReader& Reader, const TGIFControlData& Control) {
  if (Reader.Remaining() < 10 || Reader.Cursor[0] != ',') return false;
  const Byte* D = Reader.Cursor;
  Left = Word16(D + 1);
  Top = Word16(D + 3);
  Width = Word16(D + 5);
  Height = Word16(D + 7);
  const Byte Packed = D[9];
  Reader.Cursor += 10;
  if (Packed & 0x80) {
    ColorBits = (Packed & 7) + 1;
    const std::size_t TableBytes = std::size_t(3) << ColorBits;
    if (Reader.Remaining() < TableBytes) return false;
    ColorTable.fill(0);
    std::memcpy(ColorTable.data(), Reader.Cursor, TableBytes);
    Reader.Cursor += TableBytes;
    HasLocalTable = true;
    PaletteCount = 1 << ColorBits;
  } else {
    ColorBits = 0;
    ColorTable = Reader.GlobalTable;
    PaletteCount = 1 << Reader.GlobalBits;
  }
  Interlaced = (Packed & 0x40) != 0;

  const int Method = (Control.Packed >> 2) & 7;
  Disposal = Byte(Method <= 1 || Method == 3 ? Method : 2);
  Delay = Control.Delay * 10;
  Transparent = (Control.Packed & 1) != 0;
  TransparentIndex = Control.TransparentIndex;
  if (Transparent)
    std::memcpy(TransparentRGB, ColorTable.data() + TransparentIndex * 3, 3);

  // An image cannot hold more pixels than its data could ever encode: every
  // code has at least 3 bits and stands for at most 4096 indices.
  const std::uint64_t PixelCount = std::uint64_t(Width) * std::uint64_t(Height);
  const std::uint64_t MostDecodable = (std::uint64_t(Reader.Remaining()) * 8 / 3 + 1) * MaxLZWCodes;
  if (PixelCount > MostDecodable || !Reader.Reserve(PixelCount)) return false;
  Pixels.assign(std::size_t(PixelCount), 0);
  LZWDecode(Reader);
  return true;
}

void TFrame::LZWDecode(TGIFReader& Reader) {
  if (Reader.Remaining() < 1) return;
  const int MinCodeSize = *Reader.Cursor++;
  if (MinCodeSize < 2 || MinCodeSize > 11) {
    Reader.SkipSubBlocks();
    return;
  }
  // On the heap: the tables are larger than a thread's stack should carry.
  auto Decoder = std::make_unique<TLZWDecoder>(Reader.Cursor, Reader.End, MinCodeSize);
  const std::int64_t Count = std::int64_t(Width) * Height;
  const bool Progress = Reader.OnProgress && Count > 100000;
  if (!Interlaced && !Progress) {
    Decoder->Decode(Pixels.data(), Count);
  } else {
    const int ProgressRows = Width >= 321 ? 32 : 64;
    TGIFRowOrder Order(Height, Interlaced);
    for (int Row = Order.Next(); Row >= 0 && !Decoder->Finished(); Row = Order.Next()) {
      Decoder->Decode(Pixels.data() + std::size_t(Row) * Width, Width);
      if (Progress && Row % ProgressRows == 0) Reader.ProgressStep();
    }
  }
  // Whatever is left of the image's data, up to its terminator.
  if (!Decoder->TerminatorMet()) {
    Reader.Cursor += std::min<std::size_t>(Decoder->BlockLeft(), Reader.Remaining());
    Reader.SkipSubBlocks();
  }
}

// ---------------------------------------------------------------------------
// TGIFReader

void TGIFReader::Reset() {
  Frames.clear();
  ScreenWidth = ScreenHeight = 0;
  GlobalTable.fill(0);
  GlobalBits = 0;
  LoopCount = 1;
  AnyTransparent = AnyInterlaced = false;
  KeepOnProcessing = true;
  Start = Cursor = End = nullptr;
  FPixelsHeld = 0;
}

bool TGIFReader::Reserve(std::uint64_t PixelCount) {
  if (PixelCount > MemoryCap - FPixelsHeld) return false;
  FPixelsHeld += PixelCount;
  return true;
}

void TGIFReader::SkipSubBlocks() {
  while (Cursor < End) {
    const Byte N = *Cursor++;
    if (N == 0) return;
    if (Remaining() < N) {
      Cursor = End;
      return;
    }
    Cursor += N;
  }
}

void TGIFReader::ProgressStep() {
  if (!OnProgress) return;
  const std::int64_t Offset = Cursor - Start;
  const std::int64_t Size = End - Start;
  const int Percent = Size > 0 ? int((100 * Offset + Size / 2) / Size) : 0;
  OnProgress(ProgressSender, int(Offset), int(Size), Percent, KeepOnProcessing);
  if (!KeepOnProcessing) {
    GIFLastError = 1;
    Abort();
  }
}

bool TGIFReader::Parse(const Byte* Data, std::size_t Size) {
  Start = Cursor = Data;
  End = Data + Size;
  if (Size == 0) {
    GIFLastError = 2;
    return false;
  }
  if (Size < 13 || std::memcmp(Data, "GIF", 3) != 0) return false;
  ScreenWidth = Word16(Data + 6);
  ScreenHeight = Word16(Data + 8);
  const Byte Packed = Data[10];
  Cursor = Data + 13;
  GlobalTable.fill(0);
  GlobalBits = 0;
  if (Packed & 0x80) {
    GlobalBits = (Packed & 7) + 1;
    const std::size_t TableBytes = std::min(std::size_t(3) << GlobalBits, Remaining());
    std::memcpy(GlobalTable.data(), Cursor, TableBytes);
    Cursor += TableBytes;
  }
  if (GIFScreenBytes(ScreenWidth, ScreenHeight) > MemoryCap) return false;

  TGIFControlData Control;
  std::string Comment;
  while (KeepOnProcessing) {
    ProgressStep();
    if (!ReadBlock(Control, Comment)) break;
  }
  ProgressStep();
  for (auto& F : Frames) {
    ScreenWidth = std::max(ScreenWidth, F->Left + F->Width);
    ScreenHeight = std::max(ScreenHeight, F->Top + F->Height);
  }
  return GIFScreenBytes(ScreenWidth, ScreenHeight) <= MemoryCap;
}

bool TGIFReader::ReadBlock(TGIFControlData& Control, std::string& Comment) {
  if (Cursor >= End) return false;
  switch (*Cursor) {
    case 0x21: {
      if (Remaining() < 2) return false;
      const Byte Label = Cursor[1];
      if (Label == 0xF9) {
        if (Remaining() < 8) return false;
        const Byte* D = Cursor + 2;
        Control.Length = D[0];
        Control.Packed = D[1];
        Control.Delay = Word(Word16(D + 2));
        Control.TransparentIndex = D[4];
        Control.Terminator = D[5];
        Cursor += 8;
        return true;
      }
      if (Label == 0xFE) {
        Cursor += 2;
        Comment.clear();
        while (Cursor < End) {
          const Byte N = *Cursor++;
          if (N == 0) break;
          const std::size_t Take = std::min<std::size_t>(N, Remaining());
          Comment.append(reinterpret_cast<const char*>(Cursor), Take);
          Cursor += Take;
        }
        return true;
      }
      if (Label == 0xFF) {
        Cursor += 2;
        if (Remaining() >= 17 && std::memcmp(Cursor + 1, "NETSCAPE", 8) == 0 &&
            std::memcmp(Cursor + 9, "2.0", 3) == 0) {
          LoopCount = Word16(Cursor + 14);
          Cursor += 17;
        } else {
          SkipSubBlocks();
        }
        return true;
      }
      if (Label == 0x01) {
        Cursor += 2;
        SkipSubBlocks();
        return true;
      }
      return false;
    }
    case 0x2C: {
      if (Frames.size() >= MaxGIFFrames) return false;
      std::unique_ptr<TFrame> F = NewFrame();
      if (!F->ReadImage(*this, Control)) return false;
      GlobalBits = std::max(GlobalBits, F->ColorBits);
      AnyTransparent = AnyTransparent || F->Transparent;
      AnyInterlaced = AnyInterlaced || F->Interlaced;
      F->Comment = std::move(Comment);
      Comment.clear();
      Control = TGIFControlData();
      Frames.push_back(std::move(F));
      return true;
    }
    case 0x3B:
      Cursor = End;
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// TGIFScreen

void TGIFScreen::Reset(int AWidth, int AHeight, bool WithMask) {
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  const std::size_t N = std::size_t(FWidth) * FHeight;
  FImage.assign(N, 0);
  FMask.assign(WithMask ? N : 0, 1);
}

bool TGIFScreen::Clip(const TFrame& Frame, int& X0, int& Y0, int& X1, int& Y1) const {
  X0 = std::clamp(Frame.Left, 0, FWidth);
  Y0 = std::clamp(Frame.Top, 0, FHeight);
  X1 = std::clamp(Frame.Left + Frame.Width, 0, FWidth);
  Y1 = std::clamp(Frame.Top + Frame.Height, 0, FHeight);
  return X0 < X1 && Y0 < Y1 && !Frame.Pixels.empty();
}

void TGIFScreen::Compose(TFrame& Frame) {
  int X0, Y0, X1, Y1;
  if (!Clip(Frame, X0, Y0, X1, Y1)) return;
  const int W = X1 - X0;
  if (Frame.Disposal == 3) {
    Frame.SavedImage.resize(std::size_t(W) * (Y1 - Y0));
    if (HasMask()) Frame.SavedMask.resize(Frame.SavedImage.size());
    for (int Y = Y0; Y < Y1; ++Y) {
      const std::size_t S = std::size_t(Y) * FWidth + X0, D = std::size_t(Y - Y0) * W;
      std::copy_n(&FImage[S], W, &Frame.SavedImage[D]);
      if (HasMask()) std::copy_n(&FMask[S], W, &Frame.SavedMask[D]);
    }
  }
  // Colours of the whole table at once: one lookup per pixel.
  std::uint32_t Colors[256];
  for (int I = 0; I < 256; ++I) Colors[I] = Frame.Color(Byte(I));
  for (int Y = Y0; Y < Y1; ++Y) {
    const Byte* Src = &Frame.Pixels[std::size_t(Y - Frame.Top) * Frame.Width + (X0 - Frame.Left)];
    std::uint32_t* Dst = &FImage[std::size_t(Y) * FWidth + X0];
    Byte* M = HasMask() ? &FMask[std::size_t(Y) * FWidth + X0] : nullptr;
    if (!Frame.Transparent) {
      for (int X = 0; X < W; ++X) Dst[X] = Colors[Src[X]];
      if (M) std::fill_n(M, W, Byte(0));
      continue;
    }
    for (int X = 0; X < W; ++X) {
      if (Src[X] == Frame.TransparentIndex) continue;
      Dst[X] = Colors[Src[X]];
      if (M) M[X] = 0;
    }
  }
}

void TGIFScreen::Dispose(TFrame& Frame) {
  int X0, Y0, X1, Y1;
  if (!Clip(Frame, X0, Y0, X1, Y1)) return;
  const int W = X1 - X0;
  if (Frame.Disposal == 2) {
    for (int Y = Y0; Y < Y1; ++Y) {
      std::fill_n(&FImage[std::size_t(Y) * FWidth + X0], W, 0u);
      if (HasMask()) std::fill_n(&FMask[std::size_t(Y) * FWidth + X0], W, Byte(1));
    }
  } else if (Frame.Disposal == 3 && Frame.SavedImage.size() == std::size_t(W) * (Y1 - Y0)) {
    const bool WithMask = HasMask() && Frame.SavedMask.size() == Frame.SavedImage.size();
    for (int Y = Y0; Y < Y1; ++Y) {
      const std::size_t D = std::size_t(Y) * FWidth + X0, S = std::size_t(Y - Y0) * W;
      std::copy_n(&Frame.SavedImage[S], W, &FImage[D]);
      if (WithMask) std::copy_n(&Frame.SavedMask[S], W, &FMask[D]);
    }
  }
}
