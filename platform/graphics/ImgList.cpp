// TImageList.
#include "platform/graphics/ImgList.h"

#include <QPainter>

#include "platform/graphics/GraphicsQt.h"

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() = default;

int TImageList::Count() const { return int(FImages.size()); }

void TImageList::Assign(TPersistent* Source) {
  if (auto* L = dynamic_cast<TImageList*>(Source)) {
    FWidth = L->FWidth;
    FHeight = L->FHeight;
    FMasked = L->FMasked;
    FBkColor = L->FBkColor;
    // QImage copies share their pixels until one is written, so copying the whole list is cheap.
    FImages = L->FImages;
    // One Change for the whole assignment; any other kind of source goes to TComponent::Assign.
    Change();
    return;
  }
  TComponent::Assign(Source);
}

void TImageList::Change() {
  if (OnChange) OnChange(this);
}

void TImageList::SetWidth(int Value) { SetSize(Value, FHeight); }
void TImageList::SetHeight(int Value) { SetSize(FWidth, Value); }

void TImageList::SetSize(int AWidth, int AHeight) {
  // Sizes outside 1..32768 throw before any field changes.
  if (AWidth < 1 || AHeight < 1 || AWidth > 32768 || AHeight > 32768) throw EInvalidOperation("Invalid image size");
  // The same size keeps the images and fires nothing; a new size empties the list, because the
  // stored images have the old size.
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  Clear();
}

std::vector<QImage> TImageList::Split(const QImage& Strip) {
  // A strip smaller than one cell in either direction throws.
  if (Strip.width() < FWidth || Strip.height() < FHeight) throw EInvalidOperation("Invalid image size");
  std::vector<QImage> R;
  // Cells are cut left to right from the top band only: a 40x16 strip at width 16 gives cells at x
  // 0 and 16, and its last 8 columns are dropped.
  for (int X = 0; X + FWidth <= Strip.width(); X += FWidth) R.push_back(Strip.copy(X, 0, FWidth, FHeight));
  return R;
}

namespace {
// Image pixels with the mask's white pixels made transparent.
QImage WithMask(TBitmap* Image, TBitmap* Mask) {
  QImage Img = Image->Image().convertToFormat(QImage::Format_ARGB32);
  if (Mask && !Mask->Empty()) {
    const QImage& M = Mask->Image();
    // Only the overlap of image and mask is looked at; image pixels outside the mask keep their
    // own alpha.
    for (int Y = 0; Y < Img.height() && Y < M.height(); ++Y) {
      auto* L = reinterpret_cast<std::uint32_t*>(Img.scanLine(Y));
      // A mask pixel with a gray of 128 or more counts as white and clears the image pixel to
      // fully transparent zero.
      for (int X = 0; X < Img.width() && X < M.width(); ++X)
        if (qGray(M.pixel(X, Y)) >= 128) L[X] = 0;
    }
  }
  return Img;
}

QImage WithKey(TBitmap* Image, TColor Key) {
  QImage Img = Image->Image().convertToFormat(QImage::Format_ARGB32);
  // clDefault takes the bottom-left pixel as the key; clNone means no key, so the converted image
  // is returned as it is.
  if (Key == clDefault) Key = FromPixel(Img.pixel(0, Img.height() - 1));
  if (Key == clNone) return Img;
  std::uint32_t K = ToPixel(Key);
  for (int Y = 0; Y < Img.height(); ++Y) {
    auto* L = reinterpret_cast<std::uint32_t*>(Img.scanLine(Y));
    // The pixel's alpha is forced to full before comparing it with K, so the match goes by colour
    // alone.
    for (int X = 0; X < Img.width(); ++X)
      if ((L[X] | 0xFF000000u) == K) L[X] = 0;
  }
  return Img;
}
}  // namespace

int TImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image || Image->Empty()) return -1;
  // With Masked off the mask is ignored, but the image is still converted, so every stored image
  // is ARGB32.
  std::vector<QImage> Parts = Split(WithMask(Image, FMasked ? Mask : nullptr));
  // The first new index is the count before inserting: a list of 3 that gains a 2-cell strip
  // returns 3.
  int First = Count();
  FImages.insert(FImages.end(), Parts.begin(), Parts.end());
  Change();
  return First;
}

int TImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image || Image->Empty()) return -1;
  // With Masked off, MaskColor is ignored.
  std::vector<QImage> Parts = Split(FMasked ? WithKey(Image, MaskColor) : WithMask(Image, nullptr));
  int First = Count();
  FImages.insert(FImages.end(), Parts.begin(), Parts.end());
  Change();
  return First;
}

int TImageList::AddIcon(TIcon* Icon) {
  if (!Icon || Icon->Empty()) return -1;
  // An icon is scaled to the list size instead of split, so it always adds exactly one image.
  QImage Img = Icon->Image().convertToFormat(QImage::Format_ARGB32);
  if (Img.width() != FWidth || Img.height() != FHeight)
    Img = Img.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FImages.push_back(Img);
  Change();
  return Count() - 1;
}

void TImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  if (Index < 0 || Index >= Count() || !Image || Image->Empty()) throw EInvalidOperation("Unable to Replace Image");
  // Only the first cell of a strip is kept; Split still throws for an image smaller than the list.
  FImages[std::size_t(Index)] = Split(WithMask(Image, FMasked ? Mask : nullptr)).front();
  Change();
}

void TImageList::ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor) {
  if (Index < 0 || Index >= Count() || !NewImage || NewImage->Empty())
    throw EInvalidOperation("Unable to Replace Image");
  // Unlike Replace, the colour key is applied whether or not the list is Masked.
  FImages[std::size_t(Index)] = Split(WithKey(NewImage, MaskColor)).front();
  Change();
}

void TImageList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EInvalidOperation("List index out of bounds (" + std::to_string(Index) + ")");
  FImages.erase(FImages.begin() + Index);
  Change();
}

void TImageList::Clear() {
  // Change fires only when there was something to clear, so a SetSize on an empty list notifies no
  // one.
  bool Had = !FImages.empty();
  FImages.clear();
  if (Had) Change();
}

void TImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  if (!Canvas || Index < 0 || Index >= Count()) return;
  // The graying below works on this copy and leaves the stored image unchanged.
  QImage Img = FImages[std::size_t(Index)];
  if (!Enabled) {
    // Disabled images are drawn as a gray shape.
    for (int Py = 0; Py < Img.height(); ++Py) {
      auto* L = reinterpret_cast<std::uint32_t*>(Img.scanLine(Py));
      // Pixels at least half opaque become clBtnHighlight when light (gray 192 or more), else
      // clBtnShadow; fainter pixels stay as they are.
      for (int Px = 0; Px < Img.width(); ++Px)
        if (qAlpha(L[Px]) >= 128) L[Px] = ToPixel(qGray(L[Px]) >= 192 ? clBtnHighlight : clBtnShadow);
    }
  }
  // Changed is called even when no painter is had and nothing is drawn.
  Canvas->Changing();
  QPainter* P = Canvas->AcquirePainter();
  if (P) {
    P->drawImage(X, Y, Img);
    Canvas->ReleasePainter(P);
  }
  Canvas->Changed();
}

void TImageList::GetBitmap(int Index, TBitmap* Image) {
  if (!Image || Index < 0 || Index >= Count()) return;
  // RGB32 has no alpha: the image is blended onto a background of BkColor, or black for clNone.
  QImage Out(FWidth, FHeight, QImage::Format_RGB32);
  Out.fill(ToPixel(FBkColor == clNone ? clBlack : FBkColor));
  QPainter P(&Out);
  P.drawImage(0, 0, FImages[std::size_t(Index)]);
  P.end();
  FromQImage(Image, Out);
}

void TImageList::GetIcon(int Index, TIcon* Icon) {
  if (!Icon || Index < 0 || Index >= Count()) return;
  // The icon gets the stored image with its transparency as is.
  Icon->SetImage(FImages[std::size_t(Index)]);
}
