// Registers the readers and writers of JPEG, PNG, PCX, PBM/PGM/PPM, TGA and
// TIFF in the library's lists. The library's start-up calls it once.
#pragma once

void RegisterFormatReadersWriters();
