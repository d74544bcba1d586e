// The viewer's file list: each image file of the folder with its small
// desktop icon, its name and its size in kilobytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ImgList.h"
#include "platform/gui/FileCtrl.h"

// The icon of one item: an index into the box's image list.
class TIconIndex : public TObject {
 public:
  explicit TIconIndex(int AIndex) : Index(AIndex) {}
  int Index;
};

// A file size in whole kilobytes, rounded half to even, at least 1.
std::int64_t FileSizeInKB(std::int64_t Bytes);

class TIconFileBox : public TFileListBox {
 public:
  explicit TIconFileBox(TComponent* AOwner);
  ~TIconFileBox() override;

  // The file name of item Index: its text up to the last ";" ("" when the
  // text holds none). Names may hold ";" themselves; the size never does.
  std::string GetItemFileName(int Index) const;
  // The size text of item Index: after the last ";" (the whole text when
  // it holds none).
  std::string GetItemSizeText(int Index) const;
  // Empties the image list and forgets every extension's icon.
  void ClearIconCache();
  // The small desktop icon of Path into Icon; false when there is none.
  static bool GetSmallFileIcon(const std::string& Path, TIcon* Icon);
  // Draws every image of the list onto Canvas, 20 to a row, 20 pixels apart.
  void DrawIcons(TCanvas* Canvas);
  TImageList* Images() const { return FImages; }

 protected:
  void ReadFileNames() override;
  std::string GetFileName() override;
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override;

 private:
  // Adds Path's icon to the image list; the new index (-1 without an icon).
  int AddFileIcon(const std::string& Path);
  TImageList* FImages;
  std::vector<std::unique_ptr<TIconIndex>> FIconIndexes;
};
