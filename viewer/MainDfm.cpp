// The main window's definition: its components in creation order, their
// properties and the handlers they are bound to.
#include "viewer/Main.h"
#include "viewer/ToolbarGlyphs.h"

namespace {

// The lowest row that Text, drawn in Font centred on lines Width wide,
// inks; -1 for none.
int LowestInkRow(TFont* Font, const std::string& Text, int Width, int Height) {
  // Draws Text in black on a white 24-bit bitmap of Width by Height, centred and word-broken the
  // way the label draws it. The scan below then reports the lowest row any glyph reached.
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(Width, Height);
  B.Fill(clWhite);
  // Assign takes the label's face and size; the colour is then forced to black, so a label drawn
  // in white or pale colours still leaves marks against the white fill.
  B.Canvas()->Font()->Assign(Font);
  B.Canvas()->Font()->SetColor(clBlack);
  // A clear brush keeps the text from painting its background rectangle, so only the glyphs
  // themselves turn pixels away from white.
  B.Canvas()->Brush()->SetStyle(bsClear);
  TRect R = Rect(0, 0, Width, Height);
  DrawText(B.Canvas(), Text, R, DT_CENTER | DT_WORDBREAK);
  // Rows are scanned from the bottom upward and the first non-white pixel returns at once, so a
  // tall blank margin costs a full row of reads per empty line until ink is met.
  for (int Y = Height - 1; Y >= 0; --Y)
    for (int X = 0; X < Width; ++X)
      if (B.Canvas()->Pixels(X, Y) != clWhite) return Y;
  // Nothing inked, as for an empty or all-blank Text, gives -1. FitFontToHeight then reads that as
  // fitting whenever the label has any height.
  return -1;
}

// Lowers Label's font from its design size until Sample, drawn as the label
// draws it (with the relief's copy a pixel lower), leaves no ink below the
// label's height: a substitute for the design's font may have taller lines.
void FitFontToHeight(TLabel* Label, const std::string& Sample) {
  // Room is the label's own height. The test bitmap is twice as tall, so ink that spills below the
  // label is still drawn and seen instead of being clipped away.
  const int Room = Label->Height();
  // Fonts here carry a negative Height, so the negated value is the design size in pixels. Each
  // pass tries one pixel smaller and stops at 7; a font already at 6 or less is left untouched. If
  // even 7 overflows, the label keeps size 7. Example: a design height of -9 tries 9, then 8, then
  // 7.
  for (int Size = -Label->Font()->Height(); Size > 6; --Size) {
    Label->Font()->SetHeight(-Size);
    // The +1 stands for the relief's copy drawn a pixel lower. A size fits when that copy's lowest
    // row is still inside, i.e. the lowest ink row is at most Room - 2. With Room 20, ink down to
    // row 18 fits, and row 19 shrinks the font again. Width is clamped to 1 so a zero-width label
    // still gets a bitmap.
    if (LowestInkRow(Label->Font(), Sample, std::max(Label->Width(), 1), 2 * Room) + 1 < Room) return;
  }
}

// Creates a component owned by the form, names it and parents it only when a parent is given. TH
// is made with no parent this way.
template <class T>
T* Make(TForm1* Owner, TWinControl* Parent, const char* Name) {
  T* C = new T(Owner);
  C->SetName(Name);
  if (Parent) C->SetParent(Parent);
  return C;
}

// Size is applied only to the side the alignment fixes: height for top and bottom, width for left
// and right. alClient panels ignore it. The caption is cleared so the panel's name does not show
// as text.
template <class TPanelClass = TPanel>
TPanelClass* MakePanel(TForm1* Owner, TWinControl* Parent, const char* Name, TAlign Align, int Size = 0) {
  TPanelClass* P = Make<TPanelClass>(Owner, Parent, Name);
  P->SetAlign(Align);
  P->SetCaption("");
  if (Align == alTop || Align == alBottom) P->SetHeight(Size);
  if (Align == alLeft || Align == alRight) P->SetWidth(Size);
  return P;
}

// Gives the button the drawn glyph of that name, when there is one.
template <class TButtonClass>
void SetNamedGlyph(TButtonClass* B, const char* GlyphName) {
  // An unknown glyph name leaves the button without a glyph rather than failing.
  const TToolbarGlyphData* G = FindToolbarGlyph(GlyphName);
  if (!G) return;
  TMemoryStream M;
  M.WriteBuffer(G->Data, std::int64_t(G->Size));
  // WriteBuffer leaves the stream positioned at its end, so it is rewound before the bitmap reads
  // from it; otherwise LoadFromStream would find no data.
  M.SetPosition(0);
  TBitmap Glyph;
  Glyph.LoadFromStream(&M);
  B->SetGlyph(&Glyph);
}

// A flat, caption-less square button, Size pixels each way, placed at Left and Top inside Parent.
TSpeedButton* MakeButton(TForm1* Owner, TWinControl* Parent, const char* Name, const char* GlyphName, int Left,
                         int Top, int Size) {
  TSpeedButton* B = Make<TSpeedButton>(Owner, Parent, Name);
  B->SetBounds(Left, Top, Size, Size);
  B->SetCaption("");
  B->SetFlat(true);
  SetNamedGlyph(B, GlyphName);
  return B;
}

// The dock's edge is set before it is parented.
TBarDock* MakeDock(TForm1* Owner, TWinControl* Parent, const char* Name, TDockPosition Position) {
  TBarDock* D = new TBarDock(Owner);
  D->SetName(Name);
  D->SetPosition(Position);
  D->SetParent(Parent);
  return D;
}

// A tool-bar button with its glyph on top of a word-wrapped caption.
TToolbarButton* MakeToolButton(TForm1* Owner, TDockToolbar* Bar, const char* Name, const char* Caption,
                               const char* GlyphName, int Size = 52) {
  // Size is both width and height. It defaults to 52 for the command bar, while the tour bar
  // passes 26 with empty captions. The glyph sits 2 pixels above the caption, and the button is
  // parented last, after its look is set.
  TToolbarButton* B = new TToolbarButton(Owner);
  B->SetName(Name);
  B->SetBounds(0, 0, Size, Size);
  B->SetCaption(Caption);
  B->SetLayout(blGlyphTop);
  B->SetSpacing(2);
  B->SetWordWrap(true);
  SetNamedGlyph(B, GlyphName);
  B->SetParent(Bar);
  return B;
}

// A separator between button groups on a tool bar; nothing keeps the returned pointer.
TToolbarSep* MakeSep(TForm1* Owner, TDockToolbar* Bar, const char* Name) {
  TToolbarSep* S = new TToolbarSep(Owner);
  S->SetName(Name);
  S->SetParent(Bar);
  return S;
}

// An empty Name skips SetName, so the unnamed separators that Line makes can repeat without
// clashing. A zero Short means no shortcut. Items are appended to Parent, so the order of these
// calls is the order in which the menu shows them.
TMenuItem* MakeItem(TForm1* Owner, TMenuItem* Parent, const char* Name, const char* Caption,
                    TShortCut Short = 0) {
  TMenuItem* I = new TMenuItem(Owner);
  if (*Name) I->SetName(Name);
  I->SetCaption(Caption);
  if (Short) I->SetShortCut(Short);
  Parent->Add(I);
  return I;
}

// A "-" caption makes the item a separator line.
TMenuItem* Line(TForm1* Owner, TMenuItem* Parent) { return MakeItem(Owner, Parent, "", "-"); }

// Key is the upper-case letter whose code is the virtual key, e.g. Ctrl('P') for Ctrl+P.
TShortCut Ctrl(char Key) { return ShortCut(Word(Key), ssCtrl); }

}  // namespace

