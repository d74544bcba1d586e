// Arbitrary bytes through the jpeg reader (Read and GetInfo).
// fuzz-link: imaging
#include "fuzz/FormatFuzz.h"
#include "imaging/JPGFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzFormat(Data, Size, JPGRead, JPGGetInfo);
  return 0;
}
