#include "viewer/Main.h"

#include <algorithm>

#include "outside/Sky32v3c.h"

#include "platform/core/Registry.h"
#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"
#include "platform/graphics/GraphicsServices.h"
#include "viewer/About.h"
#include "viewer/BitmapTools.h"
#include "viewer/FileOps.h"
#include "viewer/JPEGForm.h"
#include "viewer/FormTips.h"

TForm1* Form1 = nullptr;

std::function<std::string()> CommandLineFile = [] {
  return ParamCount() >= 1 ? ParamStr(1) : std::string();
};

namespace {

// The folder of the program, with a trailing separator.
std::string ProgramFolder() { return IncludeTrailingPathDelimiter(Services().ProgramFolder()); }

// The user's application-data folder, as the shell folders registry key
// names it; "" when the value is missing.
std::string AppDataFolder() {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  std::string Folder;
  if (Reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
    Folder = Reg.ReadString("AppData");
  return Folder;
}

// Detaches a file list's change event while it lives; it is put back also
// when the work done meanwhile throws.
class TQuietList {
 public:
  explicit TQuietList(TFileListBox* Box) : FBox(Box), FChange(std::move(Box->OnChange)) { Box->OnChange = nullptr; }
  ~TQuietList() { FBox->OnChange = std::move(FChange); }
  TQuietList(const TQuietList&) = delete;
  TQuietList& operator=(const TQuietList&) = delete;

 private:
  TFileListBox* FBox;
  TNotifyEvent FChange;
};

}  // namespace

std::string ProgramDataFile(const std::string& Name) {
  const std::string Beside = ProgramFolder() + Name;
  if (FileExists(Beside)) return Beside;
  return IncludeTrailingPathDelimiter(Services().InstalledDataFolder()) + Name;
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }

TForm1::~TForm1() = default;

// ---------------------------------------------------------------------------
// Creation, showing and closing

void TForm1::FormCreate(TObject*) {
  FFirstShow = true;
  FTips = std::make_unique<TStringList>();
  try {
    FTips->LoadFromFile(ProgramDataFile("tips.txt"));
  } catch (const Exception&) {
    // Without tips the tour panel simply shows none.
    FTips->Clear();
  }
  ShowTip(1);

  FHDir = 40;
  FWDir = 160;
  FThumbnailView = false;

  InitDll(this);

  plLoading->SetParent(this);

  const int Depth = DisplayDepth();
  FDisplayDepth = Word(Depth > 8 ? 24 : Depth);
  FJPEGQuality = 100;
  FJPEGSmoothness = 0;
  FJPEGBits = FDisplayDepth;
  FTIFFWord1 = 1;
  FTIFFWord2 = 0;

  TH->SetParent(ScrollBox);
  DriveBox->SetAlign(alTop);
  FilterBox->SetAlign(alBottom);
  Zoom->SetAlign(alRight);

  SetSlideShow(false);
  const std::string Arg = CommandLineFile();
  // A file named on the command line opens its own folder: the folder of
  // last time is not opened (and listed) for nothing first.
  ReadSettings(Arg.empty());
  if (!Arg.empty()) {
    const std::string Path = CommandLinePath(Arg, GetCurrentDir());
    const std::string Folder = UsableFolder(ExtractFileDir(Path));
    FilterBox->SetItemIndex(FilterIndexForType(GetImageTypeIndex(Path)));
    const std::string Name = ExtractFileName(Path);
    // The picture first: a folder of thousands of files must not keep it
    // off the screen. The folder is listed once the window has been
    // painted, and the file then selected in the list.
    const bool PictureFirst = FileBox1->ReadPending() && GetImageTypeIndex(Path) != 0 && FileExists(Path) &&
                              Folder == ExcludeTrailingPathDelimiter(ExtractFileDir(Path));
    // The filter before the folder, so that the folder is listed once, with
    // it. The list is not read yet: the change is told when it is.
    if (FileBox1->Mask() != FilterBox->Mask()) {
      TQuietList Quiet(FileBox1);
      FileBox1->SetMask(FilterBox->Mask());
    }
    if (PictureFirst) ShowPictureBeforeListing(Path);
    FStartListing = [this, Folder, Name, PictureFirst] { ListStartFolder(Folder, Name, PictureFirst); };
    CallAfterFirstPaint([this] { FinishStartListing(); });
  } else {
    FilterBox->SetItemIndex(FilterBox->Items()->Count() - 1);
    FilterBoxChange(this);
  }

  ColorDialog1->CustomColors()->Add("ColorA=" + IntToHex(std::uint32_t(clBtnFace), 6));
  ColorDialog1->CustomColors()->Add("ColorB=" + IntToHex(std::uint32_t(clBtnShadow), 6));

  SetToolbarPosition(1);
  DirBox->Font()->SetHeight(-13);
}

void TForm1::FinishStartListing() {
  if (!FStartListing) return;
  const std::function<void()> Listing = std::move(FStartListing);
  FStartListing = nullptr;
  Listing();
}

void TForm1::ShowPictureBeforeListing(const std::string& Path) {
  // As the file's selection would show it, with nothing asked of the list
  // (which would read it): the buttons and the commands that act on the
  // list's selection wait for the listing.
  for (TToolbarButton* B : {btnFirst, btnPrev, btnNext, btnLast}) B->SetEnabled(false);
  const int Type = GetImageTypeIndex(Path);
  Panel8->SetCaption(Path);
  EnableCommands(false, Type);
  if (Type != 2 && !Zoom->Visible()) Zoom->SetLeft(Panel9->Width());
  Zoom->SetVisible(Type != 2);
  ShowImageInfo(Path, Type);
  ShowPicture(Path, Type);
}

void TForm1::ListStartFolder(const std::string& Folder, const std::string& Name, bool PictureShown) {
  const std::string Status = Panel9->Caption();
  DriveBox->SetDrive(Folder);
  DirBox->SetDirectory(Folder);
  if (!PictureShown) {
    SelectFileNamed(Name);
    return;
  }
  // The picture on show is this file's: selected, it is not loaded again,
  // and the status line keeps what its loading said (a broken file's error).
  const int Count = FileBox1->Items()->Count();
  for (int I = 0; I < Count; ++I)
    if (FileBox1->GetItemFileName(I) == Name) {
      FileBox1->SetItemIndex(I);
      std::string Shown;
      ShowSelectionInfo(Shown, Status);
      return;
    }
  SelectFileNamed(Name);
}

void TForm1::SelectFileNamed(const std::string& Name) {
  // The exact name first: two files may differ only in case.
  int Found = -1;
  const int Count = FileBox1->Items()->Count();
  for (int I = 0; I < Count && Found < 0; ++I)
    if (FileBox1->GetItemFileName(I) == Name) Found = I;
  for (int I = 0; I < Count && Found < 0; ++I)
    if (AnsiSameText(FileBox1->GetItemFileName(I), Name)) Found = I;
  if (Found < 0) return;
  FileBox1->SetItemIndex(Found);
  FileBox1Change(this);
}

void TForm1::FormShow(TObject*) {
  if (!FFirstShow || !FShowTips) return;
  // Once only, even when the tips cannot be shown.
  FFirstShow = false;
  FShowTips = ShowTipsDialog(FTipIndex, FShowTips, ProgramDataFile("tips.txt"));
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  // A sheet still loading must not go on drawing into a closing window.
  TH->StopLoading();
  try {
    WriteSettings();
  } catch (const std::exception& E) {
    // A settings file that cannot be written must not keep the window open.
    MessageDlg("The settings could not be saved to " + SettingsFile() + ":\n" + E.what(),
               mtWarning, mbOKOnly);
  }
  CanClose = true;
}

void TForm1::Exit1Click(TObject*) { Close(); }

void TForm1::btnExitClick(TObject*) { Close(); }

void TForm1::btnAboutClick(TObject*) {
  AboutForm->OKPanel->SetVisible(true);
  AboutForm->ShowModal();
}

// ---------------------------------------------------------------------------
// Layout: panels and splitters

void TForm1::FormResize(TObject*) {
  // A narrow window shows less of the folder panel; the width the user set
  // stays, for a wider window and the next start.
  Panel1->SetWidth(ClampDirPanelWidth(FWDir, ClientWidth()));
  Panel4->SetHeight(DirTreeHeightFor(FHDir));
  if (FThumbnailView) {
    ScrollBox->HorzScrollBar()->SetPosition(0);
    ScrollBox->VertScrollBar()->SetPosition(0);
    TH->Rearrange();
    FileBox1Change(this);
  }
}

void TForm1::Panel2MouseMove(TObject*, TShiftState, int X, int) {
  // A pointer resting on the splitter moves nothing; a drag sets the width
  // it shows.
  if (X == 0) return;
  SetDirPanelWidth(ClampDirPanelWidth(Panel1->Width() + X, ClientWidth()));
}

void TForm1::Panel5MouseMove(TObject*, TShiftState, int, int Y) {
  // As for the width: a resting pointer moves nothing, a drag sets the
  // height it shows, no higher than leaves the file list and the filter box
  // their room.
  if (Y == 0 || Height() <= 0) return;
  const int H = int(Round(double(Y + Panel4->Height()) / Height() * 100));
  SetDirTreeHeight(std::max(std::min(H, DirTreeHeightFor(100) * 100 / Height()), 1));
}

void TForm1::SetDirPanelWidth(int W) {
  // Kept as asked (the settings may hold a width for a larger window than
  // this one is yet); the panel shows what the window leaves room for.
  FWDir = std::max(W, MinDirPanel);
  Panel1->SetWidth(ClampDirPanelWidth(FWDir, ClientWidth()));
}

void TForm1::SetDirTreeHeight(int H) {
  // Kept as asked, as the width is; the panel shows what the window leaves
  // room for.
  H = ClampDirTreeHeight(H);
  if (H == FHDir) return;
  FHDir = H;
  Panel4->SetHeight(DirTreeHeightFor(H));
}

int TForm1::DirTreeHeightFor(int Percent) {
  const int Room = Panel5->Height() + FilterBox->Height() + MinFileListHeight;
  return std::max(0, std::min(Height() * Percent / 100, Panel1->ClientHeight() - Room));
}

// ---------------------------------------------------------------------------
// Menus and keys

void TForm1::ShowMainClick(TObject*) {
  ShowMain->SetChecked(!ShowMain->Checked());
  ShowMain2->SetChecked(ShowMain->Checked());
  SetMenu(ShowMain->Checked() ? MainMenu1 : nullptr);
}

void TForm1::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Escape is the way out of full screen a user tries first.
  if (Key == VK_ESCAPE && Shift == 0 && FullScreen1->Checked()) {
    Key = 0;
    FullScreen1Click(this);
    return;
  }
  if (Key == VK_RETURN && FThumbnailView && TH->Selected() >= 0) {
    Key = 0;
    THDblClick(this);
    return;
  }
  if (!FThumbnailView || !FullScreen1->Checked()) return;
  const int Was = TH->Selected();
  TH->SetSelected(ThumbnailKeySelection(Key, Was, TH->FileList()->Count()));
  // A cell chosen by key is chosen as by a click: the file list, the
  // commands and the status follow the sheet.
  if (TH->Selected() != Was && TH->Selected() >= 0 && TH->Selected() < FileBox1->Items()->Count())
    THSelected(this);
  ScrollToSelectedThumbnail();
}

