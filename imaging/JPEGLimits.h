// The limits the picture budget sets on one libjpeg decompression, shared by
// every JPEG decoder of the program (the pixel library's reader, the JPEG
// control, the thumbnail reader): the memory libjpeg holds for the whole
// image beside the output, and the entropy-decoding work a file may make it
// do.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "platform/core/SysUtils.h"

// The most scans a file may hold. Real files have about ten.
inline constexpr int MaxJPEGScans = 500;

// The most blocks the scans of a file may make libjpeg decode together: a
// scan reads every block of its components, so the work is the sum of those
// blocks over the scans, whatever they hold. End-of-band runs cost almost no
// bytes, so this is the bound a small file meets. Four times the blocks whose
// coefficients the budget can hold: the usual progressive scripts of the
// largest pictures within the budget need less than half of it, and a file
// that spends all of it takes a few tenths of a second.
inline constexpr std::uint64_t MaxJPEGBlockScans = PictureBudget / sizeof(JBLOCK) * 4;

// Makes Info (created, with its error manager) stop with libjpeg's error
// exit when the file starts scan MaxJPEGScans + 1 or a scan that would take
// the blocks decoded past MaxJPEGBlockScans (before any of it is decoded),
// and holds libjpeg's own allocations to the picture budget. The error's
// message code then answers IsJPEGLimitMessage.
void LimitJPEGDecompress(j_decompress_ptr Info);

// True for the message codes with which LimitJPEGDecompress stops a file.
bool IsJPEGLimitMessage(int Code);

// The bytes libjpeg holds for the whole image besides the output rows, once
// the header is read and the output dimensions calculated: the coefficients
// of every block of a file of several scans (at full size, whatever the
// output's scale), and the whole output of a two-pass colour quantisation.
std::uint64_t JPEGWorkingBytes(j_decompress_ptr Info);
