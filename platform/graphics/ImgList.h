// TImageList: a list of same-sized images with transparency, drawn by index.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Graphics.h"

class QImage;

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner = nullptr);
  ~TImageList() override;
  void Assign(TPersistent* Source) override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Changing the size clears the list.
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetSize(int AWidth, int AHeight);
  int Count() const;
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value) { FMasked = Value; }

  // Adds Image (a strip of Width()-wide images is split); Mask, when given,
  // is monochrome with 1 (white) where the image is transparent. Returns the
  // first new index, -1 for no image; an image smaller than the list raises
  // EInvalidOperation "Invalid image size".
  int Add(TBitmap* Image, TBitmap* Mask);
  // Pixels of MaskColor become transparent (clDefault: the bottom-left pixel's colour).
  int AddMasked(TBitmap* Image, TColor MaskColor);
  int AddIcon(TIcon* Icon);
  // Replacing a missing index raises EInvalidOperation "Unable to Replace Image".
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor);
  void Delete(int Index);
  void Clear();
  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
  // The image on BkColor (24 bits, the list's size).
  void GetBitmap(int Index, TBitmap* Image);
  void GetIcon(int Index, TIcon* Icon);
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value) { FBkColor = Value; }

  TNotifyEvent OnChange;

 protected:
  virtual void Change();

 private:
  std::vector<QImage> Split(const QImage& Strip);
  int FWidth = 16;
  int FHeight = 16;
  bool FMasked = true;
  TColor FBkColor = clNone;
  std::vector<QImage> FImages;  // ARGB32 each
};
