#include "graphics/GIFDecoder.h"

#include <algorithm>
#include <cstring>

Byte GIFLastError = 0;

namespace {

constexpr int MaxLZWCodes = 4096;

// The bits of an image's LZW data: the sub-blocks at the cursor, read least
// significant bit first into an accumulator.
class TLZWBits {
 public:
  TLZWBits(const Byte*& Cursor, const Byte* End) : FCursor(Cursor), FEnd(End) {}

  // True when the block terminator has been read.
  bool TerminatorMet() const { return FTerminatorMet; }
  int BlockLeft() const { return FBlockLeft; }

  // Brings at least Width bits into Acc; False at the end of the data.
  // Inside a sub-block whole words are taken at once.
  bool Refill(int Width) {
    while (Bits < Width) {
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
        const int N = (63 - Bits) >> 3;
        Acc |= (Word8 & ((std::uint64_t(1) << (N * 8)) - 1)) << Bits;
        FCursor += N;
        Bits += N * 8;
        FBlockLeft -= N;
        continue;
      }
      if (FCursor >= FEnd) return false;
      Acc |= std::uint64_t(*FCursor++) << Bits;
      Bits += 8;
      --FBlockLeft;
    }
    return true;
  }

  // Takes the next code of Width bits (Refill first).
  int Take(int Width) {
    const int C = int(Acc & ((1u << Width) - 1));
    Acc >>= Width;
    Bits -= Width;
    return C;
  }

  std::uint64_t Acc = 0;
  int Bits = 0;

 private:
  const Byte*& FCursor;
  const Byte* FEnd;
  int FBlockLeft = 0;
  bool FTerminatorMet = false;
};

// The LZW decoder of one image: reads codes from the sub-blocks at the
// cursor and writes colour indices into one buffer of N bytes, in the order
// the file stores them. The string of a table entry is never rebuilt from
// its chain: it was written out before, so it is copied from where it was.
class TLZWDecoder {
 public:
  TLZWDecoder(const Byte*& Cursor, const Byte* End, int MinCodeSize, Byte* Out, std::int64_t N)
      : FIn(Cursor, End), FOut(Out), FN(N), FMinSize(MinCodeSize), FClear(1 << MinCodeSize),
        FEndCode(FClear + 1) {
    for (int I = 0; I < FClear; ++I) FLength[I] = 1;
    ResetTable();
  }

  // True once no more pixels will come (end code, out of data, corrupt code).
  bool Finished() const { return FFinished || FPos >= FN; }
  // True when the block terminator has been read.
  bool TerminatorMet() const { return FIn.TerminatorMet(); }
  int BlockLeft() const { return FIn.BlockLeft(); }

  // Decodes until at least Target indices are out (or the data ends).
  void Decode(std::int64_t Target) {
    Target = std::min(Target, FN);
    // The state lives in locals while decoding: stores through the output
    // pointer could alias members and force them back to memory.
    Byte* const Out = FOut;
    const std::int64_t N = FN;
    std::int64_t Pos = FPos, PrevPos = FPrevPos;
    int Next = FNext, Width = FWidth, Limit = FLimit, Prev = FPrev;
    std::uint64_t Acc = FIn.Acc;
    int Bits = FIn.Bits;
    while (Pos < Target && !FFinished) {
      if (Bits < Width) {
        FIn.Acc = Acc;
        FIn.Bits = Bits;
        const bool More = FIn.Refill(Width);
        Acc = FIn.Acc;
        Bits = FIn.Bits;
        if (!More) {
          FFinished = true;
          break;
        }
      }
      const int C = int(Acc & ((1u << Width) - 1));
      Acc >>= Width;
      Bits -= Width;
      if (C == FEndCode) {
        FFinished = true;
        break;
      }
      if (C == FClear) {
        Next = FClear + 2;
        Width = FMinSize + 1;
        Limit = 1 << Width;
        Prev = -1;
        continue;
      }
      const std::int64_t P = Pos;
      if (Prev < 0) {
        // The first code after a clear is a plain index.
        if (C > FClear) {
          FFinished = true;
          break;
        }
        Out[P] = Byte(C);
        Pos = P + 1;
        Prev = C;
        PrevPos = P;
        continue;
      }
      // A code beyond the next free one cannot come from an encoder.
      if (C > Next) {
        FFinished = true;
        break;
      }
      std::int64_t Len;
      if (C < FClear) {
        Len = 1;
        Out[P] = Byte(C);
      } else if (C < Next) {
        Len = FLength[C];
        Copy(Out, N, FStart[C], P, Len);
      } else {
        // The code being defined: the previous string and its own first index.
        Len = FLength[Prev] + 1;
        Copy(Out, N, PrevPos, P, Len - 1);
        if (P + Len <= N) Out[P + Len - 1] = Out[PrevPos];
      }
      if (Next < MaxLZWCodes) {
        FStart[Next] = std::uint32_t(PrevPos);
        FLength[Next] = Word(FLength[Prev] + 1);
        ++Next;
        if (Next >= Limit && Width < 12) {
          ++Width;
          Limit <<= 1;
        }
      }
      Prev = C;
      PrevPos = P;
      Pos = std::min(P + Len, N);
    }
    FPos = Pos;
    FPrevPos = PrevPos;
    FNext = Next;
    FWidth = Width;
    FLimit = Limit;
    FPrev = Prev;
    FIn.Acc = Acc;
    FIn.Bits = Bits;
  }

