/*
 * Exercises TPixelGraphic, an in-memory image of 1, 4, 8 or 24 bits per pixel held as bottom-up
 * rows padded to four bytes. Each test first sizes an image with SetFormatAndSize, which also
 * clears it to the background, then writes or reads pixels, palette, settings or canvas and checks
 * the stored bytes or returned values. Range checking, update locks and OnChange handlers are
 * per-image state that change how later calls behave. The canvas test also depends on the global
 * PGCanvasList, which empties once the image's pixels are read again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "imaging/PixelGraphic.h"

TEST(PixelGraphic, Defaults) {
  TPixelGraphic G;
  EXPECT_EQ(G.Width(), 0);
  EXPECT_EQ(G.PixelFormat(), pgf24Bit);
  EXPECT_EQ(G.PaletteKind(), pkIdentity);
  EXPECT_TRUE(G.Dithering());
  EXPECT_TRUE(G.ColorCache());
  EXPECT_TRUE(G.RGBWeighting());
  EXPECT_EQ(G.Resampling(), 2);
  EXPECT_EQ(G.WarningPolicy(), 2);
  EXPECT_EQ(G.SaveConfirmation(), 2);
  EXPECT_FALSE(G.RangeCheck());
  EXPECT_TRUE(G.Empty());
  EXPECT_EQ(double(G.ImageGamma()), double(PGDisplayGamma));
  EXPECT_EQ(G.GetPalette(), HPALETTE(0));
}

// Where a pixel lies in memory: bottom-up rows padded to 4 bytes.
TEST(PixelGraphic, PixelOffsetsAndBits) {
  // Each row sets one pixel on a blank image and names the byte that must change. For the first
  // row, a 10-pixel 1-bit row needs 2 bytes, padded to 4. Y 0 is the top row, which is stored
  // last, at 4 * (2 - 1 - 0) = 4. X 9 falls in byte 9 / 8 = 1 at bit 7 - 9 % 8 = 6, which gives
  // 0x40.
  struct Case {
    TPGPixelFormat Format;
    int Width, Height, X, Y;
    uint32_t Value;
    int64_t RowBytes, Offset;  // offset from the start of the pixel memory
    std::vector<Byte> Bytes;   // the bytes at Offset afterwards
  } Cases[] = {
      {pgf1Bit, 10, 2, 9, 0, 1, 4, 4 + 1, {0x40}},  // bit 6 of the second byte of the last memory row
      {pgf1Bit, 10, 2, 0, 1, 1, 4, 0, {0x80}},
      {pgf1Bit, 33, 1, 32, 0, 1, 8, 4, {0x80}},
      {pgf4Bit, 5, 2, 0, 0, 0xA, 4, 4, {0xA0}},
      {pgf4Bit, 5, 2, 3, 1, 0x7, 4, 1, {0x07}},
      {pgf4Bit, 9, 1, 8, 0, 0xFF, 8, 4, {0xF0}},  // only the low 4 bits
      {pgf8Bit, 5, 3, 4, 0, 0x1FE, 8, 16 + 4, {0xFE}},
      {pgf24Bit, 2, 2, 1, 0, 0x00332211, 8, 8 + 3, {0x33, 0x22, 0x11}},
      {pgf24Bit, 3, 1, 2, 0, 0x00ABCDEF, 12, 6, {0xAB, 0xCD, 0xEF}},
  };
  // In the 24-bit rows the value's high byte is stored first, so 0x00332211 at X 1 is stored as
  // 0x33, 0x22, 0x11 from offset 8 + 3. Widths of 33 pixels at 1 bit and 9 pixels at 4 bits each
  // need 5 bytes and are padded to 8.
  for (const Case& C : Cases) {
    TPixelGraphic G;
    G.SetFormatAndSize(C.Width, C.Height, C.Format);
    ASSERT_EQ(G.RowBytes(), C.RowBytes);
    ASSERT_EQ(G.ImageBytes(), C.RowBytes * C.Height);
    G.SetPixel(C.X, C.Y, C.Value);
    const Byte* Bits = G.Bits();
    for (std::size_t I = 0; I < C.Bytes.size(); ++I)
      EXPECT_EQ(Bits[C.Offset + I], C.Bytes[I]) << "format " << int(C.Format) << " byte " << I;
    // GetPixel returns the value cut to the format's depth, so 0xFF written at 4 bits reads back
    // as 0xF, and 0x1FE at 8 bits as 0xFE.
    const uint32_t Mask = C.Format == pgf1Bit ? 1 : C.Format == pgf4Bit ? 0xF : C.Format == pgf8Bit ? 0xFF : 0xFFFFFF;
    EXPECT_EQ(G.GetPixel(C.X, C.Y), C.Value & Mask);
    // Scan line Y points at memory row Height - 1 - Y, which mirrors the bottom-up storage.
    EXPECT_EQ(G.GetScanLine(C.Y), Bits + (C.Height - 1 - C.Y) * C.RowBytes);
    // Every other pixel is still 0.
    int64_t NonZero = 0;
    // Scanning every pixel shows that the write changed no other pixel sharing its byte or its
    // row.
    for (int Y = 0; Y < C.Height; ++Y)
      for (int X = 0; X < C.Width; ++X) NonZero += G.GetPixel(X, Y) != 0;
    EXPECT_EQ(NonZero, (C.Value & Mask) ? 1 : 0);
  }
}

TEST(PixelGraphic, OneBitValuesOtherThanOneClear) {
  TPixelGraphic G;
  G.SetFormatAndSize(8, 1, pgf1Bit);
  G.SetPixel(3, 0, 1);
  EXPECT_EQ(G.GetPixel(3, 0), 1u);
  // Writing 2 over the set pixel leaves 0, so a 1-bit write replaces the bit rather than only
  // setting it.
  G.SetPixel(3, 0, 2);
  EXPECT_EQ(G.GetPixel(3, 0), 0u);
}

// With range checking off, reads outside the image return the background and writes outside are
// dropped. With it on, both raise EPGXYIndexOutOfRange.
TEST(PixelGraphic, OutsideAndRangeCheck) {
  TPixelGraphic G;
  G.SetFormatAndSize(4, 4, pgf8Bit);
  G.SetBackground(7);
  EXPECT_EQ(G.GetPixel(-1, 0), 7u);
  EXPECT_EQ(G.GetPixel(4, 0), 7u);
  G.SetPixel(0, 4, 9);  // ignored
  G.SetRangeCheck(true);
  EXPECT_THROW(G.GetPixel(0, -1), EPGXYIndexOutOfRange);
  try {
    G.SetPixel(4, 4, 1);
    FAIL();
  } catch (const EPGXYIndexOutOfRange& E) {
    EXPECT_EQ(E.Message(), "X, Y index out of range");
  }
}

TEST(PixelGraphic, SizesAndFormats) {
  TPixelGraphic G;
  G.SetFormatAndSize(0, 10, pgf24Bit);
  EXPECT_TRUE(G.Empty());
  EXPECT_EQ(G.GetPixel(0, 0), 0u);
  EXPECT_THROW(G.SetFormatAndSize(-1, 1, pgf8Bit), EPGInvalidSize);
  try {
    G.SetFormatAndSize(1, -1, pgf8Bit);
  } catch (const EPGInvalidSize& E) {
    EXPECT_EQ(E.Message(), "Negative height");
  }
  EXPECT_EQ(G.Height(), 10);  // unchanged

  G.SetFormatAndSize(10, 10, pgf8Bit);
  G.SetPaletteKind(pkGray256);
  // Of the packed size, 120 is the pixel data: 10 rows of 10 bytes, each padded to 12.
  EXPECT_EQ(G.GetPackedSize(), 58 + 1024 + 120);
  // Changing the pixel format resizes the palette to the new depth. At 4 bits it has 16 entries;
  // at 24 bits it has none and its kind falls back to identity.
  G.SetPixelFormat(pgf4Bit);
  EXPECT_EQ(G.PaletteCount(), 16);
  G.SetPixelFormat(pgf24Bit);
  EXPECT_EQ(G.PaletteCount(), 0);
  EXPECT_EQ(G.PaletteKind(), pkIdentity);

  EXPECT_EQ(TPixelGraphic::BitCountToPixelFormat(4), pgf4Bit);
  try {
    TPixelGraphic::BitCountToPixelFormat(16);
    FAIL();
  } catch (const EPGInvalidBitCountNum& E) {
    EXPECT_EQ(E.Message(), "Invalid value for BitCountNum");
  }
}

// Calling SetFormatAndSize again with the current size and format still clears every pixel, to the
// background set since (9 here). The later Clear fills with the background 0.
TEST(PixelGraphic, SameSizeAgainClearsToBackground) {
  TPixelGraphic G;
  G.SetFormatAndSize(3, 2, pgf4Bit);
  G.SetPixel(1, 1, 5);
  G.SetBackground(9);
  G.SetFormatAndSize(3, 2, pgf4Bit);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) EXPECT_EQ(G.GetPixel(X, Y), 9u);
  G.SetBackground(0);
  G.Clear();
  EXPECT_EQ(G.GetPixel(2, 1), 0u);
}

// A width whose rows would overflow 32 bits is refused before anything is
// allocated; the image then answers reads with the background.
TEST(PixelGraphic, HugeSizesAreRefusedAndActOnNoMemory) {
  // The cases overflow in different places. 0x55555556 pixels of 3 bytes make a row of 0x100000002
  // bytes, just past 32 bits. A 1-bit row of 0x7FFFFFFF pixels needs only 0x10000000 bytes, and it
  // is the 16 rows together that reach 0x100000000.
  struct Case {
    int Width, Height;
    TPGPixelFormat Format;
  } Cases[] = {{0x7FFFFFFF, 0x7FFFFFFF, pgf24Bit}, {1 << 30, 2, pgf24Bit}, {0x55555556, 1, pgf24Bit},
               {0x7FFFFFFF, 16, pgf1Bit}};
  for (const Case& C : Cases) {
    TPixelGraphic G;
    G.SetBackground(0x123456);
    try {
      G.SetFormatAndSize(C.Width, C.Height, C.Format);
      FAIL() << C.Width;
    } catch (const EPixelGraphic& E) {
      EXPECT_EQ(E.Message(), "CreateDIBSection failed");
    }
    // After the refusal the image keeps the requested width and a positive row size but has no
    // pixel memory. Reads give the background, writes are dropped and scan lines are null.
    EXPECT_TRUE(G.Empty());
    EXPECT_EQ(G.Width(), C.Width);
    EXPECT_GT(G.RowBytes(), 0);
    EXPECT_EQ(G.GetPixel(C.Width - 1, 0), 0x123456u);
    G.SetPixel(C.Width - 1, C.Height - 1, 1);
    EXPECT_EQ(G.GetScanLine(0), nullptr);
    // Saving raises rather than writing a header that claims the pixels.
    auto SaveMessage = [](const std::function<void()>& Save) {
      try {
        Save();
      } catch (const EPixelGraphic& E) {
        return E.Message();
      }
      return std::string("saved");
    };
    // Every save path (by extension, by default and as a raw DIB) must raise before writing
    // anything, so the shared stream stays at size 0.
    TMemoryStream Out;
    for (const char* Ext : {"bmp", "tif", "png", "pcx"})
      EXPECT_EQ(SaveMessage([&] { G.SaveToStreamAs(&Out, Ext); }), "CreateDIBSection failed") << Ext;
    EXPECT_EQ(SaveMessage([&] { G.SaveToStream(&Out); }), "CreateDIBSection failed");
    EXPECT_EQ(SaveMessage([&] { G.WriteDIB(&Out); }), "CreateDIBSection failed");
    EXPECT_EQ(Out.Size(), 0);
    G.Clear();
    TPixelGraphic Small;
    Small.SetFormatAndSize(2, 2, pgf24Bit);
    Small.CopyPixelsFrom(&G);
    G.CopyPixelsFrom(&Small);
  }
}

TEST(PixelGraphic, PixelColors) {
  TPixelGraphic G;
  G.SetFormatAndSize(2, 1, pgf8Bit);
  G.SetPaletteKind(pkBlackWhite);
  G.SetPixelColor(0, 0, clWhite);
  EXPECT_EQ(G.GetPixel(0, 0), 1u);
  EXPECT_EQ(G.GetPixelColor(0, 0), clWhite);
  G.SetPixel(1, 0, 200);  // beyond the palette: shown as entry 0
  EXPECT_EQ(G.GetPixelColor(1, 0), clBlack);
  G.SetBackgroundColor(clWhite);
  EXPECT_EQ(G.Background(), 1u);
  EXPECT_EQ(G.GetBackgroundColor(), clWhite);

  TPixelGraphic T;
  T.SetFormatAndSize(1, 1, pgf24Bit);
  T.SetPixelColor(0, 0, RGB(1, 2, 3));
  EXPECT_EQ(T.GetPixelColor(0, 0), RGB(1, 2, 3));
  // RGB(1, 2, 3) holds blue in its high byte, and the first byte of the scan line is that blue 3,
  // the same high-byte-first order as in the offset table.
  EXPECT_EQ(T.GetScanLine(0)[0], 3);
}

// OnChange fires for size and format changes but not for single pixel writes. Between BeginUpdate
// and EndUpdate, changes are held back and reported once when the lock ends. Setting a property to
// its current value reports nothing.
TEST(PixelGraphic, ChangeNotificationAndUpdateLock) {
  TPixelGraphic G;
  int Changes = 0;
  G.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &G);
    ++Changes;
  };
  G.SetFormatAndSize(2, 2, pgf24Bit);
  EXPECT_EQ(Changes, 1);
  G.SetPixel(0, 0, 5);  // no notification
  EXPECT_EQ(Changes, 1);
  G.BeginUpdate();
  G.SetFormatAndSize(3, 3, pgf8Bit);
  G.Clear();
  EXPECT_EQ(Changes, 1);
  G.EndUpdate();
  EXPECT_EQ(Changes, 2);
  G.SetWidth(3);  // unchanged: nothing
  EXPECT_EQ(Changes, 2);
}

TEST(PixelGraphic, Assign) {
  TPixelGraphic A;
  A.SetFormatAndSize(3, 2, pgf8Bit);
  A.SetPaletteKind(pkGray256);
  A.SetPixel(2, 1, 77);
  A.SetBackground(4);
  A.SetDithering(false);
  A.SetResampling(0);
  A.SetRangeCheck(true);
  A.SetSaveConfirmation(3);
  A.SetWarningPolicy(1);
  A.SetRGBWeighting(false);

  TPixelGraphic B;
  int Changes = 0;
  B.OnChange = [&](TObject*) { ++Changes; };
  B.Assign(&A);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.PixelFormat(), pgf8Bit);
  EXPECT_EQ(B.GetPixel(2, 1), 77u);
  EXPECT_EQ(B.PaletteKind(), pkGray256);
  EXPECT_EQ(B.PaletteCount(), 256);
  EXPECT_EQ(B.Background(), 4u);
  EXPECT_FALSE(B.Dithering());
  EXPECT_EQ(B.Resampling(), 0);
  EXPECT_TRUE(B.RangeCheck());
  EXPECT_EQ(B.SaveConfirmation(), 3);
  EXPECT_EQ(B.WarningPolicy(), 1);
  EXPECT_FALSE(B.RGBWeighting());

  // Assigning an image to itself leaves it as it was.
  B.Assign(&B);
  EXPECT_EQ(B.GetPixel(2, 1), 77u);
  EXPECT_EQ(B.PaletteCount(), 256);

  B.Assign(nullptr);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.PixelFormat(), pgf24Bit);

  TBitmap Other;
  EXPECT_THROW(B.Assign(&Other), Exception);
}

// Stretching the 2 x 2 image onto a 4 x 4 bitmap doubles each pixel. Source (0, 0) fills bitmap
// pixels (0, 0) to (1, 1), and source (1, 1) reaches (3, 3). The untouched source (1, 0), which
// holds index 0, lands at (3, 0) as black.
TEST(PixelGraphic, DrawOntoABitmapCanvas) {
  TPixelGraphic G;
  G.SetFormatAndSize(2, 2, pgf4Bit);
  G.SetPaletteKind(pkSystem16);
  G.SetPixel(0, 0, 9);   // red
  G.SetPixel(1, 1, 12);  // blue
  TBitmap B;
  B.SetSize(4, 4);
  B.Canvas()->StretchDraw(Rect(0, 0, 4, 4), &G);
  EXPECT_EQ(B.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(B.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(B.Canvas()->Pixels(3, 3), clBlue);
  EXPECT_EQ(B.Canvas()->Pixels(3, 0), clBlack);
}

// Drawing on the image's canvas reaches the pixels before they are next read.
TEST(PixelGraphic, CanvasDrawingIsFlushedIntoThePixels) {
  for (TPGPixelFormat F : {pgf8Bit, pgf24Bit}) {
    TPixelGraphic G;
    G.SetFormatAndSize(6, 4, F);
    if (F == pgf8Bit) G.SetPaletteKind(pkGray256);
    G.SetPixel(5, 3, F == pgf8Bit ? 7 : 0x070707);
    int Changes = 0;
    G.OnChange = [&](TObject*) { ++Changes; };
    // GetCanvas hands out the same canvas on each call. Drawing keeps that canvas in the global
    // PGCanvasList until the image's pixels are next read; the read copies the drawing into the
    // pixels and removes the canvas from the list.
    TPGCanvas* C = G.GetCanvas();
    EXPECT_EQ(G.GetCanvas(), C);
    C->Brush()->SetColor(clWhite);
    // FillRect leaves out the right and bottom edges, so Rect(1, 1, 3, 3) paints pixels 1 and 2
    // and leaves (3, 3) at 0. At 8 bits, white becomes gray entry 255.
    C->FillRect(Rect(1, 1, 3, 3));
    EXPECT_GE(Changes, 1);
    EXPECT_FALSE(PGCanvasList.empty());
    const uint32_t White = F == pgf8Bit ? 255 : 0xFFFFFF;
    EXPECT_EQ(G.GetPixel(1, 1), White);
    EXPECT_EQ(G.GetPixel(2, 2), White);
    EXPECT_EQ(G.GetPixel(3, 3), 0u);
    EXPECT_EQ(G.GetPixelColor(5, 3), RGB(7, 7, 7));
    EXPECT_TRUE(PGCanvasList.empty());
    // Pixels written directly show on the canvas drawn next.
    G.SetPixel(0, 0, White);
    EXPECT_EQ(C->Pixels(0, 0), clWhite);
    C->SetPixels(4, 0, clWhite);
    EXPECT_EQ(G.GetPixel(4, 0), White);
  }
  FreeAllPGCanvases();
}
