// The limits the picture budget sets on one libjpeg decompression, shared by
// every JPEG decoder of the program: the memory libjpeg holds for the whole
// image beside the output, and the number of scans a file may make it read.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// The most scans a file may hold. Real files have about ten; every scan is
// read over the whole picture, so thousands of them take minutes.
inline constexpr int MaxJPEGScans = 500;

// Makes Info (created, with its error manager) stop with libjpeg's error
// exit ("Too many scans ...") when the file starts scan MaxJPEGScans + 1,
// and holds libjpeg's own allocations to the picture budget.
void LimitJPEGDecompress(j_decompress_ptr Info);

// The bytes libjpeg holds for the whole image besides the output rows, once
// the header is read and the output dimensions calculated: the coefficients
// of every block of a file of several scans (at full size, whatever the
// output's scale), and the whole output of a two-pass colour quantisation.
std::uint64_t JPEGWorkingBytes(j_decompress_ptr Info);
