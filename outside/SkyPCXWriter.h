// The PCX writer of the outside-library stand-in (the pixel image library
// reads PCX but does not write it): version 5, run-length encoded, 1 bit
// (one plane), 4 bits (four 1-bit planes), 8 bits (one plane and the
// trailing 256-colour palette) or 24 bits (three 8-bit planes).
#pragma once

#include "imaging/PixelGraphic.h"

void WritePCX(TStream* Stream, TPixelGraphic* Image);
