#include "viewer/Main.h"

#include "outside/Sky32v3c.h"

#include "platform/core/Registry.h"
#include "platform/core/Services.h"
#include "platform/graphics/GraphicsServices.h"
#include "viewer/About.h"

TForm1* Form1 = nullptr;

std::function<std::string()> CommandLineFile = [] {
  return ParamCount() >= 1 ? ParamStr(1) : std::string();
};

namespace {

// The folder of the program, with a trailing separator.
std::string ProgramFolder() { return IncludeTrailingPathDelimiter(Services().ProgramFolder()); }

// One of the program's own files (tips, tour slides): beside the program,
// else in the installed data folder.
std::string ProgramFile(const std::string& Name) {
  const std::string Beside = ProgramFolder() + Name;
  if (FileExists(Beside)) return Beside;
  return IncludeTrailingPathDelimiter(Services().InstalledDataFolder()) + Name;
}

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

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }

TForm1::~TForm1() = default;

// ---------------------------------------------------------------------------
// Creation, showing and closing

void TForm1::FormCreate(TObject*) {
  FFirstShow = true;
  FTips = std::make_unique<TStringList>();
  try {
    FTips->LoadFromFile(ProgramFile("tips.txt"));
  } catch (const Exception&) {
    // Without tips the tour panel simply shows none.
    FTips->Clear();
  }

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

  DriveBox->SetAlign(alTop);
  FilterBox->SetAlign(alBottom);
  Zoom->SetAlign(alRight);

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
  // The tips dialog joins here: shown once at the first showing when
  // ShowTips is on.
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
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
  Panel4->SetHeight(Height() * FHDir / 100);
  Panel1->SetWidth(FWDir);
  if (FThumbnailView) {
    ScrollBox->HorzScrollBar()->SetPosition(0);
    ScrollBox->VertScrollBar()->SetPosition(0);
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
  if (H == FHDir) return;
  FHDir = H;
  Panel4->SetHeight(H * Height() / 100);
}

// ---------------------------------------------------------------------------
// Menus and keys

void TForm1::ShowMainClick(TObject*) {
  ShowMain->SetChecked(!ShowMain->Checked());
  ShowMain2->SetChecked(ShowMain->Checked());
  SetMenu(ShowMain->Checked() ? MainMenu1 : nullptr);
}

void TForm1::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (!FThumbnailView || !FullScreen1->Checked()) return;
  // The thumbnail sheet's selection follows the keys once the sheet is here.
  ScrollToSelectedThumbnail();
}

void TForm1::ScrollToSelectedThumbnail() {
  // Brings the sheet's selected cell into view (ScrollPositionFor) once the
  // sheet is here.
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
  if (Sel < 0) {
    Panel8->SetCaption(DirBox->Directory());
    Panel9->SetCaption(IntToStr(Count) + " Images");
    if (FSlideShow) FSlideCounter = 0;
    return;
  }
  const std::string Name = FileBox1->FileName();
  Panel8->SetCaption(Name);
  const std::int64_t Size = FileSizeByName(Name);
  // The status line's size part; the picture's own facts join it with the
  // image display.
  Panel9->SetCaption(Size >= 0 ? IntToStr(Round(double(Size) / 1024 + 0.5)) + " K" : std::string());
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