void TForm1::ScrollToSelectedThumbnail() {
  if (!FThumbnailView || TH->Selected() < 0) return;
  const TRect R = TH->GetCellRect(TH->Selected());
  TControlScrollBar* V = ScrollBox->VertScrollBar();
  V->SetPosition(ScrollPositionFor(V->Position(), ScrollBox->ClientHeight(), R.Top, R.Bottom));
  TControlScrollBar* H = ScrollBox->HorzScrollBar();
  H->SetPosition(ScrollPositionFor(H->Position(), ScrollBox->ClientWidth(), R.Left, R.Right));
}

// ---------------------------------------------------------------------------
// The tool bar

void TForm1::SetToolbarPosition(Byte Code) {
  if (Code == FToolbarPosition || Code > 4) return;
  FToolbarPosition = Code;
  TBarDock* const Docks[] = {nullptr, DockTop, DockBottom, DockLeft, DockRight};
  // Docked before it shows, so that a hidden floating bar never flashes up.
  if (Code == 0) CmdToolbar->SetVisible(false);
  if (Code != 0) CmdToolbar->SetDockedTo(Docks[Code]);
  if (Code != 0) CmdToolbar->SetVisible(true);
  Top1->SetChecked(Code == 1);
  Top2->SetChecked(Code == 1);
  Bottom1->SetChecked(Code == 2);
  Bottom2->SetChecked(Code == 2);
  Left1->SetChecked(Code == 3);
  Left2->SetChecked(Code == 3);
  Right1->SetChecked(Code == 4);
  Right2->SetChecked(Code == 4);
  None1->SetChecked(Code == 0);
  None2->SetChecked(Code == 0);
}

