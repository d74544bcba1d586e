// Arbitrary bytes through the pnm reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/PxMFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, PxMRead, PxMGetInfo);
  return 0;
}
