// The setup window's definition: the wizard pages over the background
// picture, the bottom panel, the uninstall panel and the stored files.
#include "setup/SetupMain.h"
#include "setup/StoredFiles.h"

namespace {

const TColor Orange = TColor(0x0080FF);

// Creates one caption of a wizard page: a bold navy raised relief label owned by Form, placed on
// Parent at Left, Top. Auto-size makes its width follow Caption. It starts hidden because
// ShowNamePage and ShowPathPage show the labels together with their edits.
TReliefLabel* PageLabel(TForm1* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left,
                        int Top) {
  auto* L = new TReliefLabel(Form);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetLeft(Left);
  L->SetTop(Top);
  L->SetAutoSize(true);
  L->SetTransparent(true);
  L->SetTextStyle(tsRaised);
  L->SetCaption(Caption);
  L->Font()->SetStyle(TFontStyles{fsBold});
  L->Font()->SetColor(clNavy);
  L->SetVisible(false);
  return L;
}

// Creates a bare 17 by 17 check box with an empty caption. Its text is a separate PageLabel placed
// 22 pixels to its right, so the text can carry the relief style. It stays hidden until
// ShowPathPage.
TCheckBox* ShortCutBox(TForm1* Form, TWinControl* Parent, const char* Name, int Left, int Top) {
  auto* B = new TCheckBox(Form);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetBounds(Left, Top, 17, 17);
  B->SetCaption("");
  B->SetVisible(false);
  return B;
}

// Creates a panel that serves as a button on the uninstall panel: fixed top 228, 100 by 30, white
// bold text on fuchsia, hand cursor. The caller assigns OnClick. Mouse moves go to btnMouseMove,
// which handles the hover look.
TPanel* UninstallButton(TForm1* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left) {
  auto* P = new TPanel(Form);
  P->SetName(Name);
  P->SetParent(Parent);
  P->SetBounds(Left, 228, 100, 30);
  P->SetCaption(Caption);
  P->SetColor(clFuchsia);
  P->SetBevelWidth(2);
  P->Font()->SetColor(clWhite);
  P->Font()->SetStyle(TFontStyles{fsBold});
  P->SetCursor(crHandPoint);
  P->OnMouseMove = [Form](TObject* S, TShiftState Shift, int X, int Y) { Form->btnMouseMove(S, Shift, X, Y); };
  return P;
}

}  // namespace

