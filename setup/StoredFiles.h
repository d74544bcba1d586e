// The files kept in the setup window's definition, as the storefile tool
// wrote them at build time (the "FileData" of each TFileSource).
#pragma once

#include <cstddef>

#include "platform/core/Types.h"

// FileSource1: the UnZip extraction program, LZRW1-KH compressed.
extern const Byte FileSource1FileData[];
extern const std::size_t FileSource1FileDataSize;