  // Zeroes what was not decoded (copies may have run ahead of the end).
  void ZeroRest() {
    if (FPos < FN) std::memset(FOut + FPos, 0, std::size_t(FN - FPos));
  }

 private:
  void ResetTable() {
    FNext = FClear + 2;
    FWidth = FMinSize + 1;
    FLimit = 1 << FWidth;
    FPrev = -1;
  }

  // Copies Len indices written before (at From) to To, stopping at the end
  // of the buffer. Short strings are copied as one word, which may run past
  // them into space not yet written.
  static void Copy(Byte* Out, std::int64_t N, std::int64_t From, std::int64_t To, std::int64_t Len) {
    if (Len <= 16 && To - From >= 16 && To + 16 <= N) {
      std::memcpy(Out + To, Out + From, 16);
      return;
    }
    Len = std::min(Len, N - To);
    if (Len > 0) std::memmove(Out + To, Out + From, std::size_t(Len));
  }

  TLZWBits FIn;
  Byte* FOut;
  std::int64_t FN;
  std::int64_t FPos = 0;
  int FMinSize, FClear, FEndCode;
  int FNext = 0, FWidth = 0, FLimit = 0, FPrev = -1;
  std::int64_t FPrevPos = 0;
  bool FFinished = false;
  // Where each entry's string was first written, and its length.
  std::uint32_t FStart[MaxLZWCodes];
  Word FLength[MaxLZWCodes];
};

// The LZW decoder of one image as a stream of strings, for a reader that
// keeps no more of the image than a row: each entry of the table is its
// previous string and one index, written out back to front.
class TLZWStrings {
 public:
  TLZWStrings(const Byte*& Cursor, const Byte* End, int MinCodeSize)
      : FIn(Cursor, End), FMinSize(MinCodeSize), FClear(1 << MinCodeSize), FEndCode(FClear + 1) {
    for (int I = 0; I < FClear; ++I) {
      FSuffix[I] = FFirst[I] = Byte(I);
      FLength[I] = 1;
    }
    Restart();
  }

  bool TerminatorMet() const { return FIn.TerminatorMet(); }
  int BlockLeft() const { return FIn.BlockLeft(); }

  // Writes the next string (at most MaxLZWCodes indices) to Out and returns
  // its length; 0 once no more will come (end code, out of data, a code no
  // encoder writes).
  int Next(Byte* Out) {
    for (;;) {
      if (FIn.Bits < FWidth && !FIn.Refill(FWidth)) return 0;
      const int C = FIn.Take(FWidth);
      if (C == FEndCode) return 0;
      if (C == FClear) {
        Restart();
        continue;
      }
      if (FPrev < 0) {
        // The first code after a clear is a plain index.
        if (C > FClear) return 0;
        Out[0] = Byte(C);
        FPrev = C;
        return 1;
      }
      if (C > FNext) return 0;
      // The code being defined is the previous string and its own first index.
      const int From = C < FNext ? C : FPrev;
      const int Length = FLength[From] + (C < FNext ? 0 : 1);
      int K = FLength[From];
      for (int E = From; K > 0; E = FPrefix[E]) Out[--K] = FSuffix[E];
      if (C == FNext) Out[Length - 1] = FFirst[FPrev];
      if (FNext < MaxLZWCodes) {
        FPrefix[FNext] = Word(FPrev);
        FSuffix[FNext] = FFirst[From];
        FFirst[FNext] = FFirst[FPrev];
        FLength[FNext] = Word(FLength[FPrev] + 1);
        ++FNext;
        if (FNext >= FLimit && FWidth < 12) {
          ++FWidth;
          FLimit <<= 1;
        }
      }
      FPrev = C;
      return Length;
    }
  }

