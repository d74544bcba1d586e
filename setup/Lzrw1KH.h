// The LZRW1-KH block compressor: one block of at most LzrwBlockSize bytes in,
// one chunk out. A chunk starts with a flag byte (LzrwCompressed or LzrwKept);
// a compressed chunk is groups of up to 16 items, each group led by a 16-bit
// big-endian control word whose bits (from bit 15) tell literal (0) from copy
// (1) items. A copy item is a match (distance x 16 + length - 3, two bytes) or
// a run (0x00, count - 16 as 16 bits, the byte).
#pragma once

#include <cstddef>

#include "platform/core/SysUtils.h"
#include "platform/core/Types.h"

PIXMIRA_EXCEPTION(ELzrw1KHCompressor, Exception);

// The largest block: keeps every position and count of a block within 16 bits.
inline constexpr int LzrwBlockSize = 32783;
// Room the compressor's output needs beyond the block size before it decides
// to keep the block as it is.
inline constexpr int LzrwOutputSlack = 6;
inline constexpr Byte LzrwCompressed = 0x40;
inline constexpr Byte LzrwKept = 0x80;
inline constexpr int LzrwHashSize = 4096;

// The hash table, shared by the whole program (one caller at a time): created
// by the unit's start-up and freed at exit. Both may be called again.
void InitLzrw1KH();
void FreeHashTable();

// Looks for an earlier occurrence of Source[X..] within the last 4,095 bytes
// through Table, and enters X into it. Bytes past N hash as zeros.
bool GetMatch(const Byte* Source, int X, int N, Word* Table, int& Position, int& Length);

// Compresses Size bytes (at most LzrwBlockSize) of Source into Dest, which must
// hold Size + LzrwOutputSlack bytes; returns the chunk's size.
Word CompressChunk(const Byte* Source, Byte* Dest, Word Size);

// Decodes a chunk of Size bytes into Dest, which holds DestSize bytes; returns
// the number of bytes written. A chunk that is damaged in any way (unknown
// flag, an item cut short, a copy reaching before the output's start, more
// output than DestSize) raises ELzrw1KHCompressor. Bytes of Dest past the
// result may be overwritten (copies move whole 8-byte blocks).
Word DecompressChunk(const Byte* Source, Byte* Dest, Word Size, std::size_t DestSize);
