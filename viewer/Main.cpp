#include "viewer/Main.h"

#include <algorithm>

#include "outside/Sky32v3c.h"

#include "platform/core/Registry.h"
#include "platform/core/Services.h"
#include "platform/graphics/GraphicsServices.h"
#include "viewer/About.h"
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
  ReadSettings();

  const std::string Arg = CommandLineFile();
  std::string SelectName;
  if (!Arg.empty()) {
    const std::string Path = CommandLinePath(Arg, GetCurrentDir());
    const std::string Folder = UsableFolder(ExtractFileDir(Path));
    DriveBox->SetDrive(Folder);
    DirBox->SetDirectory(Folder);
    FilterBox->SetItemIndex(FilterIndexForType(GetImageTypeIndex(Path)));
    SelectName = ExtractFileName(Path);
  } else {
    FilterBox->SetItemIndex(FilterBox->Items()->Count() - 1);
  }
  FilterBoxChange(this);
  // The file named on the command line is selected once its folder is
  // listed with its filter, so that the list and the picture agree.
  if (!SelectName.empty()) SelectFileNamed(SelectName);

  ColorDialog1->CustomColors()->Add("ColorA=" + IntToHex(std::uint32_t(clBtnFace), 6));
  ColorDialog1->CustomColors()->Add("ColorB=" + IntToHex(std::uint32_t(clBtnShadow), 6));

  SetToolbarPosition(1);
  DirBox->Font()->SetHeight(-13);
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
  FWDir = ClampDirPanelWidth(FWDir, ClientWidth());
  Panel1->SetWidth(FWDir);
  Panel4->SetHeight(DirTreeHeightFor(FHDir));
  if (FThumbnailView) {
    ScrollBox->HorzScrollBar()->SetPosition(0);
    ScrollBox->VertScrollBar()->SetPosition(0);
    TH->Rearrange();
    FileBox1Change(this);
  }
}

void TForm1::Panel2MouseMove(TObject*, TShiftState, int X, int) {
  SetDirPanelWidth(Panel1->Width() + X);
}

void TForm1::Panel5MouseMove(TObject*, TShiftState, int, int Y) {
  if (Height() <= 0) return;
  SetDirTreeHeight(int(Round(double(Y + Panel4->Height()) / Height() * 100)));
}

void TForm1::SetDirPanelWidth(int W) {
  W = ClampDirPanelWidth(W, ClientWidth());
  if (W == FWDir) return;
  FWDir = W;
  Panel1->SetWidth(W);
}

void TForm1::SetDirTreeHeight(int H) {
  H = ClampDirTreeHeight(H);
  // No higher than leaves the file list and the filter box their room.
  if (Height() > 0) H = std::max(std::min(H, DirTreeHeightFor(100) * 100 / Height()), 1);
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
  TH->SetSelected(ThumbnailKeySelection(Key, TH->Selected(), TH->FileList()->Count()));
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
  TPanel* const Docks[] = {nullptr, DockTop, DockBottom, DockLeft, DockRight};
  CmdToolbar->SetVisible(Code != 0);
  for (int I = 1; I <= 4; ++I) {
    TPanel* Dock = Docks[I];
    const bool Horizontal = I <= 2;
    const bool Holds = I == Code;
    if (Holds) CmdToolbar->SetParent(Dock);
    const int Thickness = Holds ? 58 : 0;
    if (Horizontal)
      Dock->SetHeight(Thickness);
    else
      Dock->SetWidth(Thickness);
  }
  ArrangeToolbar(Code <= 2);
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

void TForm1::ArrangeToolbar(bool Horizontal) {
  // The buttons along the dock, with a gap between the groups.
  int Pos = 2;
  TSpeedButton* Previous = nullptr;
  for (TSpeedButton* B : {btnSaveAs, btnCopy, btnPrint, btnThumbNail, btnFirst, btnPrev, btnNext,
                          btnLast, btnTour, btnAbout, btnExit}) {
    if (Previous == btnPrint || Previous == btnThumbNail || Previous == btnLast) Pos += 8;
    if (Horizontal)
      B->SetBounds(Pos, 2, 52, 52);
    else
      B->SetBounds(2, Pos, 52, 52);
    Pos += 52;
    Previous = B;
  }
  if (Horizontal)
    CmdToolbar->SetBounds(0, 0, Pos + 2, 56);
  else
    CmdToolbar->SetBounds(0, 0, 56, Pos + 2);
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
  FileBox1->SetMask(FilterBox->Mask());
  DirBoxChange(this);
}

void TForm1::FileBox1Change(TObject*) {
  const int Count = FileBox1->Items()->Count();
  const int Sel = FileBox1->ItemIndex();
  btnFirst->SetEnabled(Count > 0 && Sel > 0);
  btnPrev->SetEnabled(btnFirst->Enabled());
  btnNext->SetEnabled(Count > 0 && Sel < Count - 1);
  btnLast->SetEnabled(btnNext->Enabled());
  std::string Name;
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
  Zoom->SetVisible(Type != 2 && !FThumbnailView);
  ShowImageInfo(Name, Type);
  // An unknown type leaves whatever picture was on show.
  if (Type == 0) return;
  if (FThumbnailView) {
    TH->SetSelected(Sel);
    ScrollToSelectedThumbnail();
    return;
  }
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

void TForm1::ReadSettings() {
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
  if (S.WindowState == 0) SetBounds(S.Left, S.Top, S.Width, S.Height);
  SetToolbarPosition(Byte(S.Orient));
  SetDirPanelWidth(S.WDir);
  SetDirTreeHeight(S.HDir);
  if (S.MainMenu == 0) ShowMainClick(this);
  // A folder that is gone (or a drive no longer mounted) must not stop the
  // program: the program's folder, then the home folder stand in.
  const std::string Folder = UsableFolder(S.LastPath);
  DriveBox->SetDrive(Folder);
  DirBox->SetDirectory(Folder);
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
