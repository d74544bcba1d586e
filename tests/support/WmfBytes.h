// Little-endian byte building for hand-made picture files, and the header
// that every hand-made placeable metafile starts with.
#pragma once

#include <cstdint>
#include <initializer_list>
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

// An enhanced metafile of Records (ending with the end-of-file record),
// bounded by (0, 0)-(99, 99) reference pixels at 96 per inch.
inline Bytes EnhancedMetafile(const Bytes& Records) {
  Bytes H;
  Put32(H, 1);
  Put32(H, 88);
  for (std::uint32_t V : {0u, 0u, 99u, 99u}) Put32(H, V);      // bounds
  for (std::uint32_t V : {0u, 0u, 2646u, 2646u}) Put32(H, V);  // frame, 0.01 mm
  Put32(H, 0x464D4520);
  Put32(H, 0x10000);
  Put32(H, std::uint32_t(88 + Records.size()));
  Put32(H, 6);
  Put16(H, 2);
  Put16(H, 0);
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, 960);  // reference device pixels
  Put32(H, 960);
  Put32(H, 254);  // and millimetres: 96 per inch
  Put32(H, 254);
  H.insert(H.end(), Records.begin(), Records.end());
  return H;
}

// EMF and WMF records: a type (or function) and its 32-bit (16-bit) fields.
inline void EmfRecord(Bytes& B, std::uint32_t Type, std::initializer_list<std::uint32_t> Fields) {
  Put32(B, Type);
  Put32(B, std::uint32_t(8 + 4 * Fields.size()));
  for (std::uint32_t F : Fields) Put32(B, F);
}

inline void WmfRecord(Bytes& B, unsigned Func, std::initializer_list<unsigned> Words) {
  Put32(B, std::uint32_t(3 + Words.size()));
  Put16(B, Func);
  for (unsigned W : Words) Put16(B, W);
}

// A metafile of only its header and end record: it draws nothing.
inline Bytes HeaderOnlyMetafile(bool Enhanced) {
  Bytes R;
  if (!Enhanced) {
    WmfRecord(R, 0x0000, {});
    return PlaceableWMF(R, 100, 100, 3);
  }
  EmfRecord(R, 14, {0, 16, 20});
  return EnhancedMetafile(R);
}

}  // namespace wmfbytes