void TForm1::CmdToolbarDockChanged(TObject*) {
  CmdToolbar->SetDockPos(0);
  TBarDock* D = CmdToolbar->DockedTo();
  Byte Code = D == DockTop ? 1 : D == DockBottom ? 2 : D == DockLeft ? 3 : D == DockRight ? 4 : 0;
  SetToolbarPosition(Code);
}

void TForm1::Top1Click(TObject*) { SetToolbarPosition(1); }
void TForm1::Bottom1Click(TObject*) { SetToolbarPosition(2); }
void TForm1::Left1Click(TObject*) { SetToolbarPosition(3); }
void TForm1::Right1Click(TObject*) { SetToolbarPosition(4); }
void TForm1::None1Click(TObject*) { SetToolbarPosition(0); }

// ---------------------------------------------------------------------------
// Browsing

void TForm1::DriveBoxChange(TObject*) { DirBox->SetDrive(DriveBox->Drive()); }

void TForm1::DirBoxChange(TObject*) {
  FileBox1->SetItemIndex(-1);
  FileBox1->SetDirectory(DirBox->Directory());
  if (FThumbnailView) LoadThumbnailList();
}

void TForm1::FilterBoxChange(TObject*) {
  FinishStartListing();
  FileBox1->SetMask(FilterBox->Mask());
  DirBoxChange(this);
}

