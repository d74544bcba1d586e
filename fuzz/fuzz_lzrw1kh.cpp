// Feeds arbitrary bytes to the chunked-stream decoder and the chunk decoder,
// and checks that compressing the same bytes round-trips.
// fuzz-link: setupstore
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup/CompressStream.h"
#include "setup/Lzrw1KH.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // As a stream (the signature is put in front when missing, so that the
  // fuzzer spends its time past it).
  std::vector<Byte> In(Data, Data + Size);
  if (Size < 6 || std::memcmp(Data, "PMCS10", 6) != 0) In.insert(In.begin(), {'P', 'M', 'C', 'S', '1', '0'});
  try {
    TReadOnlyMemoryStream Source(In.data(), static_cast<std::int64_t>(In.size()));
    TMemoryStream Dest;
    TCompressStream().DecompressStream(&Source, &Dest);
  } catch (const Exception&) {
  }

  // As one chunk.
  if (Size > 0 && Size <= 0xFFFF) {
    std::vector<Byte> Out(LzrwBlockSize);
    try {
      DecompressChunk(Data, Out.data(), static_cast<Word>(Size), Out.size());
    } catch (const ELzrw1KHCompressor&) {
    }
  }

  // Round trip of the raw bytes, one block at most.
  const size_t N = Size < static_cast<size_t>(LzrwBlockSize) ? Size : LzrwBlockSize;
  std::vector<Byte> Chunk(N + LzrwOutputSlack), Back(LzrwBlockSize);
  const Word C = CompressChunk(Data, Chunk.data(), static_cast<Word>(N));
  if (C > N + 1) std::abort();
  const Word D = DecompressChunk(Chunk.data(), Back.data(), C, Back.size());
  if (D != N || (N && std::memcmp(Back.data(), Data, N) != 0)) std::abort();
  return 0;
}