// Builds every component, sets its properties and binds its handlers. Components referenced by
// later steps are created first: the docks before the tool bar, FilePopup before FileBox1 takes
// it, and each menu item before its radio group is set.
void TForm1::CreateWindowDefinition() {
  SetName("Form1");
  SetCaption("Pixmira");
  SetBounds(237, 102, 553, 411);
  // With key preview on, FormKeyDown, bound at the end, sees key presses before the focused
  // control does.
  SetKeyPreview(true);

  // The four tool-bar docks, and the tool bar with the window's commands.
  DockTop = MakeDock(this, this, "DockTop", dpTop);
  DockBottom = MakeDock(this, this, "DockBottom", dpBottom);
  DockLeft = MakeDock(this, this, "DockLeft", dpLeft);
  DockRight = MakeDock(this, this, "DockRight", dpRight);
  // All four docks get the same bound lines and fixed alignment.
  for (TBarDock* Dock : {DockTop, DockBottom, DockLeft, DockRight}) {
    Dock->SetBoundLines(blTop | blBottom | blLeft | blRight);
    Dock->SetFixAlign(true);
  }
  CmdToolbar = new TDockToolbar(this);
  CmdToolbar->SetName("CmdToolbar");
  CmdToolbar->SetCaption("Toolbar");
  // Captions of two words stay on two lines under their glyph.
  CmdToolbar->Font()->SetHeight(-9);
  // Starts at the top dock, first in its row; the Top items checked in both tool-bar menus further
  // down match this.
  CmdToolbar->SetDefaultDock(DockTop);
  CmdToolbar->SetDockPos(0);
  CmdToolbar->SetDockedTo(DockTop);
  btnSaveAs = MakeToolButton(this, CmdToolbar, "btnSaveAs", "Save As", "SaveAs");
  btnCopy = MakeToolButton(this, CmdToolbar, "btnCopy", "Copy To Clipboard", "Copy");
  btnPrint = MakeToolButton(this, CmdToolbar, "btnPrint", "Print", "Print");
  MakeSep(this, CmdToolbar, "ToolbarSep1");
  btnThumbNail = MakeToolButton(this, CmdToolbar, "btnThumbNail", "Thumb Nails", "ThumbNail");
  // Group 1 with AllowAllUp makes Thumb Nails a toggle that stays down until clicked again. The
  // tour button uses its own group, 2, so neither toggle releases the other. The navigation
  // handlers test btnTour->Down() to step slides instead of files.
  btnThumbNail->SetGroupIndex(1);
  btnThumbNail->SetAllowAllUp(true);
  MakeSep(this, CmdToolbar, "ToolbarSep2");
  btnFirst = MakeToolButton(this, CmdToolbar, "btnFirst", "First Image", "First");
  btnPrev = MakeToolButton(this, CmdToolbar, "btnPrev", "Previous Image", "Prev");
  btnNext = MakeToolButton(this, CmdToolbar, "btnNext", "Next Image", "Next");
  btnLast = MakeToolButton(this, CmdToolbar, "btnLast", "Last Image", "Last");
  MakeSep(this, CmdToolbar, "ToolbarSep3");
  btnTour = MakeToolButton(this, CmdToolbar, "btnTour", "Quick Tour", "Tour");
  btnTour->SetGroupIndex(2);
  btnTour->SetAllowAllUp(true);
  btnAbout = MakeToolButton(this, CmdToolbar, "btnAbout", "About", "About");
  btnExit = MakeToolButton(this, CmdToolbar, "btnExit", "Exit", "Exit");
  // Only three handlers are bound here. The copy, navigation, thumbnail and tour buttons are bound
  // further down, beside the menu items that share their handlers.
  btnAbout->OnClick = [this](TObject* S) { btnAboutClick(S); };
  btnPrint->OnClick = [this](TObject* S) { btnPrintClick(S); };
  btnExit->OnClick = [this](TObject* S) { btnExitClick(S); };
  CmdToolbar->OnDockChanged = [this](TObject* S) { CmdToolbarDockChanged(S); };

  // Browsing: drive, folders, files and filter.
  Panel1 = MakePanel(this, this, "Panel1", alLeft, 160);
  Panel1->SetBevelOuter(bvNone);
  // The outline panel takes 40% of the window's height as it stands now, in integer arithmetic:
  // 411 * 40 / 100 = 164 pixels.
  Panel4 = MakePanel(this, Panel1, "Panel4", alTop, Height() * 40 / 100);
  Panel4->SetBevelOuter(bvNone);
  DriveBox = Make<TDriveComboBox>(this, Panel4, "DriveBox");
  DriveBox->OnChange = [this](TObject* S) { DriveBoxChange(S); };
  DirBox = Make<TDirectoryOutline>(this, Panel4, "DirBox");
  DirBox->SetAlign(alClient);
  DirBox->Font()->SetHeight(-13);
  DirBox->OnChange = [this](TObject* S) { DirBoxChange(S); };
  DirBox->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
    DirBoxMouseDown(S, B, Sh, X, Y);
  };
  // A one-pixel strip whose vertical-split cursor and mouse-move handler let the user drag the
  // boundary between the folder outline and the file list.
  Panel5 = MakePanel(this, Panel1, "Panel5", alTop, 1);
  // Below the folder outline: an aligned control placed after its neighbour
  // keeps its place in the row.
  Panel5->SetTop(Panel4->Top() + Panel4->Height());
  Panel5->SetBevelOuter(bvNone);
  Panel5->SetCursor(crVSplit);
  Panel5->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
    Panel5MouseMove(S, Sh, X, Y);
  };
  // Takes whatever height is left under the splitter for the file list and filter box.
  Panel6 = MakePanel(this, Panel1, "Panel6", alClient);
  Panel6->SetBevelOuter(bvNone);
  FileBox1 = Make<TIconFileBox>(this, Panel6, "FileBox1");
  FileBox1->SetAlign(alClient);
  // Automatic drag lets a file be dragged from the list. The DirBox drag-over and drag-drop
  // handlers bound further down receive it.
  FileBox1->SetDragMode(dmAutomatic);
  FileBox1->SetShowGlyphs(true);
  FileBox1->SetItemHeight(16);
  FileBox1->OnChange = [this](TObject* S) { FileBox1Change(S); };
  FilterBox = Make<TFilterComboBox>(this, Panel6, "FilterBox");
  // Pairs of description and pattern separated by '|'. A choice goes to FilterBoxChange.
  FilterBox->SetFilter(
      "Bitmaps|*.bmp|Enhanced Meta Files|*.emf|GIF Files|*.gif|Icons|*.ico|JPEG|*.jpg;*.jpeg;*.jpe|"
      "Meta Files|*.wmf|PCX|*.pcx|PNG|*.png|TIFF|*.tif|All Images|*.bmp;*.emf;*.gif;*.ico;*.jpg;"
      "*.jpeg;*.jpe;*.wmf;*.pcx;*.png;*tif;");
  FilterBox->OnChange = [this](TObject* S) { FilterBoxChange(S); };

  // The horizontal splitter between the browsing column and the picture side. Its Left is set just
  // past Panel1 so that, like Panel5, it keeps its place to the right of its neighbour.
  Panel2 = MakePanel(this, this, "Panel2", alLeft, 1);
  Panel2->SetLeft(Panel1->Left() + Panel1->Width());
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetCursor(crHSplit);
  Panel2->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
    Panel2MouseMove(S, Sh, X, Y);
  };

  // The left dock belongs at the window's edge: its strip was placed while the
  // folder side was still being built, and aligned controls keep their order
  // by position, so put it back at the edge before the picture side comes.
  DockLeft->SetLeft(0);

  // The picture side.
  Panel3 = MakePanel(this, this, "Panel3", alClient);
  Panel3->SetBevelOuter(bvNone);
  // A 24-pixel bar at the top whose text sits left-justified inside a 10-pixel border.
  Panel8 = MakePanel(this, Panel3, "Panel8", alTop, 24);
  Panel8->SetAlignment(taLeftJustify);
  Panel8->SetBorderWidth(10);
  // Panel9's caption serves as the status line. The loaders, ShowImageInfo and the frame buttons
  // all write their messages into it.
  Panel9 = MakePanel<TStatusPanel>(this, Panel3, "Panel9", alBottom, 24);
  // The three frame buttons sit 22 pixels apart (20 wide with a 2-pixel gap) at x = 2, 24 and 46.
  // All start hidden, and ShowFrameButtons reveals them only for a GIF with more than one frame.
  btnAnim = MakeButton(this, Panel9, "btnAnim", "Anim", 2, 2, 20);
  btnAnim->SetGroupIndex(1);
  btnAnim->SetAllowAllUp(true);
  btnAnim->SetVisible(false);
  // Animation runs until the user stops it to step the frames.
  btnAnim->SetDown(true);
  btnAnim->OnClick = [this](TObject* S) { btnAnimClick(S); };
  btnPrevFrame = MakeButton(this, Panel9, "btnPrevFrame", "PrevFrame", 24, 2, 20);
  btnPrevFrame->SetVisible(false);
  btnPrevFrame->OnClick = [this](TObject* S) { btnPrevFrameClick(S); };
  btnNextFrame = MakeButton(this, Panel9, "btnNextFrame", "NextFrame", 46, 2, 20);
  btnNextFrame->SetVisible(false);
  btnNextFrame->OnClick = [this](TObject* S) { btnNextFrameClick(S); };
  // Right-aligned and hidden, with a range of 1 to 120 and a starting value of 5.
  SlideTime = Make<TSpinEdit>(this, Panel9, "SlideTime");
  SlideTime->SetAlign(alRight);
  SlideTime->SetWidth(48);
  SlideTime->SetMinValue(1);
  SlideTime->SetMaxValue(120);
  SlideTime->SetValue(5);
  SlideTime->SetHint("Slide Time Length");
  SlideTime->SetShowHint(true);
  SlideTime->SetVisible(false);
  SlideTime->OnChange = [this](TObject* S) { SlideTimeChange(S); };
  // The zoom in percent. At exactly 100 the loaders and ZoomChange switch the picture to autosize
  // at its natural size; any other value stretches it. ZoomChange ignores empty text and
  // out-of-range values typed into the box.
  Zoom = Make<TSpinEdit>(this, Panel9, "Zoom");
  Zoom->SetWidth(52);
  // At the right edge, right of its size label, once aligned.
  Zoom->SetLeft(Panel9->Width() - 52);
  Zoom->SetMinValue(1);
  Zoom->SetMaxValue(400);
  Zoom->SetIncrement(5);
  Zoom->SetValue(100);
  Zoom->SetHint("Zoom 1 - 400 %");
  Zoom->SetShowHint(true);
  Zoom->OnChange = [this](TObject* S) { ZoomChange(S); };
  // PlaceImage writes the zoomed width and height here as two lines. The label is 40 wide,
  // right-aligned, centred and not autosized, so it keeps its slot beside Zoom.
  lbZoom = Make<TReliefLabel>(this, Panel9, "lbZoom");
  lbZoom->SetAutoSize(false);
  lbZoom->SetAlign(alRight);
  lbZoom->SetWidth(40);
  lbZoom->SetAlignment(taCenter);
  lbZoom->SetCaption("");
  lbZoom->Font()->SetName("Arial");
  // The design size of 9 pixels is only a starting point, and FitFontToHeight below may lower it.
  lbZoom->Font()->SetHeight(-9);
  // Width and height on two lines, whole in the status bar (aligned, the
  // label has the bar's height inside its bevel).
  FitFontToHeight(lbZoom, "0\r\n0");

  // The scroll box holds the three picture controls and the loading panel. Each loader shows only
  // its own control, and ZoomChange and ScrollBoxResize act on whichever of Image, GIF and JPEG is
  // visible, checked in that order.
  ScrollBox = Make<TScrollBox>(this, Panel3, "ScrollBox");
  ScrollBox->SetAlign(alClient);
  GIF = Make<TGIFImage>(this, ScrollBox, "GIF");
  GIF->SetVisible(false);
  Image = Make<TImage>(this, ScrollBox, "Image");
  Image->SetVisible(false);
  // Full colour on a true-colour display; Ordered as the JPEG menu starts.
  JPEG = Make<TJPEGImage>(this, ScrollBox, "JPEG");
  JPEG->SetVisible(false);
  JPEG->SetNumOfColors(TNumOfColors::TrueColor);
  JPEG->SetDither(TDither::Ordered);
  // Each progress event advances ProgBar by 10 up to 100. OnLoaded hides the loading panel,
  // restores the cursor and restarts the slide counter during a slide show.
  JPEG->OnProgress = [this](TObject* S) { JPEGProgress(S); };
  JPEG->OnLoaded = [this](TObject* S) { JPEGLoaded(S); };
  GIF->OnChange = [this](TObject* S) { GIFChange(S); };
  ScrollBox->OnResize = [this](TObject* S) { ScrollBoxResize(S); };
  // The thumbnail control is created without a parent and hidden. Its OnLoad handler also receives
  // an integer alongside the sender.
  TH = Make<TThumbnail>(this, nullptr, "TH");
  TH->Font()->SetName("Arial");
  TH->Font()->SetHeight(-9);
  TH->SetVisible(false);
  TH->OnLoad = [this](TObject* S, int P) { THLoad(S, P); };
  TH->OnSelected = [this](TObject* S) { THSelected(S); };
  TH->OnDblClick = [this](TObject* S) { THDblClick(S); };

  // A 240 by 76 box, hidden until ShowLoadingPanel centres it on the window, shows it and brings
  // it to the front.
  plLoading = Make<TPanel>(this, ScrollBox, "plLoading");
  plLoading->SetBounds(60, 60, 240, 76);
  plLoading->SetCaption("");
  plLoading->SetVisible(false);
  // An 18-pixel title strip drawn in the active caption colours, so it looks like a small window's
  // title bar.
  plLoadingTitle = MakePanel(this, plLoading, "plLoadingTitle", alTop, 18);
  plLoadingTitle->SetCaption("   Loading...");
  plLoadingTitle->SetAlignment(taLeftJustify);
  plLoadingTitle->SetColor(clActiveCaption);
  plLoadingTitle->Font()->SetColor(clCaptionText);
  // A 16-pixel square button aligned to the right end of the title strip.
  SpeedButton1 = MakeButton(this, plLoadingTitle, "SpeedButton1", "CloseTour", 0, 0, 16);
  SpeedButton1->SetAlign(alRight);
  // The panel's close button stops a thumbnail load (HideLoadingPanel).
  SpeedButton1->OnClick = [this](TObject* S) { SpeedButton1Click(S); };
  // The range 0 to 100 matches JPEGProgress's steps of 10, ten of which fill the bar.
  ProgBar = Make<TProgressBar>(this, plLoading, "ProgBar");
  ProgBar->SetAlign(alBottom);
  ProgBar->SetHeight(16);
  ProgBar->SetMin(0);
  ProgBar->SetMax(100);
  plLoadingInfo = MakePanel(this, plLoading, "plLoadingInfo", alClient);
  plLoadingInfo->SetBevelOuter(bvNone);

  // The quick tour.
  plTour = MakePanel(this, this, "plTour", alRight, 190);
  plTour->SetVisible(false);
  // Every slide row uses image index 0 of this list as its small image.
  TourImageList = new TImageList(this);
  TourImageList->SetName("TourImageList");
  TourView = Make<TListView>(this, plTour, "TourView");
  TourView->SetAlign(alTop);
  TourView->SetHeight(200);
  TourView->SetViewStyle(vsReport);
  TourView->SetReadOnly(true);
  TourView->SetSmallImages(TourImageList);
  TourView->AddColumn("Slides", 140);
  TourView->OnChange = [this](TObject* S, TListItem* I, TItemChange C) { TourViewChange(S, I, C); };
  // Twelve slides in report view. The navigation handlers number them from 1, so btnLastClick
  // jumps to slide 12, the item count.
  for (const char* Slide :
       {"Screen Elements", "Popup Menu", "Slide Show", "Full Screen", "Thumbnail Viewing",
        "ThumbNail Options", "Hiding The Main Menu", "The Tool Bar", "Background Colour",
        "GIF Viewing", "Converting Formats", "Special Features"}) {
    TListItem* It = TourView->Items()->Add();
    It->SetCaption(Slide);
    It->SetImageIndex(0);
  }
  TipLabel = Make<TLabel>(this, plTour, "TipLabel");
  TipLabel->SetAlign(alTop);
  TipLabel->SetWordWrap(true);
  // Created with a top position but aligned to the bottom of the tour column, under the tip text.
  TourDock = MakeDock(this, plTour, "TourDock", dpTop);
  TourDock->SetAlign(alBottom);
  TourToolbar = new TDockToolbar(this);
  TourToolbar->SetName("TourToolbar");
  TourToolbar->SetCaption("Tour");
  TourToolbar->SetDefaultDock(TourDock);
  TourToolbar->SetDockedTo(TourDock);
  // Square 26-pixel buttons with glyphs only; their captions are empty.
  btnFirstTip = MakeToolButton(this, TourToolbar, "btnFirstTip", "", "FirstTip", 26);
  btnPrevTip = MakeToolButton(this, TourToolbar, "btnPrevTip", "", "PrevTip", 26);
  btnNextTip = MakeToolButton(this, TourToolbar, "btnNextTip", "", "NextTip", 26);
  btnLastTip = MakeToolButton(this, TourToolbar, "btnLastTip", "", "LastTip", 26);
  MakeSep(this, TourToolbar, "TourSep1");
  // Bound further down to the same handler as the Quick Tour button and menu items.
  btnCloseTour = MakeToolButton(this, TourToolbar, "btnCloseTour", "", "CloseTour", 26);
  // An '&' in a tip shows as written instead of underlining the next letter.
  TipLabel->SetShowAccelChar(false);
  btnFirstTip->OnClick = [this](TObject* S) { btnFirstTipClick(S); };
  btnPrevTip->OnClick = [this](TObject* S) { btnPrevTipClick(S); };
  btnNextTip->OnClick = [this](TObject* S) { btnNextTipClick(S); };
  btnLastTip->OnClick = [this](TObject* S) { btnLastTipClick(S); };
  TipMemo = Make<TMemo>(this, plTour, "TipMemo");
  TipMemo->SetAlign(alClient);
  TipMemo->SetReadOnly(true);

  // Non-visual components.
  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* S) { Timer1Timer(S); };
  ColorDialog1 = new TColorDialog(this);
  ColorDialog1->SetName("ColorDialog1");
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName("SaveDialog1");
  // Adds the overwrite prompt while keeping whatever options the dialog already had.
  SaveDialog1->SetOptions(SaveDialog1->Options() | ofOverwritePrompt);
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName("PrinterSetupDialog1");

  // The main menu.
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem* M = MainMenu1->Items();
  Files1 = MakeItem(this, M, "Files1", "&Files");
  SaveAsBitmap1 = MakeItem(this, Files1, "SaveAsBitmap1", "Save As &Bitmap");
  SaveAsGIF1 = MakeItem(this, Files1, "SaveAsGIF1", "Save As &GIF");
  SaveAsJPEG1 = MakeItem(this, Files1, "SaveAsJPEG1", "Save As &JPEG");
  SaveAsPCX1 = MakeItem(this, Files1, "SaveAsPCX1", "Save As &PCX");
  SaveAsPNG1 = MakeItem(this, Files1, "SaveAsPNG1", "Save As P&NG");
  SaveAsTIFF1 = MakeItem(this, Files1, "SaveAsTIFF1", "Save As &TIFF");
  Line(this, Files1);
  // Ctrl+P also belongs to the pop-up's Print item. Both items, and the tool-bar button, call
  // btnPrintClick.
  Print2 = MakeItem(this, Files1, "Print2", "P&rint", Ctrl('P'));
  PrinterSetup1 = MakeItem(this, Files1, "PrinterSetup1", "Printer Setup...");
  Line(this, Files1);
  Exit1 = MakeItem(this, Files1, "Exit1", "E&xit");
  Exit1->OnClick = [this](TObject* S) { Exit1Click(S); };
  Print2->OnClick = [this](TObject* S) { btnPrintClick(S); };
  PrinterSetup1->OnClick = [this](TObject* S) { PrinterSetup1Click(S); };

  Options1 = MakeItem(this, M, "Options1", "&Options");
  Background1 = MakeItem(this, Options1, "Background1", "&Background", Ctrl('B'));
  CopytoClipboard1 = MakeItem(this, Options1, "CopytoClipboard1", "Copy to Clipboard", Ctrl('C'));
  FullScreen1 = MakeItem(this, Options1, "FullScreen1", "&Full Screen", Ctrl('F'));
  ThumbNailView1 = MakeItem(this, Options1, "ThumbNailView1", "Thumbnail View", Ctrl('T'));
  ThumbnailOptions1 =
      MakeItem(this, Options1, "ThumbnailOptions1", "Thumbnail Options", Ctrl('O'));
  // Ctrl+F1, shared with ShowMain2. Both start checked and both call ShowMainClick.
  ShowMain = MakeItem(this, Options1, "ShowMain", "Show Main Menu", ShortCut(VK_F1, ssCtrl));
  ShowMain->SetChecked(true);
  ShowMain->OnClick = [this](TObject* S) { ShowMainClick(S); };
  SlideShow1 = MakeItem(this, Options1, "SlideShow1", "&Slide Show", Ctrl('S'));
  // Both reduction options start checked, and their handlers only toggle the check.
  // ReduceBitmapColors reads the two states when it reduces a bitmap.
  GIFColorReduction1 = MakeItem(this, Options1, "GIFColorReduction1", "GIF Color Reduction");
  Dithering1 = MakeItem(this, GIFColorReduction1, "Dithering1", "Dithering");
  Dithering1->SetChecked(true);
  RGBWeighting1 = MakeItem(this, GIFColorReduction1, "RGBWeighting1", "RGB Weighting");
  RGBWeighting1->SetChecked(true);

  ToolBar1 = MakeItem(this, M, "ToolBar1", "&Tool Bar");
  Left1 = MakeItem(this, ToolBar1, "Left1", "Left");
  Top1 = MakeItem(this, ToolBar1, "Top1", "Top");
  Right1 = MakeItem(this, ToolBar1, "Right1", "Right");
  Bottom1 = MakeItem(this, ToolBar1, "Bottom1", "Bottom");
  None1 = MakeItem(this, ToolBar1, "None1", "None");

  // The Scan menu is hidden, though its two items still get their handlers further down.
  Scan1 = MakeItem(this, M, "Scan1", "&Scan");
  Scan1->SetVisible(false);
  SelectSource1 = MakeItem(this, Scan1, "SelectSource1", "Select Source...");
  AquireImage1 = MakeItem(this, Scan1, "AquireImage1", "Acquire Image...");

  // Hidden until EnableCommands shows it for image type 6.
  JPEGMenu = MakeItem(this, M, "JPEGMenu", "JPEG");
  DCTMethod1 = MakeItem(this, JPEGMenu, "DCTMethod1", "DCT Method");
  FastInteger1 = MakeItem(this, DCTMethod1, "FastInteger1", "Fast Integer");
  FloatingPoint1 = MakeItem(this, DCTMethod1, "FloatingPoint1", "Floating Point");
  Integer1 = MakeItem(this, DCTMethod1, "Integer1", "Integer");
  JPEGDithering1 = MakeItem(this, JPEGMenu, "JPEGDithering1", "Dithering");
  FS1 = MakeItem(this, JPEGDithering1, "FS1", "FS");
  NoDither1 = MakeItem(this, JPEGDithering1, "NoDither1", "None");
  Ordered1 = MakeItem(this, JPEGDithering1, "Ordered1", "Ordered");
  FastProcessing1 = MakeItem(this, JPEGMenu, "FastProcessing1", "Fast Processing");
  Smooth1 = MakeItem(this, JPEGMenu, "Smooth1", "Smooth");
  Smooth1->SetChecked(true);
  OnePass1 = MakeItem(this, JPEGMenu, "OnePass1", "One Pass");
  Progressive1 = MakeItem(this, JPEGMenu, "Progressive1", "Progressive");
  Quality1 = MakeItem(this, JPEGMenu, "Quality1", "Quality");
  Quality25 = MakeItem(this, Quality1, "Quality25", "25");
  Quality50 = MakeItem(this, Quality1, "Quality50", "50");
  Quality75 = MakeItem(this, Quality1, "Quality75", "75");
  Quality100 = MakeItem(this, Quality1, "Quality100", "100");
  // The starting radio choices are the Integer DCT method, Ordered dithering (matching the JPEG
  // control set above) and quality 100.
  Integer1->SetChecked(true);
  Ordered1->SetChecked(true);
  Quality100->SetChecked(true);
  JPEGMenu->SetVisible(false);

  Help1 = MakeItem(this, M, "Help1", "&Help");
  // Plain F1, with no modifier; QuickTour2 in the pop-up has the same key.
  QuickTour1 = MakeItem(this, Help1, "QuickTour1", "Quick Tour", ShortCut(VK_F1, 0));
  Tips1 = MakeItem(this, Help1, "Tips1", "Tips");
  About1 = MakeItem(this, Help1, "About1", "About");
  About1->OnClick = [this](TObject* S) { btnAboutClick(S); };

  // The window's pop-up menu.
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  TMenuItem* P = PopupMenu1->Items();
  SlideShow2 = MakeItem(this, P, "SlideShow2", "Slide Show", Ctrl('S'));
  FullScreen2 = MakeItem(this, P, "FullScreen2", "Full Screen", Ctrl('F'));
  ThumbnailView2 = MakeItem(this, P, "ThumbnailView2", "Thumbnail View", Ctrl('T'));
  ThumbnailOptions2 = MakeItem(this, P, "ThumbnailOptions2", "Thumbnail Options", Ctrl('O'));
  Print1 = MakeItem(this, P, "Print1", "Print", Ctrl('P'));
  Print1->OnClick = [this](TObject* S) { btnPrintClick(S); };
  CopytoClipboard2 = MakeItem(this, P, "CopytoClipboard2", "Copy to Clipboard", Ctrl('C'));
  ShowMain2 = MakeItem(this, P, "ShowMain2", "Show Main Menu", ShortCut(VK_F1, ssCtrl));
  ShowMain2->SetChecked(true);
  ShowMain2->OnClick = [this](TObject* S) { ShowMainClick(S); };
  ToolBar2 = MakeItem(this, P, "ToolBar2", "&Tool Bar");
  Left2 = MakeItem(this, ToolBar2, "Left2", "Left");
  Top2 = MakeItem(this, ToolBar2, "Top2", "Top");
  Right2 = MakeItem(this, ToolBar2, "Right2", "Right");
  Bottom2 = MakeItem(this, ToolBar2, "Bottom2", "Bottom");
  None2 = MakeItem(this, ToolBar2, "None2", "None");
  Background2 = MakeItem(this, P, "Background2", "&Background", Ctrl('B'));
  SaveAs1 = MakeItem(this, P, "SaveAs1", "Save As");
  // Disabled at start; EnableCommands enables it, with every other save item, once a file is
  // selected.
  SaveAs1->SetEnabled(false);
  Bitmap1 = MakeItem(this, SaveAs1, "Bitmap1", "Bitmap");
  GIF1 = MakeItem(this, SaveAs1, "GIF1", "GIF");
  JPEG1 = MakeItem(this, SaveAs1, "JPEG1", "JPEG");
  PCX1 = MakeItem(this, SaveAs1, "PCX1", "PCX");
  PNG1 = MakeItem(this, SaveAs1, "PNG1", "PNG");
  TIFF1 = MakeItem(this, SaveAs1, "TIFF1", "TIFF");
  QuickTour2 = MakeItem(this, P, "QuickTour2", "Quick Tour", ShortCut(VK_F1, 0));
  Exit2 = MakeItem(this, P, "Exit2", "Exit");
  Exit2->OnClick = [this](TObject* S) { Exit1Click(S); };

  // Each list becomes its own radio group: the DCT methods 1, dithering 2, quality 3, the main
  // menu's tool-bar places 4 and the pop-up's 5. Checking one item clears the others in its group
  // only. Group is a Byte, which is ample for five groups.
  Byte Group = 1;
  for (auto Items : {std::vector<TMenuItem*>{FastInteger1, FloatingPoint1, Integer1},
                     std::vector<TMenuItem*>{FS1, NoDither1, Ordered1},
                     std::vector<TMenuItem*>{Quality25, Quality50, Quality75, Quality100},
                     std::vector<TMenuItem*>{Left1, Top1, Right1, Bottom1, None1},
                     std::vector<TMenuItem*>{Left2, Top2, Right2, Bottom2, None2}}) {
    for (TMenuItem* I : Items) {
      I->SetRadioItem(true);
      I->SetGroupIndex(Group);
    }
    ++Group;
  }
  // Top is checked in both menus because the tool bar starts in the top dock.
  Top1->SetChecked(true);
  Top2->SetChecked(true);
  // Each pair of main-menu and pop-up items shares one handler. A separate lambda is made for each
  // item.
  for (TMenuItem* I : {Top1, Top2}) I->OnClick = [this](TObject* S) { Top1Click(S); };
  for (TMenuItem* I : {Bottom1, Bottom2}) I->OnClick = [this](TObject* S) { Bottom1Click(S); };
  for (TMenuItem* I : {Left1, Left2}) I->OnClick = [this](TObject* S) { Left1Click(S); };
  for (TMenuItem* I : {Right1, Right2}) I->OnClick = [this](TObject* S) { Right1Click(S); };
  for (TMenuItem* I : {None1, None2}) I->OnClick = [this](TObject* S) { None1Click(S); };

  // The tool bar's Save As menu.
  SaveAsPopup = new TPopupMenu(this);
  SaveAsPopup->SetName("SaveAsPopup");
  TMenuItem* S = SaveAsPopup->Items();
  SaveAsBitmap2 = MakeItem(this, S, "SaveAsBitmap2", "Save As &Bitmap");
  SaveAsGIF2 = MakeItem(this, S, "SaveAsGIF2", "Save As &GIF");
  SaveAsJPEG2 = MakeItem(this, S, "SaveAsJPEG2", "Save As &JPEG");
  SaveAsPCX2 = MakeItem(this, S, "SaveAsPCX2", "Save As &PCX");
  SaveAsPNG2 = MakeItem(this, S, "SaveAsPNG2", "Save As P&NG");
  SaveAsTIFF2 = MakeItem(this, S, "SaveAsTIFF2", "Save As &TIFF");

  // The file list's menu.
  btnSaveAs->SetDropdownMenu(SaveAsPopup);

  FilePopup = new TPopupMenu(this);
  FilePopup->SetName("FilePopup");
  TMenuItem* F = FilePopup->Items();
  Edit1 = MakeItem(this, F, "Edit1", "&Edit", Ctrl('E'));
  Rename1 = MakeItem(this, F, "Rename1", "Re&name", Ctrl('N'));
  Delete1 = MakeItem(this, F, "Delete1", "&Delete", Ctrl('D'));
  // Edit, bound further down to FileBox1DblClick, does the same as double-clicking a file.
  FileBox1->SetPopupMenu(FilePopup);

  // Saving, the clipboard, scanning and the file list's operations.
  for (TMenuItem* I : {SaveAsBitmap1, Bitmap1, SaveAsBitmap2}) I->OnClick = [this](TObject* S) { Bitmap1Click(S); };
  for (TMenuItem* I : {SaveAsGIF1, GIF1, SaveAsGIF2}) I->OnClick = [this](TObject* S) { GIF1Click(S); };
  for (TMenuItem* I : {SaveAsJPEG1, JPEG1, SaveAsJPEG2}) I->OnClick = [this](TObject* S) { JPEG1Click(S); };
  for (TMenuItem* I : {SaveAsPCX1, PCX1, SaveAsPCX2}) I->OnClick = [this](TObject* S) { PCX1Click(S); };
  for (TMenuItem* I : {SaveAsPNG1, PNG1, SaveAsPNG2}) I->OnClick = [this](TObject* S) { PNG1Click(S); };
  for (TMenuItem* I : {SaveAsTIFF1, TIFF1, SaveAsTIFF2}) I->OnClick = [this](TObject* S) { TIFF1Click(S); };
  for (TMenuItem* I : {CopytoClipboard1, CopytoClipboard2})
    I->OnClick = [this](TObject* S) { CopytoClipboard1Click(S); };
  btnCopy->OnClick = [this](TObject* S) { CopytoClipboard1Click(S); };
  SelectSource1->OnClick = [this](TObject* S) { SelectSource1Click(S); };
  AquireImage1->OnClick = [this](TObject* S) { AquireImage1Click(S); };
  Delete1->OnClick = [this](TObject* S) { Delete1Click(S); };
  Rename1->OnClick = [this](TObject* S) { Rename1Click(S); };
  Edit1->OnClick = [this](TObject* S) { FileBox1DblClick(S); };
  FileBox1->OnDblClick = [this](TObject* S) { FileBox1DblClick(S); };
  // These receive the files dragged from FileBox1's automatic drag.
  DirBox->OnDragOver = [this](TObject* S, TObject* Src, int X, int Y, TDragState St, bool& Accept) {
    DirBoxDragOver(S, Src, X, Y, St, Accept);
  };
  DirBox->OnDragDrop = [this](TObject* S, TObject* Src, int X, int Y) { DirBoxDragDrop(S, Src, X, Y); };
  for (TMenuItem* I : {FastInteger1, FloatingPoint1, Integer1}) I->OnClick = [this](TObject* S) { DCTMethodClick(S); };
  for (TMenuItem* I : {FS1, NoDither1, Ordered1}) I->OnClick = [this](TObject* S) { JPEGDitherClick(S); };
  FastProcessing1->OnClick = [this](TObject* S) { FastProcessing1Click(S); };
  Smooth1->OnClick = [this](TObject* S) { Smooth1Click(S); };
  OnePass1->OnClick = [this](TObject* S) { OnePass1Click(S); };
  Progressive1->OnClick = [this](TObject* S) { Progressive1Click(S); };
  for (TMenuItem* I : {Quality25, Quality50, Quality75, Quality100})
    I->OnClick = [this](TObject* S) { JPEGQualityClick(S); };

  // Puts the main menu on the window and makes PopupMenu1 the window's right-click menu.
  SetMenu(MainMenu1);
  SetPopupMenu(PopupMenu1);
  btnFirst->OnClick = [this](TObject* S) { btnFirstClick(S); };
  btnPrev->OnClick = [this](TObject* S) { btnPrevClick(S); };
  btnNext->OnClick = [this](TObject* S) { btnNextClick(S); };
  btnLast->OnClick = [this](TObject* S) { btnLastClick(S); };
  for (TMenuItem* I : {Background1, Background2}) I->OnClick = [this](TObject* S) { Background1Click(S); };
  Dithering1->OnClick = [this](TObject* S) { Dithering1Click(S); };
  RGBWeighting1->OnClick = [this](TObject* S) { RGBWeighting1Click(S); };
  for (TMenuItem* I : {SlideShow1, SlideShow2}) I->OnClick = [this](TObject* S) { SlideShow1Click(S); };
  for (TMenuItem* I : {FullScreen1, FullScreen2})
    I->OnClick = [this](TObject* S) { FullScreen1Click(S); };
  for (TMenuItem* I : {ThumbNailView1, ThumbnailView2})
    I->OnClick = [this](TObject* S) { ThumbNailView1Click(S); };
  // The thumbnail toggle shares its handler with both Thumbnail View items.
  btnThumbNail->OnClick = [this](TObject* S) { ThumbNailView1Click(S); };
  for (TMenuItem* I : {ThumbnailOptions1, ThumbnailOptions2})
    I->OnClick = [this](TObject* S) { ThumbnailOptions1Click(S); };
  for (TMenuItem* I : {QuickTour1, QuickTour2}) I->OnClick = [this](TObject* S) { QuickTour1Click(S); };
  btnTour->OnClick = [this](TObject* S) { QuickTour1Click(S); };
  // Closing the tour calls the same handler that opens it.
  btnCloseTour->OnClick = [this](TObject* S) { QuickTour1Click(S); };
  Tips1->OnClick = [this](TObject* S) { Tips1Click(S); };

  // The keys a user tries first (the arrows, Space) step through the files.
  SetActiveControl(FileBox1);

  // The window's own events are bound last.
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnShow = [this](TObject* S) { FormShow(S); };
  OnCloseQuery = [this](TObject* S, bool& CanClose) { FormCloseQuery(S, CanClose); };
  // Because key preview was switched on at the start, FormKeyDown sees each key before the focused
  // control does.
  OnKeyDown = [this](TObject* S, Word& Key, TShiftState Shift) { FormKeyDown(S, Key, Shift); };
  OnResize = [this](TObject* S) { FormResize(S); };
}
