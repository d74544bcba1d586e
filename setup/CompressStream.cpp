/*
 * Stores a byte count as a chunked stream: CompressStream writes the signature, then a total field
 * that it patches after the last chunk, then a 4-byte size and the compressed bytes for each
 * block. DecompressStream checks the signature, and checks each size against the bytes left before
 * it decodes that chunk.
 */
#include "setup/CompressStream.h"

#include <algorithm>
#include <vector>

#include "setup/Lzrw1KH.h"

namespace {

// Low byte first: 0x01020304 is written as 04 03 02 01, the order ReadLongWord puts back together.
void WriteLongWord(TStream* Dest, Cardinal Value) {
  const Byte B[4] = {Byte(Value), Byte(Value >> 8), Byte(Value >> 16), Byte(Value >> 24)};
  Dest->WriteBuffer(B, 4);
}

Cardinal ReadLongWord(TStream* Source) {
  Byte B[4];
  Source->ReadBuffer(B, 4);
  return Cardinal(B[0]) | Cardinal(B[1]) << 8 | Cardinal(B[2]) << 16 | Cardinal(B[3]) << 24;
}

[[noreturn]] void Damaged() { throw EReadError("Compressed stream is damaged"); }

}  // namespace

TCompressStream::TCompressStream() : FSignature("PMCS10") {}

void TCompressStream::CompressStream(TStream* Source, TStream* Dest, std::int64_t Count) {
  std::vector<Byte> In(LzrwBlockSize), Out(LzrwBlockSize + LzrwOutputSlack);
  Dest->WriteBuffer(FSignature.data(), static_cast<std::int64_t>(FSignature.size()));
  // The total's place is kept and zero is written there now; Dest is seeked back to it at the end,
  // so Dest must allow seeking.
  const std::int64_t TotalAt = Dest->Position();
  WriteLongWord(Dest, 0);
  std::uint64_t Total = 0;
  while (Count > 0) {
    const int N = static_cast<int>(std::min<std::int64_t>(Count, LzrwBlockSize));
    Source->ReadBuffer(In.data(), N);
    const Word Size = CompressChunk(In.data(), Out.data(), static_cast<Word>(N));
    WriteLongWord(Dest, Size);
    Dest->WriteBuffer(Out.data(), Size);
    // The total counts each size field and its chunk, not the signature or the total itself:
    // chunks of 100 and 40 bytes give 148.
    Total += 4 + Size;
    if (Total > 0xFFFFFFFFu) throw EWriteError("File too large to store compressed");
    Count -= N;
  }
  const std::int64_t End = Dest->Position();
  Dest->SetPosition(TotalAt);
  WriteLongWord(Dest, static_cast<Cardinal>(Total));
  Dest->SetPosition(End);
}

void TCompressStream::DecompressStream(TStream* Source, TStream* Dest) {
  std::string Signature(FSignature.size(), '\0');
  if (Source->Read(Signature.data(), static_cast<std::int64_t>(Signature.size())) !=
          static_cast<std::int64_t>(Signature.size()) ||
      Signature != FSignature)
    throw Exception("Wrong file type");
  std::int64_t Total = ReadLongWord(Source);
  // Checked before any chunk is read, so a total larger than what the source holds stops at once.
  if (Total > Source->Remaining()) Damaged();
  std::vector<Byte> In, Out(LzrwBlockSize);
  while (Total > 0) {
    if (Total < 4) Damaged();
    const Cardinal Size = ReadLongWord(Source);
    // A chunk is never empty and never larger than a kept block.
    if (Size == 0 || Size > LzrwBlockSize + 1u || Size > Total - 4) Damaged();
    In.resize(Size);
    Source->ReadBuffer(In.data(), Size);
    const Word N = DecompressChunk(In.data(), Out.data(), static_cast<Word>(Size), Out.size());
    Dest->WriteBuffer(Out.data(), N);
    Total -= 4 + static_cast<std::int64_t>(Size);
  }
}