 private:
  void Restart() {
    FNext = FClear + 2;
    FWidth = FMinSize + 1;
    FLimit = 1 << FWidth;
    FPrev = -1;
  }

  TLZWBits FIn;
  int FMinSize, FClear, FEndCode;
  int FNext = 0, FWidth = 0, FLimit = 0, FPrev = -1;
  Word FPrefix[MaxLZWCodes] = {};
  Byte FSuffix[MaxLZWCodes] = {};
  Byte FFirst[MaxLZWCodes] = {};
  Word FLength[MaxLZWCodes] = {};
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

bool TFrame::ReadDescriptor(TGIFReader& Reader, const TGIFControlData& Control) {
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
  return PixelCount <= MostDecodable;
}

bool TFrame::ReadImage(TGIFReader& Reader, const TGIFControlData& Control) {
  if (!ReadDescriptor(Reader, Control)) return false;
  const std::uint64_t PixelCount = std::uint64_t(Width) * std::uint64_t(Height);
  if (!Reader.Reserve(PixelCount)) return false;
  TGIFIndices(std::size_t(PixelCount)).swap(Pixels);  // zeroed, not written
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
  const std::int64_t Count = std::int64_t(Width) * Height;
  // Interlaced rows are decoded in file order, then moved into place.
  TGIFIndices FileOrder(Interlaced ? std::size_t(Count) : 0);
  Byte* Out = Interlaced ? FileOrder.data() : Pixels.data();
  // On the heap: the tables are larger than a thread's stack should carry.
  auto Decoder = std::make_unique<TLZWDecoder>(Reader.Cursor, Reader.End, MinCodeSize, Out, Count);
  if (Reader.OnProgress && Count > 100000) {
    const int ProgressRows = Width >= 321 ? 32 : 64;
    TGIFRowOrder Order(Height, Interlaced);
    for (std::int64_t K = 1; K <= Height && !Decoder->Finished(); ++K) {
      Decoder->Decode(K * Width);
      if (Order.Next() % ProgressRows == 0) Reader.ProgressStep();
    }
  } else {
    Decoder->Decode(Count);
  }
  Decoder->ZeroRest();
  if (Interlaced && Count > 0) {
    TGIFRowOrder Order(Height, true);
    for (int K = 0; K < Height; ++K)
      std::memcpy(Pixels.data() + std::size_t(Order.Next()) * Width, Out + std::size_t(K) * Width, Width);
  }
  // Whatever is left of the image's data, up to its terminator.
  if (!Decoder->TerminatorMet()) {
    Reader.Cursor += std::min<std::size_t>(Decoder->BlockLeft(), Reader.Remaining());
    Reader.SkipSubBlocks();
  }
}

void TFrame::DecodeRows(TGIFReader& Reader, const std::function<void(int Y, const Byte* Indices)>& Row) {
  // A row and the string that runs past its end, never more.
  const std::size_t W = std::size_t(std::max(Width, 0));
  std::vector<Byte> Held(W + MaxLZWCodes);
  std::size_t Count = 0;
  TGIFRowOrder Order(Height, Interlaced);
  int Rows = 0;
  const int MinCodeSize = Reader.Remaining() > 0 ? *Reader.Cursor++ : -1;
  if (MinCodeSize >= 2 && MinCodeSize <= 11 && W > 0) {
    auto Strings = std::make_unique<TLZWStrings>(Reader.Cursor, Reader.End, MinCodeSize);
    while (Rows < Height) {
      const int N = Strings->Next(Held.data() + Count);
      if (N == 0) break;
      Count += std::size_t(N);
      std::size_t Used = 0;
      for (; Count - Used >= W && Rows < Height; Used += W, ++Rows) Row(Order.Next(), Held.data() + Used);
      if (Used > 0) {
        std::memmove(Held.data(), Held.data() + Used, Count - Used);
        Count -= Used;
      }
    }
    // Whatever is left of the image's data, up to its terminator.
    if (!Strings->TerminatorMet()) {
      Reader.Cursor += std::min<std::size_t>(Strings->BlockLeft(), Reader.Remaining());
      Reader.SkipSubBlocks();
    }
  } else if (MinCodeSize >= 0) {
    Reader.SkipSubBlocks();
  }
  // Rows the data does not reach are index 0, as a whole image leaves them.
  if (W == 0) return;
  std::fill(Held.begin() + std::ptrdiff_t(std::min(Count, W)), Held.end(), Byte(0));
  for (; Rows < Height; ++Rows) {
    Row(Order.Next(), Held.data());
    std::fill_n(Held.begin(), W, Byte(0));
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

bool TGIFReader::ReadHeader() {
  Cursor = Start;
  if (Remaining() < 13 || std::memcmp(Start, "GIF", 3) != 0) return false;
  ScreenWidth = Word16(Start + 6);
  ScreenHeight = Word16(Start + 8);
  const Byte Packed = Start[10];
  Cursor = Start + 13;
  GlobalTable.fill(0);
  GlobalBits = 0;
  LoopCount = 1;
  AnyTransparent = AnyInterlaced = false;
  if (Packed & 0x80) {
    GlobalBits = (Packed & 7) + 1;
    const std::size_t TableBytes = std::min(std::size_t(3) << GlobalBits, Remaining());
    std::memcpy(GlobalTable.data(), Cursor, TableBytes);
    Cursor += TableBytes;
  }
  return true;
}

std::uint64_t TGIFReader::MeasurePicture() {
  FMeasure = TMeasure();
  TGIFControlData Control;
  std::string Comment;
  while (ReadBlock(Control, Comment)) {
  }
  const std::uint64_t W = std::max<std::uint64_t>(ScreenWidth, FMeasure.Right);
  const std::uint64_t H = std::max<std::uint64_t>(ScreenHeight, FMeasure.Bottom);
  return FMeasure.FrameBytes + GIFScreenBytes(W, H, AnyTransparent);
}

bool TGIFReader::Begin(const Byte* Data, std::size_t Size) {
  Start = Cursor = Data;
  End = Data + Size;
  if (Size == 0) {
    GIFLastError = 2;
    return false;
  }
  if (!ReadHeader()) return false;
  // Everything the frames will take is known from their descriptors: a
  // picture over the budget is refused before a single frame is decoded.
  FMeasuring = true;
  const std::uint64_t Bytes = MeasurePicture();
  FMeasuring = false;
  if (Bytes > PictureBudget) return false;
  return ReadHeader();
}

bool TGIFReader::FindFirstFrame(const Byte* Data, std::size_t Size, TFrame& Frame) {
  if (!Begin(Data, Size)) return false;
  TGIFControlData Control;
  std::string Comment;
  while (Cursor < End) {
    if (*Cursor == 0x2C) {
      if (!Frame.ReadDescriptor(*this, Control)) return false;
      Frame.Comment = std::move(Comment);
      return true;
    }
    if (!ReadBlock(Control, Comment)) return false;
  }
  return false;
}

bool TGIFReader::Parse(const Byte* Data, std::size_t Size) {
  if (!Begin(Data, Size)) return false;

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
  // What was read is what was measured; this holds should the two walks
  // ever part.
  return FPixelsHeld + GIFScreenBytes(ScreenWidth, ScreenHeight, AnyTransparent) <= PictureBudget;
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
      if (FMeasuring) return MeasureImage(Control, Comment);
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

bool TGIFReader::MeasureImage(TGIFControlData& Control, std::string& Comment) {
  if (FMeasure.Frames >= MaxGIFFrames) return false;
  TFrame F;
  if (!F.ReadDescriptor(*this, Control)) return false;
  // Its data is skipped, not decoded.
  if (Cursor < End) ++Cursor;
  SkipSubBlocks();
  const std::uint64_t Pixels = std::uint64_t(F.Width) * std::uint64_t(F.Height);
  // Colour indices, and what lies under a frame that puts it back.
  FMeasure.FrameBytes += Pixels + (F.Disposal == 3 ? Pixels * 5 : 0);
  FMeasure.Right = std::max<std::uint64_t>(FMeasure.Right, std::uint64_t(F.Left) + F.Width);
  FMeasure.Bottom = std::max<std::uint64_t>(FMeasure.Bottom, std::uint64_t(F.Top) + F.Height);
  ++FMeasure.Frames;
  GlobalBits = std::max(GlobalBits, F.ColorBits);
  AnyTransparent = AnyTransparent || F.Transparent;
  Control = TGIFControlData();
  Comment.clear();
  return true;
}

// ---------------------------------------------------------------------------
// TGIFScreen

void TGIFScreen::Reset(int AWidth, int AHeight, bool WithMask) {
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  const std::size_t N = std::size_t(FWidth) * FHeight;
  TGIFPixels().swap(FImage);
  FImage = TGIFPixels(N);  // zeroed, not written
  TGIFMask().swap(FMask);
  if (WithMask) FMask.assign(N, 1);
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
      for (const Byte* const End = Src + W; Src < End; ++Src, ++Dst) *Dst = Colors[*Src];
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
