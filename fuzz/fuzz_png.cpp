// Arbitrary bytes through the png reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/PNGFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, PNGRead, PNGGetInfo);
  return 0;
}
