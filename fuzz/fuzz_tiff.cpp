// Arbitrary bytes through the tiff reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/TIFFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Both ways of choosing a directory: the first one, and the walk of the
  // chain with an index taken from the last byte.
  PGTIFMultiImage = false;
  FuzzFormat(Data, Size, TIFRead, TIFGetInfo);
  PGTIFMultiImage = true;
  FuzzFormat(Data, Size, TIFRead, TIFGetInfo, Size > 0 ? Data[Size - 1] % 4 : 0);
  PGTIFMultiImage = false;
  return 0;
}
