// Arbitrary bytes through the tga reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/TGAFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, TGARead, TGAGetInfo);
  return 0;
}