void TForm1::UpdateNavigationButtons() {
  const int Count = FileBox1->Items()->Count();
  const int Sel = FileBox1->ItemIndex();
  btnFirst->SetEnabled(Count > 0 && Sel > 0);
  btnPrev->SetEnabled(btnFirst->Enabled());
  btnNext->SetEnabled(Count > 0 && Sel < Count - 1);
  btnLast->SetEnabled(btnNext->Enabled());
}

void TForm1::FileBox1Change(TObject*) {
  std::string Name;
  const int Type = ShowSelectionInfo(Name);
  // An unknown type leaves whatever picture was on show.
  if (Type == 0) return;
  if (FThumbnailView) {
    TH->SetSelected(FileBox1->ItemIndex());
    ScrollToSelectedThumbnail();
    return;
  }
  ShowPicture(Name, Type);
}

int TForm1::ShowSelectionInfo(std::string& Name, const std::optional<std::string>& Status) {
  const int Sel = FileBox1->ItemIndex();
  UpdateNavigationButtons();
  Name.clear();
  int Type = 0;
  if (Sel < 0) {
    Panel8->SetCaption(DirBox->Directory());
    if (FSlideShow) FSlideCounter = 0;
  } else {
    Name = FileBox1->FileName();
    Panel8->SetCaption(Name);
    Type = GetImageTypeIndex(Name);
  }
  UpdateCommands(Type);
  const bool ShowZoom = Type != 2 && !FThumbnailView;
  // Right-aligned controls keep their order by position: a zoom edit shown
  // again starts past the size label so that it returns to the right edge.
  if (ShowZoom && !Zoom->Visible()) Zoom->SetLeft(Panel9->Width());
  Zoom->SetVisible(ShowZoom);
  if (Status)
    Panel9->SetCaption(*Status);
  else
    ShowImageInfo(Name, Type);
  return Type;
}

void TForm1::ShowPicture(const std::string& Name, int Type) {
  // The size shown is the new picture's, or none when it cannot be read.
  lbZoom->SetCaption("");
  ShowFrameButtons(false);
  Image->Hide();
  GIF->Hide();
  JPEG->Hide();
  btnAnim->Hide();
  switch (Type) {
    case 5: LoadGIF(Name); break;
    case 6:
    case 7:
    case 8: LoadJPEG(Name); break;
    case 9: LoadPCX(Name); break;
    case 10: LoadPNG(Name); break;
    case 11: LoadTIFF(Name); break;
    default: LoadPicture(Name); break;
  }
}

// ---------------------------------------------------------------------------
// Saving, clipboard, scanning and file operations (the work is done by
// SaveAs and FileOps; these handlers gather what the window holds)

void TForm1::Bitmap1Click(TObject*) { SavePictureAs(sfBitmap); }
void TForm1::GIF1Click(TObject*) { SavePictureAs(sfGIF); }
void TForm1::JPEG1Click(TObject*) { SavePictureAs(sfJPEG); }
void TForm1::PCX1Click(TObject*) { SavePictureAs(sfPCX); }
void TForm1::PNG1Click(TObject*) { SavePictureAs(sfPNG); }
void TForm1::TIFF1Click(TObject*) { SavePictureAs(sfTIFF); }

