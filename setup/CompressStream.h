// The chunked stream that keeps files compressed: the signature "PMCS10", a
// 32-bit little-endian total of the bytes that follow it, then chunks, each a
// 32-bit little-endian size and an LZRW1-KH chunk of one block.
#pragma once

#include <string>

#include "platform/core/Classes.h"

class TCompressStream : public TObject {
 public:
  TCompressStream();
  // Compresses Count bytes of Source into Dest as one chunked stream.
  void CompressStream(TStream* Source, TStream* Dest, std::int64_t Count);
  // Decodes one chunked stream of Source into Dest. A stream of another kind
  // raises "Wrong file type"; a damaged or truncated one raises EReadError or
  // ELzrw1KHCompressor before anything past the damage is written.
  void DecompressStream(TStream* Source, TStream* Dest);

 private:
  std::string FSignature;
};
