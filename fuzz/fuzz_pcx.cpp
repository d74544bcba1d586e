// Arbitrary bytes through the pcx reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/PCXFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, PCXRead, PCXGetInfo);
  return 0;
}