TSaveNameFacts TForm1::SaveNameFacts() {
  TSaveNameFacts F;
  if (FileBox1->ItemIndex() >= 0) F.SelectedFile = FileBox1->FileName();
  F.SheetFile = TH->GetSelectedFileName();
  F.GIFFile = FGIFFileName.empty() ? GIF->FileName() : FGIFFileName;
  F.GIFFrame = GIF->CurrentFrame();
  // After a quality preview the control holds the preview file: the name
  // comes from the file it shows.
  F.JPEGFile = IsPreviewFile(JPEG->FileName()) ? F.SelectedFile : JPEG->FileName();
  return F;
}

TSaveSettings TForm1::SaveSettings() const {
  TSaveSettings S;
  S.Depth = FDisplayDepth;
  S.JPEGQuality = FJPEGQuality;
  S.JPEGSmoothness = FJPEGSmoothness;
  S.JPEGBits = FJPEGBits;
  S.TIFFWord1 = FTIFFWord1;
  S.TIFFWord2 = FTIFFWord2;
  S.Zoom = Zoom->Value();
  const bool Dither = Dithering1->Checked(), Weighting = RGBWeighting1->Checked();
  S.Reduce = [Dither, Weighting](TBitmap* B) { ::ReduceBitmapColors(B, Dither, Weighting); };
  return S;
}

std::unique_ptr<TBitmap> TForm1::SaveSourceBitmap(TSaveSource Source) {
  switch (Source) {
    case ssImage:
      // An icon or metafile is drawn onto a bitmap; the picture stays as it is.
      return BitmapOfGraphic(Image->Picture()->Graphic());
    case ssGIFFrame: {
      TFrameInfo Info;
      GIF->GetFrameInfo(GIF->CurrentFrame(), Info);
      return std::unique_ptr<TBitmap>(Info.Bitmap);
    }
    case ssSheet:
      return std::unique_ptr<TBitmap>(TH->LoadSelectedPicture());
    case ssJPEG:
      return BitmapOfGraphic(JPEG->Picture()->Graphic());
    case ssNothing: break;
  }
  return nullptr;
}

