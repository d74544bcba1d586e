// The files kept in the setup window's definition, as the storefile tool
// wrote them at build time (the "FileData" of each TFileSource).
#pragma once

#include <cstddef>

#include "platform/core/Types.h"

// FileSource1: the UnZip extraction program, LZRW1-KH compressed.
extern const Byte FileSource1FileData[];
extern const std::size_t FileSource1FileDataSize;

// imgzip3: the uninstall panel's background bitmap, LZRW1-KH compressed.
extern const Byte imgzip3FileData[];
extern const std::size_t imgzip3FileDataSize;

// The setup window's pictures, each a 32-bit count and the file's bytes: the
// wizard's background GIF (GIFImage1's Data) and the uninstall panel's small
// bitmap (Image2).
extern const Byte GIFImage1Data[];
extern const std::size_t GIFImage1DataSize;
extern const Byte Image2Data[];
extern const std::size_t Image2DataSize;
