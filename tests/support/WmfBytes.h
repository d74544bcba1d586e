// Little-endian byte building for hand-made picture files, and the header
// that every hand-made placeable metafile starts with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

namespace wmfbytes {

using Bytes = std::vector<Byte>;

inline void Put16(Bytes& B, unsigned V) {
  B.push_back(Byte(V));
  B.push_back(Byte(V >> 8));
}

inline void Put32(Bytes& B, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(Byte(V >> (8 * I)));
}

// A placeable WMF of Records (ending with the end-of-file record), bounded by
// (0, 0)-(Right, Bottom) at 96 units per inch, with one object slot and
// MaxRecord as the largest record's size in words.
inline Bytes PlaceableWMF(const Bytes& Records, unsigned Right, unsigned Bottom, std::uint32_t MaxRecord) {
  Bytes H;
  Put32(H, 0x9AC6CDD7);
  Put16(H, 0);
  for (unsigned V : {0u, 0u, Right, Bottom}) Put16(H, V);
  Put16(H, 96);
  Put32(H, 0);
  Put16(H, 0);
  Put16(H, 1);  // a metafile on disk
  Put16(H, 9);  // header words
  Put16(H, 0x300);
  Put32(H, std::uint32_t((18 + Records.size()) / 2));
  Put16(H, 1);
  Put32(H, MaxRecord);
  Put16(H, 0);
  H.insert(H.end(), Records.begin(), Records.end());
  return H;
}

}  // namespace wmfbytes