void TForm1::SavePictureAs(TSaveFormat Format) {
  const bool ImageShown = Image->Visible() && Image->Picture()->Graphic() &&
                          !Image->Picture()->Graphic()->Empty();
  const TSaveSource Source =
      SaveSourceFor(Format, ShownPicture(FThumbnailView, ImageShown, GIF->Visible(), JPEG->Visible()));
  std::unique_ptr<TBitmap> Bitmap = SaveSourceBitmap(Source);
  if (!Bitmap) {
    // Bitmap and GIF have nothing to do without a picture; the others would
    // otherwise ask for a file and then write nothing.
    if (Format != sfBitmap && Format != sfGIF)
      MessageDlg("There is no picture to save in this format.", mtInformation, mbOKOnly);
    return;
  }
  const TSaveFormatInfo& Info = SaveFormatInfo(Format);
  std::string& Folder = FLastSaveFolder[int(Format)];
  SaveDialog1->SetInitialDir(Folder);
  SaveDialog1->SetDefaultExt(Info.DefaultExt);
  SaveDialog1->SetFilter(Info.Filter);
  SaveDialog1->SetFilterIndex(1);
  const std::string Proposed = ProposedSaveName(Format, Source, SaveNameFacts());
  if (!Proposed.empty()) SaveDialog1->SetFileName(Proposed);
  if (!SaveDialog1->Execute()) return;
  const std::string File = SaveDialog1->FileName();
  if (Info.KeepFolderFirst) Folder = ExcludeTrailingPathDelimiter(ExtractFileDir(File));

  TSaveSettings Settings = SaveSettings();
  if (Format == sfJPEG && JPEGForm) {
    JPEGForm->edQuality->SetValue(FJPEGQuality);
    JPEGForm->edSmooth->SetValue(FJPEGSmoothness);
    if (JPEGResolutionIndex(FJPEGBits) >= 0) JPEGForm->edRes->SetItemIndex(JPEGResolutionIndex(FJPEGBits));
    if (JPEGForm->ShowModal() == mrOk) {
      FJPEGQuality = Word(JPEGForm->edQuality->Value());
      FJPEGSmoothness = Word(JPEGForm->edSmooth->Value());
      FJPEGBits = Word(JPEGBitsOfIndex(JPEGForm->edRes->ItemIndex()));
    }
    Settings = SaveSettings();
  }

  Screen->SetCursor(crHourGlass);
  bool Saved = false;
  std::string Why;
  try {
    Saved = SaveBitmapAs(Format, File, Bitmap.get(), Settings, &Why);
  } catch (...) {
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
  if (!Saved) {
    MessageDlg(SaveFailedText(Why), mtError, mbOKOnly);
    return;
  }
  if (!Info.KeepFolderFirst) Folder = ExcludeTrailingPathDelimiter(ExtractFileDir(File));
  RelistKeepingSelection();
}

void TForm1::RelistKeepingSelection() {
  const int Sel = FileBox1->ItemIndex();
  const std::string Name = Sel >= 0 ? FileBox1->GetItemFileName(Sel) : "";
  if (FThumbnailView) {
    DirBoxChange(this);
    if (!Name.empty()) SelectFileNamed(Name);
    return;
  }
  // Re-read without the change event, which would clear the selection while
  // the picture stays; the selected file is found again by name, since a new
  // file may sort before it.
  {
    TQuietList Quiet(FileBox1);
    FileBox1->Update();
  }
  int Found = -1;
  for (int I = 0; I < FileBox1->Items()->Count() && Found < 0 && !Name.empty(); ++I)
    if (FileBox1->GetItemFileName(I) == Name) Found = I;
  FileBox1->SetItemIndex(Found);
  if (Found < 0) {
    FileBox1Change(this);
    return;
  }
  UpdateNavigationButtons();
}

void TForm1::CopytoClipboard1Click(TObject*) {
  if (Image->Visible() && Image->Picture()->Graphic()) {
    CopyGraphicToClipboard(Image->Picture()->Graphic(), Image->Width(), Image->Height());
  } else if (JPEG->Visible() && JPEG->Picture()->Graphic()) {
    CopyGraphicToClipboard(JPEG->Picture()->Graphic(), JPEG->Width(), JPEG->Height());
  } else if (GIF->Visible()) {
    TFrameInfo Info;
    GIF->GetFrameInfo(GIF->CurrentFrame(), Info);
    std::unique_ptr<TBitmap> Frame(Info.Bitmap);
    CopyGraphicToClipboard(Frame.get(), GIF->Width(), GIF->Height());
  } else if (FThumbnailView && TH->Selected() >= 0 && TH->SheetReady()) {
    // The selected cell's picture as the sheet shows it: its box less the
    // one-pixel frame drawn round it, stretched to the cell's size.
    const TRect Cell = TH->GetCellRect(TH->Selected());
    const int W = TH->TnWidth(), H = TH->TnHeight();
    const std::unique_ptr<TBitmap> Inside =
        TH->SheetPart(Rect(Cell.Left + 1, Cell.Top + 1, Cell.Left + W - 1, Cell.Top + H - 1));
    if (!Inside || Inside->Empty()) return;
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    B.Canvas()->CopyRect(Rect(0, 0, W, H), Inside->Canvas(), Rect(0, 0, Inside->Width(), Inside->Height()));
    Clipboard()->Assign(&B);
  }
}

void TForm1::SelectSource1Click(TObject*) {
  // No scanners here: the call reports failure and nothing follows.
  selectsource(this, 1);
}

void TForm1::AquireImage1Click(TObject*) {
  FileBox1->SetItemIndex(-1);
  FileBox1Change(this);
  TSkyBitmap Scanned = nullptr;
  HPALETTE Palette = 0;
  if (aquireimage(this, int16_t(FDisplayDepth), 0, 0, &Scanned, &Palette, 0, 1) == 1 && Scanned) {
    std::unique_ptr<TBitmap> Owned(Scanned);
    Image->Picture()->SetGraphic(Owned.get());
  } else {
    MessageDlg("File Format Error", mtError, mbOKOnly);
  }
}

void TForm1::FileListChanged(int Selection, const std::string& Name) {
  FileBox1->Update();
  if (FThumbnailView) LoadThumbnailList();
  FileBox1->SetItemIndex(Selection);
  if (!Name.empty()) {
    FileBox1->SetItemIndex(-1);
    SelectFileNamed(Name);
    if (FileBox1->ItemIndex() >= 0) return;  // SelectFileNamed showed it
  }
  FileBox1Change(this);
}

void TForm1::Delete1Click(TObject*) {
  FinishStartListing();
  const int Sel = FileBox1->ItemIndex();
  if (Sel < 0) return;
  const std::string File = FileBox1->FileName();
  const TFileOpResult R = DeletePictureFile(
      File, [&File] { return MessageDlg(DeleteForGoodQuestion(File), mtConfirmation, mbYesNo) == idYes; });
  if (R.Unchanged) return;
  if (!R.Done) {
    MessageDlg(R.Message, mtError, mbOKOnly);
    return;
  }
  FileListChanged(SelectionAfterRemoval(Sel));
}

void TForm1::Rename1Click(TObject*) {
  FinishStartListing();
  if (FileBox1->ItemIndex() < 0) return;
  const std::string Path = FileBox1->FileName();
  std::string Answer = ExtractFileName(Path);
  if (!InputQuery("Rename File", "Enter new name:", Answer)) return;
  const TFileOpResult R = RenamePictureFile(Path, Answer);
  if (R.Unchanged) return;
  if (!R.Done) {
    MessageDlg(R.Message, mtError, mbOKOnly);
    return;
  }
  FileListChanged(-1, Answer);
}

void TForm1::DirBoxDragOver(TObject*, TObject* Source, int X, int Y, TDragState, bool& Accept) {
  Accept = dynamic_cast<TFileListBox*>(Source) != nullptr;
  if (Accept) FDragOverItem = DirBox->GetItem(X, Y);
}

void TForm1::DirBoxDragDrop(TObject*, TObject* Source, int X, int Y) {
  // Where the file is dropped counts, not where the drag last passed: a drop
  // on empty space does nothing.
  FDragOverItem = DirBox->GetItem(X, Y);
  if (FDragOverItem < 0 || !dynamic_cast<TFileListBox*>(Source)) return;
  const int Sel = FileBox1->ItemIndex();
  if (Sel < 0) return;
  const std::string Folder = DirBox->Items(FDragOverItem)->FullPath();
  const TFileOpResult R = MovePictureFile(FileBox1->FileName(), Folder);
  if (R.Unchanged) return;
  if (!R.Done) {
    MessageDlg(R.Message, mtError, mbOKOnly);
    return;
  }
  FileListChanged(SelectionAfterRemoval(Sel));
}

void TForm1::DCTMethodClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  Item->SetChecked(true);
  JPEG->SetDCTMethod(Item == FastInteger1    ? TDCTMethod::FastInteg
                     : Item == FloatingPoint1 ? TDCTMethod::FloatingPoint
                                              : TDCTMethod::Integ);
}

