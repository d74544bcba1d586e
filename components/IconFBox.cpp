#include "components/IconFBox.h"

#include <algorithm>

#include "platform/graphics/GraphicsServices.h"
#include "platform/gui/Forms.h"

namespace {

// One icon per extension for the whole program, fetched on first use. The
// ".ico" slot stays empty: an icon file's own picture is its icon.
struct TIconCacheSlot {
  const char* Ext;
  int Index;
};
TIconCacheSlot IconCache[11] = {{".ico", -1}, {".bmp", -1}, {".emf", -1}, {".gif", -1},
                                {".jpg", -1}, {".jpe", -1}, {".wmf", -1}, {".pcx", -1},
                                {".png", -1}, {".tif", -1}, {".jpeg", -1}};

// Item texts are "<name>;<size>KB".
size_t SizeSeparator(const std::string& Text) { return Text.rfind(';'); }

}  // namespace

std::int64_t FileSizeInKB(std::int64_t Bytes) {
  const std::int64_t KB = Round(static_cast<double>(Bytes) / 1024.0);
  return KB == 0 ? 1 : KB;
}

TIconFileBox::TIconFileBox(TComponent* AOwner) : TFileListBox(AOwner) {
  FImages = new TImageList(this);
  FImages->SetSize(16, 16);
  // The current folder is read when first needed: the window that holds the
  // box usually sets its own folder first, and a large folder would be read
  // for nothing.
  SetMaskPending("*.bmp;*.emf;*.gif;*.ico;*.jpg;*.jpeg;*.jpe;*.wmf;*.pcx;*.png;*.tif;");
}

TIconFileBox::~TIconFileBox() {
  Items()->Clear();
  delete FImages;
}

std::string TIconFileBox::GetItemFileName(int Index) const {
  const std::string Text = Items()->Strings(Index);
  const size_t Sep = SizeSeparator(Text);
  return Sep == std::string::npos ? std::string() : Text.substr(0, Sep);
}

std::string TIconFileBox::GetItemSizeText(int Index) const {
  const std::string Text = Items()->Strings(Index);
  const size_t Sep = SizeSeparator(Text);
  return Sep == std::string::npos ? Text : Text.substr(Sep + 1);
}

void TIconFileBox::ClearIconCache() {
  FImages->Clear();
  for (TIconCacheSlot& Slot : IconCache) Slot.Index = -1;
}

bool TIconFileBox::GetSmallFileIcon(const std::string& Path, TIcon* Icon) {
  // An icon file is its own icon; the desktop's icon theme only knows its
  // kind. One that cannot be read gets the theme's icon.
  if (LowerCase(ExtractFileExt(Path)) == ".ico") {
    try {
      Icon->LoadFromFile(Path);
      if (!Icon->Empty()) return true;
    } catch (const Exception&) {
    }
  }
  return ::GetSmallFileIcon(Path, Icon);
}

int TIconFileBox::AddFileIcon(const std::string& Path) {
  // Without an icon the empty one is added, and the image list's answer
  // (-1) is kept like any index: the next file of the kind asks again.
  TIcon Icon;
  GetSmallFileIcon(Path, &Icon);
  return FImages->AddIcon(&Icon);
}

void TIconFileBox::ReadFileNames() {
  // Lists the folder first: a folder that cannot be read leaves the old lines.
  const std::vector<TSearchRec> Found = FindFiles();
  // The folder on show becomes the current one, so that the file dialogs
  // open there; one that cannot be entered raises and leaves the old lines.
  ChDir(Directory());
  const std::string Folder = IncludeTrailingPathDelimiter(Directory());
  Items()->BeginUpdate();
  Items()->Clear();
  FIconIndexes.clear();
  if (FImages->Count() > 250) ClearIconCache();
  const TCursor SavedCursor = Screen->Cursor();
  try {
    for (const TSearchRec& F : Found) {
      const int Line = Items()->Add(F.Name + ";" + IntToStr(FileSizeInKB(F.Size)) + "KB");
      if (ShowGlyphs()) {
        const std::string Ext = LowerCase(ExtractFileExt(F.Name));
        TIconIndex* Icon = nullptr;
        if (Ext == ".ico") {
          Icon = new TIconIndex(AddFileIcon(Folder + F.Name));
        } else {
          for (TIconCacheSlot& Slot : IconCache) {
            if (Ext != Slot.Ext) continue;
            if (Slot.Index == -1) Slot.Index = AddFileIcon(Folder + F.Name);
            Icon = new TIconIndex(Slot.Index);
            break;
          }
        }
        if (Icon) {
          FIconIndexes.emplace_back(Icon);
          Items()->PutObject(Line, Icon);
        }
      }
      if (Line == 100) Screen->SetCursor(crHourGlass);
    }
  } catch (...) {
    Screen->SetCursor(SavedCursor);
    Items()->EndUpdate();
    throw;
  }
  Screen->SetCursor(SavedCursor);
  Items()->EndUpdate();
  Change();
}

std::string TIconFileBox::GetFileName() {
  const int I = ItemIndex();
  if (I < 0 || Items()->Count() == 0 || Items()->Strings(I).empty()) return "";
  return IncludeTrailingPathDelimiter(Directory()) + GetItemFileName(I);
}

void TIconFileBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas* C = Canvas();
  C->FillRect(Rect);
  int Offset = 2;
  if (ShowGlyphs()) {
    if (auto* Icon = dynamic_cast<TIconIndex*>(Items()->Objects(Index))) {
      if (Icon->Index >= 0) FImages->Draw(C, Rect.Left + 2, Rect.Top, Icon->Index);
      Offset = 22;
    }
  }
  const std::string Size = GetItemSizeText(Index);
  TRect SizeRect = Rect;
  SizeRect.Right = Rect.Left + 150;
  // A long name is cut before the size column, never written over it.
  TRect NameRect = Rect;
  NameRect.Left = Rect.Left + Offset;
  NameRect.Right = std::max(NameRect.Left, SizeRect.Right - C->TextWidth(Size) - 4);
  DrawText(C, GetItemFileName(Index), NameRect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  DrawText(C, Size, SizeRect, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
}

void TIconFileBox::DrawIcons(TCanvas* Canvas) {
  for (int I = 0; I < FImages->Count(); ++I)
    FImages->Draw(Canvas, (I % 20) * 20, (I / 20) * 20, I);
}