// Builds every control of the setup window in code and wires its events. Each control is owned by
// the form, so the form frees it. All wizard controls except the welcome texts start hidden;
// ShowNamePage and ShowPathPage turn them on and off in groups. The window starts 410 by 297 with
// no border icons, so leaving it goes through Cancel, Esc or a close request that FormCloseQuery
// can refuse.
void TForm1::CreateWindowDefinition() {
  SetName("Form1");
  SetCaption("Setup");
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetPosition(poScreenCenter);
  SetClientWidth(410);
  SetClientHeight(297);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);

  // The bottom strip with Cancel and Setup is hidden on the welcome and name pages.
  // btnProceedClick shows it and raises the client height from 297 to 344, so the strip's 41
  // pixels do not take room from the pages above.
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  Panel1->SetCaption("");
  Panel1->SetVisible(false);

  btnCancel = new TButton(this);
  btnCancel->SetName("btnCancel");
  btnCancel->SetParent(Panel1);
  btnCancel->SetBounds(240, 8, 75, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->OnClick = [this](TObject* S) { btnCancelClick(S); };

  btnSetup = new TButton(this);
  btnSetup->SetName("btnSetup");
  btnSetup->SetParent(Panel1);
  btnSetup->SetBounds(324, 8, 75, 25);
  btnSetup->SetCaption("Setup");
  // Default button, so Enter on the path page starts the installation through btnSetupClick.
  btnSetup->SetDefault(true);
  btnSetup->OnClick = [this](TObject* S) { btnSetupClick(S); };

  Panel3 = new TPanel(this);
  Panel3->SetName("Panel3");
  Panel3->SetParent(this);
  Panel3->SetAlign(alClient);
  Panel3->SetBevelOuter(bvNone);
  Panel3->SetCaption("");

  // The background picture is stretched over the whole client panel, and every page is drawn over
  // it with transparent labels.
  GIFImage1 = new TGIFImage(this);
  GIFImage1->SetName("GIFImage1");
  GIFImage1->SetParent(Panel3);
  GIFImage1->SetAlign(alClient);
  GIFImage1->SetStretch(true);
  GIFImage1->SetAnimate(false);
  {
    // The raw bytes are first read into the component and then decoded from its own Data stream.
    // The braces end the temporary stream right after loading.
    TReadOnlyMemoryStream Data(GIFImage1Data, std::int64_t(GIFImage1DataSize));
    GIFImage1->ReadData(&Data);
    GIFImage1->LoadFromStream(GIFImage1->Data());
  }

  RotateLabel1 = new TRotateLabel(this);
  RotateLabel1->SetName("RotateLabel1");
  RotateLabel1->SetParent(Panel3);
  RotateLabel1->SetTransparent(true);
  RotateLabel1->SetAutoSize(true);
  // A vertical caption along the right edge. Left 378 of the 410-pixel width leaves it clear of
  // the pages, which end at about 370.
  RotateLabel1->SetEscapement(90);
  RotateLabel1->SetTextStyle(tsNone);
  RotateLabel1->Font()->SetColor(Orange);
  RotateLabel1->Font()->SetSize(16);
  RotateLabel1->Font()->SetStyle(TFontStyles{fsBold});
  RotateLabel1->SetCaption("Pixmira Image Viewer");
  RotateLabel1->SetLeft(378);
  RotateLabel1->SetTop(12);

  lbWelcome = new TReliefLabel(this);
  lbWelcome->SetName("lbWelcome");
  lbWelcome->SetParent(Panel3);
  // A fixed 350 by 170 box with centred, wrapped text and no caption here. Its text is filled in
  // later, so a long welcome wraps instead of widening the label.
  lbWelcome->SetAutoSize(false);
  lbWelcome->SetBounds(16, 36, 350, 170);
  lbWelcome->SetAlignment(taCenter);
  lbWelcome->SetWordWrap(true);
  lbWelcome->SetTransparent(true);
  lbWelcome->SetTextStyle(tsRecessed);
  lbWelcome->Font()->SetColor(Orange);
  lbWelcome->Font()->SetSize(20);
  lbWelcome->Font()->SetStyle(TFontStyles{fsBold});

  // Spans the full width, from 0 to 410, so its centred prompt sits in the middle.
  // ShowWelcomePrompt sets the caption. A click goes to lbPasswordClick, which turns off key
  // preview and opens the name page.
  lbPassword = new TLabel(this);
  lbPassword->SetName("lbPassword");
  lbPassword->SetParent(Panel3);
  lbPassword->SetAutoSize(false);
  lbPassword->SetBounds(0, 236, 410, 16);
  lbPassword->SetAlignment(taCenter);
  lbPassword->SetTransparent(true);
  lbPassword->SetCursor(crHandPoint);
  lbPassword->Font()->SetColor(clNavy);
  lbPassword->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
  lbPassword->OnClick = [this](TObject* S) { lbPasswordClick(S); };

  // The name page.
  lbName = PageLabel(this, Panel3, "lbName", "Name:", 40, 84);
  edName = new TEdit(this);
  edName->SetName("edName");
  edName->SetParent(Panel3);
  edName->SetBounds(140, 80, 220, 21);
  edName->SetVisible(false);
  lbCorp = PageLabel(this, Panel3, "lbCorp", "Organization:", 40, 124);
  edCorp = new TEdit(this);
  edCorp->SetName("edCorp");
  edCorp->SetParent(Panel3);
  edCorp->SetBounds(140, 120, 220, 21);
  edCorp->SetVisible(false);
  // Next refuses to leave the name page while edName is empty.
  btnProceed = new TButton(this);
  btnProceed->SetName("btnProceed");
  btnProceed->SetParent(Panel3);
  btnProceed->SetBounds(285, 170, 75, 25);
  btnProceed->SetCaption("Next");
  btnProceed->SetVisible(false);
  btnProceed->OnClick = [this](TObject* S) { btnProceedClick(S); };

  // The path page.
  lbPath = PageLabel(this, Panel3, "lbPath", "Installation Path:", 16, 10);
  edPath = new TEdit(this);
  edPath->SetName("edPath");
  edPath->SetParent(Panel3);
  edPath->SetBounds(16, 28, 326, 21);
  edPath->SetVisible(false);
  btnDir = new TButton(this);
  btnDir->SetName("btnDir");
  btnDir->SetParent(Panel3);
  btnDir->SetBounds(346, 28, 24, 21);
  btnDir->SetCaption("...");
  btnDir->SetVisible(false);
  btnDir->OnClick = [this](TObject* S) { btnDirClick(S); };
  lbFolder = PageLabel(this, Panel3, "lbFolder", "Program Folder:", 16, 58);
  edFolder = new TEdit(this);
  edFolder->SetName("edFolder");
  edFolder->SetParent(Panel3);
  edFolder->SetBounds(16, 76, 170, 21);
  edFolder->SetVisible(false);
  FolderList = new TListBox(this);
  FolderList->SetName("FolderList");
  FolderList->SetParent(Panel3);
  // Sorted, so sub-folder names appear alphabetically whatever order they are added in. With
  // TabStop off, Tab moves between the edits and check boxes without entering the list.
  FolderList->SetBounds(16, 100, 170, 190);
  FolderList->SetSorted(true);
  FolderList->SetTabStop(false);
  FolderList->SetVisible(false);
  lbShortCuts = PageLabel(this, Panel3, "lbShortCuts", "Short Cuts:", 200, 58);
  Shape1 = new TShape(this);
  Shape1->SetName("Shape1");
  Shape1->SetParent(Panel3);
  Shape1->SetBounds(200, 76, 170, 134);
  Shape1->Brush()->SetStyle(bsClear);
  Shape1->Pen()->SetColor(clNavy);
  Shape1->SetVisible(false);
  cbAllUsers = ShortCutBox(this, Panel3, "cbAllUsers", 210, 84);
  // Of the five shortcut boxes, only "all users" starts checked; the other four start unchecked.
  cbAllUsers->SetChecked(true);
  lbAllUsers = PageLabel(this, Panel3, "lbAllUsers", "Install for all users", 232, 85);
  StartBox = ShortCutBox(this, Panel3, "StartBox", 210, 108);
  lbStartBox = PageLabel(this, Panel3, "lbStartBox", "Windows Start Up", 232, 109);
  DeskTopBox = ShortCutBox(this, Panel3, "DeskTopBox", 210, 132);
  lbDeskTopBox = PageLabel(this, Panel3, "lbDeskTopBox", "Place On Desktop", 232, 133);
  QuickLaunchBox = ShortCutBox(this, Panel3, "QuickLaunchBox", 210, 156);
  lbQuickLaunchBox = PageLabel(this, Panel3, "lbQuickLaunchBox", "Quick Launch Bar", 232, 157);
  SendToBox = ShortCutBox(this, Panel3, "SendToBox", 210, 180);
  lbSendToBox = PageLabel(this, Panel3, "lbSendToBox", "Start Menu", 232, 181);

  // Made by PageLabel for its style, then auto-size is turned off. The fixed 350-pixel box keeps
  // changing status texts from resizing the label.
  lbStatus = PageLabel(this, Panel3, "lbStatus", "", 16, 120);
  lbStatus->SetAutoSize(false);
  lbStatus->SetBounds(16, 120, 350, 20);
  ProgressBar2 = new TProgressBar(this);
  ProgressBar2->SetName("ProgressBar2");
  ProgressBar2->SetParent(Panel3);
  ProgressBar2->SetBounds(16, 150, 350, 16);
  // One step per file: the maximum is the number of files.
  ProgressBar2->SetStep(1);
  ProgressBar2->SetVisible(false);

  // Never shown. It only collects lines from AddLog, 100 by 40 at the panel's origin.
  Log = new TMemo(this);
  Log->SetName("Log");
  Log->SetParent(Panel3);
  Log->SetBounds(0, 0, 100, 40);
  Log->SetVisible(false);

  // The uninstall panel.
  plUninst = new TPanel(this);
  plUninst->SetName("plUninst");
  plUninst->SetParent(Panel3);
  // Fills the client panel above every wizard control. While shown in uninstall mode, it hides the
  // whole wizard behind its own background.
  plUninst->SetAlign(alClient);
  plUninst->SetBevelOuter(bvNone);
  plUninst->SetCaption("");
  plUninst->SetVisible(false);
  Image3 = new TImage(this);
  Image3->SetName("Image3");
  Image3->SetParent(plUninst);
  Image3->SetAlign(alClient);
  Image3->SetStretch(true);
  Image2 = new TImage(this);
  Image2->SetName("Image2");
  Image2->SetParent(plUninst);
  Image2->SetBounds(16, 16, 48, 48);
  Image2->SetTransparent(true);
  RotateLabel2 = new TRotateLabel(this);
  RotateLabel2->SetName("RotateLabel2");
  RotateLabel2->SetParent(plUninst);
  RotateLabel2->SetTransparent(true);
  RotateLabel2->SetAutoSize(true);
  RotateLabel2->SetEscapement(90);
  RotateLabel2->SetTextStyle(tsNone);
  RotateLabel2->Font()->SetColor(clLime);
  RotateLabel2->Font()->SetSize(16);
  RotateLabel2->Font()->SetStyle(TFontStyles{fsBold});
  RotateLabel2->SetCaption("Pixmira Image Viewer");
  RotateLabel2->SetLeft(378);
  RotateLabel2->SetTop(12);
  uninst1 = new TLabel(this);
  uninst1->SetName("uninst1");
  uninst1->SetParent(plUninst);
  uninst1->SetAutoSize(false);
  uninst1->SetBounds(16, 70, 350, 30);
  uninst1->SetAlignment(taCenter);
  uninst1->SetTransparent(true);
  uninst1->SetCaption("Uninstall");
  uninst1->Font()->SetColor(clFuchsia);
  uninst1->Font()->SetSize(18);
  uninst1->Font()->SetStyle(TFontStyles{fsBold});
  uninst2 = new TLabel(this);
  uninst2->SetName("uninst2");
  uninst2->SetParent(plUninst);
  uninst2->SetAutoSize(false);
  uninst2->SetBounds(16, 104, 350, 30);
  uninst2->SetAlignment(taCenter);
  uninst2->SetTransparent(true);
  uninst2->Font()->SetColor(clFuchsia);
  uninst2->Font()->SetSize(18);
  uninst2->Font()->SetStyle(TFontStyles{fsBold});
  ReliefLabel1 = new TReliefLabel(this);
  ReliefLabel1->SetName("ReliefLabel1");
  ReliefLabel1->SetParent(plUninst);
  ReliefLabel1->SetAutoSize(false);
  ReliefLabel1->SetBounds(40, 150, 300, 48);
  ReliefLabel1->SetAlignment(taCenter);
  ReliefLabel1->SetWordWrap(true);
  ReliefLabel1->SetTransparent(true);
  ReliefLabel1->SetTextStyle(tsNone);
  ReliefLabel1->SetCaption("Warning! This will remove this application from your system permanently.");
  ReliefLabel1->Font()->SetColor(clLime);
  ReliefLabel1->Font()->SetStyle(TFontStyles{fsBold});
  // Proceed at left 80 and Abort at left 210. Both are 100 wide on the same row, leaving a
  // 30-pixel gap between them.
  uninst3 = UninstallButton(this, plUninst, "uninst3", "Proceed", 80);
  uninst3->OnClick = [this](TObject* S) { uninst3Click(S); };
  uninst4 = UninstallButton(this, plUninst, "uninst4", "Abort", 210);
  uninst4->OnClick = [this](TObject* S) { uninst4Click(S); };

  // Non-visual components.
  FileSource1 = new TFileSource(this);
  FileSource1->SetName("FileSource1");
  // The stored UnZip program, kept compressed with an .exe extension. The installation extracts
  // the archive with it. imgzip3 holds a stored .bmp the same way.
  FileSource1->SetDisplayLabel("UnZip");
  FileSource1->SetExtension(".exe");
  FileSource1->SetCompress(true);
  imgzip3 = new TFileSource(this);
  imgzip3->SetName("imgzip3");
  imgzip3->SetExtension(".bmp");
  imgzip3->SetCompress(true);
  ShellLink1 = new TShellLink(this);
  ShellLink1->SetName("ShellLink1");
  ShellLink1->SetLangType(ltEnglish);

  // The handlers are assigned after every control exists; each lambda forwards to the member of
  // the same name. OnCloseQuery is what keeps the window open while files are copied.
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  OnKeyDown = [this](TObject* S, Word& Key, TShiftState Shift) { FormKeyDown(S, Key, Shift); };
  OnCloseQuery = [this](TObject* S, bool& CanClose) { FormCloseQuery(S, CanClose); };
}

// Fills the non-visual file sources and Image2 from the data linked into the program. It reads the
// UnZip program, the stored background bitmap and the small picture.
void TForm1::LoadStoredFiles() {
  TReadOnlyMemoryStream UnZip(FileSource1FileData, std::int64_t(FileSource1FileDataSize));
  FileSource1->ReadData(&UnZip);
  TReadOnlyMemoryStream Background(imgzip3FileData, std::int64_t(imgzip3FileDataSize));
  imgzip3->ReadData(&Background);
  // Image2's bitmap: a 32-bit count, then the BMP file.
  TReadOnlyMemoryStream Small(Image2Data, std::int64_t(Image2DataSize));
  // Skips the 4-byte count ahead of the file. Without this, LoadFromStream would read the count as
  // the start of the BMP header and refuse the data.
  Small.SetPosition(4);
  TBitmap Bitmap;
  Bitmap.LoadFromStream(&Small);
  Image2->Picture()->SetBitmap(&Bitmap);
}