void TForm1::JPEGDitherClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  Item->SetChecked(true);
  JPEG->SetDither(Item == FS1 ? TDither::FS : Item == NoDither1 ? TDither::None : TDither::Ordered);
}

void TForm1::FastProcessing1Click(TObject* Sender) {
  if (!dynamic_cast<TMenuItem*>(Sender)) return;
  FastProcessing1->SetChecked(!FastProcessing1->Checked());
  JPEG->SetFastProcessing(FastProcessing1->Checked());
}

void TForm1::Smooth1Click(TObject* Sender) {
  if (!dynamic_cast<TMenuItem*>(Sender)) return;
  Smooth1->SetChecked(!Smooth1->Checked());
  JPEG->SetNoSmooth(!Smooth1->Checked());
}

void TForm1::OnePass1Click(TObject* Sender) {
  if (!dynamic_cast<TMenuItem*>(Sender)) return;
  OnePass1->SetChecked(!OnePass1->Checked());
  JPEG->SetOnePass(OnePass1->Checked());
}

void TForm1::Progressive1Click(TObject* Sender) {
  if (!dynamic_cast<TMenuItem*>(Sender)) return;
  Progressive1->SetChecked(!Progressive1->Checked());
  JPEG->Progressive = Progressive1->Checked();
}

void TForm1::JPEGQualityClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  Item->SetChecked(true);
  PreviewJPEGQuality(Item == Quality25 ? 25 : Item == Quality50 ? 50 : Item == Quality75 ? 75 : 100);
}

