// Arbitrary bytes through the tga reader (Read and GetInfo).
// The format's sources are compiled into the target so that the fuzzer sees
// their coverage.
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/FormatSupport.cpp"
#include "imaging/TGAFormat.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, TGARead, TGAGetInfo);
  return 0;
}