void TForm1::PreviewJPEGQuality(int Quality) {
  if (FileBox1->ItemIndex() < 0) return;
  const std::string Selected = FileBox1->FileName();
  Screen->SetCursor(crHourGlass);
  try {
    JPEG->LoadFromFile(Selected);
    std::unique_ptr<TBitmap> Shown = BitmapOfGraphic(JPEG->Picture()->Graphic());
    const std::string Preview = PreviewFileName();
    // A failed write is said; the control keeps the picture it has rather
    // than showing a missing or stale preview.
    if (!Shown || writejpgfile(Preview.c_str(), int16_t(Quality), int16_t(FJPEGSmoothness), 24, Shown.get(),
                               0, 0, 0) != 1) {
      Screen->SetCursor(crDefault);
      MessageDlg("The quality preview could not be written.", mtError, mbOKOnly);
      return;
    }
    JPEG->LoadFromFile(Preview);
  } catch (...) {
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
}

void TForm1::FileBox1DblClick(TObject*) {
  if (FileBox1->ItemIndex() < 0) return;
  const std::string File = FileBox1->FileName();
  // The opener ends later: what it found is said in the status line then,
  // if the window is still there.
  const std::weak_ptr<bool> Alive = FAlive;
  const bool Started = Services().ShellOpen(File, "open", [this, Alive, File](TOpenOutcome Outcome) {
    if (Alive.expired() || Outcome == TOpenOutcome::Opened) return;
    Panel9->SetCaption(OpenFailureText(File, Outcome));
  });
  if (!Started) MessageDlg("Can not open\r\n" + File, mtError, mbOKOnly);
}

// ---------------------------------------------------------------------------
// Settings

std::string TForm1::SettingsFile() const {
  return SettingsFileName(AppDataFolder(), ExcludeTrailingPathDelimiter(ProgramFolder()));
}

std::string TForm1::UsableFolder(const std::string& Wanted) const {
  for (const std::string& Dir :
       {Wanted, ExcludeTrailingPathDelimiter(ProgramFolder()), Services().HomeFolder()})
    if (!Dir.empty() && DirectoryExists(Dir)) return ExcludeTrailingPathDelimiter(Dir);
  return "/";
}

void TForm1::ReadSettings(bool OpenLastFolder) {
  std::vector<std::string> Lines;
  const std::string File = SettingsFile();
  if (FileExists(File)) {
    try {
      TStringList L;
      L.LoadFromFile(File);
      for (int I = 0; I < L.Count(); ++I) Lines.push_back(L.Strings(I));
    } catch (const Exception&) {
      // An unreadable file gives the defaults, as a missing one does.
      Lines.clear();
    }
  }
  TViewerSettings D;
  D.Left = Left();
  D.Top = Top();
  D.Width = Width();
  D.Height = Height();
  D.WDir = FWDir;
  D.HDir = FHDir;
  D.LastPath = ExcludeTrailingPathDelimiter(ProgramFolder());
  D.FilterIndex = FilterBox->Items()->Count() - 1;
  const TViewerSettings S = ReadSettingsLines(Lines, D);

  SetWindowState(TWindowState(S.WindowState));
  if (S.WindowState == 0) {
    // The screen it was last on may be gone: the nearest one keeps its
    // title bar.
    const TRect Work = Screen->WorkAreaRectAt(TitleBarMiddle(S.Left, S.Top, S.Width));
    const TRect B = KeepTitleBarOnScreen(S.Left, S.Top, S.Width, S.Height, Work);
    SetBounds(B.Left, B.Top, B.Width(), B.Height());
  }
  SetToolbarPosition(Byte(S.Orient));
  SetDirPanelWidth(S.WDir);
  SetDirTreeHeight(S.HDir);
  if (S.MainMenu == 0) ShowMainClick(this);
  // A folder that is gone (or a drive no longer mounted) must not stop the
  // program: the program's folder, then the home folder stand in.
  if (OpenLastFolder) {
    const std::string Folder = UsableFolder(S.LastPath);
    DriveBox->SetDrive(Folder);
    DirBox->SetDirectory(Folder);
  }
  FilterBox->SetItemIndex(S.FilterIndex);
  FShowTips = S.ShowTips;
  FTipIndex = S.TipIndex;
}

void TForm1::WriteSettings() {
  TViewerSettings S;
  S.WindowState = int(WindowState());
  S.Left = Left();
  S.Top = Top();
  S.Width = Width();
  S.Height = Height();
  S.WDir = FWDir;
  S.HDir = FHDir;
  S.Orient = FToolbarPosition;
  S.MainMenu = ShowMain->Checked() ? 1 : 0;
  S.FilterIndex = FilterBox->ItemIndex();
  S.LastPath = DirBox->Directory();
  S.ShowTips = FShowTips;
  S.TipIndex = FTipIndex;
  TStringList L;
  for (const std::string& Line : WriteSettingsLines(S)) L.Add(Line);
  const std::string File = SettingsFile();
  if (!ForceDirectories(ExtractFileDir(File)))
    throw EFCreateError("Cannot create folder " + ExtractFileDir(File));
  L.SaveToFile(File);
}
