// Painting through the canvas, labels, panels, images, speed buttons, spin
// controls, progress bar and list view.
#include <QApplication>
#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "platform/graphics/GraphicsQt.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"

namespace {

// Converting to RGB32 gives opaque 0xffRRGGBB pixels, so they compare exactly with the values from
// Rgb.
QImage Grab(TControl* C) { return C->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
// ColorToRGB first resolves system colours such as clBtnFace to real RGB, then the channels are
// split apart.
QRgb Rgb(TColor C) {
  TColor R = ColorToRGB(C);
  return qRgb(GetRValue(R), GetGValue(R), GetBValue(R));
}

// A press and release at the same local point, both delivered synchronously. The press holds B,
// and the release holds no buttons.
void Click(TControl* C, int X, int Y, Qt::MouseButton B = Qt::LeftButton) {
  QPointF P(X, Y), G = C->Widget()->mapToGlobal(QPointF(X, Y));
  QMouseEvent Down(QEvent::MouseButtonPress, P, G, B, B, Qt::NoModifier);
  QApplication::sendEvent(C->Widget(), &Down);
  QMouseEvent Up(QEvent::MouseButtonRelease, P, G, B, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(C->Widget(), &Up);
}

// A control that draws a red square in Paint.
struct TSquare : TCustomControl {
  using TCustomControl::TCustomControl;
  int Paints = 0;
  // Paints counts each call, so the test can tell a repaint from drawing that shows without one.
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(0, 0, 10, 10));
  }
};

// The canvas of a custom control keeps what is drawn on it, so drawing done outside Paint shows in
// later grabs.
TEST(GuiPaint, CanvasSurfaceKeepsDrawingOutsidePaint) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 150);
  auto* S = new TSquare(&F);
  S->SetParent(&F);
  S->SetBounds(10, 10, 50, 40);
  S->SetColor(clWhite);
  F.Show();
  // At (5, 5), Paint's red square shows; at (30, 30), the white background shows.
  QImage A = Grab(S);
  EXPECT_EQ(A.pixel(5, 5), Rgb(clRed));
  EXPECT_EQ(A.pixel(30, 30), Rgb(clWhite));
  int Paints = S->Paints;
  // Drawing outside Paint shows without running Paint again.
  S->Canvas()->Brush()->SetColor(clBlue);
  // The blue square must show without Paint running again.
  S->Canvas()->FillRect(Rect(20, 20, 30, 30));
  QImage B = Grab(S);
  EXPECT_EQ(B.pixel(25, 25), Rgb(clBlue));
  EXPECT_EQ(S->Paints, Paints);
  // Invalidate paints it again from scratch.
  S->Invalidate();
  // Invalidate repaints from scratch: the background and Paint's square come back, and the blue
  // square at (25, 25) is gone.
  QImage C = Grab(S);
  EXPECT_EQ(C.pixel(25, 25), Rgb(clWhite));
  EXPECT_GT(S->Paints, Paints);
  F.Hide();
}

// A plain yellow 100 x 50 panel on F, for labels to be transparent over.
TPanel* YellowPanel(TForm& F) {
  auto* P = new TPanel(&F);
  P->SetParent(&F);
  P->SetBevelOuter(bvNone);
  P->SetColor(clYellow);
  P->SetBounds(0, 0, 100, 50);
  return P;
}

TEST(GuiPaint, TransparentLabelShowsItsParent) {
  TForm F(nullptr);
  TPanel* P = YellowPanel(F);
  auto* L = new TLabel(&F);
  L->SetParent(P);
  L->SetCaption("x");
  L->SetColor(clBlue);
  // The blue colour is ignored while the label is transparent, and shows once it is opaque again.
  L->SetTransparent(true);
  F.Show();
  QImage I = Grab(L);
  // The label's bottom-right pixel shows the parent's yellow.
  EXPECT_EQ(I.pixel(L->Width() - 1, L->Height() - 1), Rgb(clYellow));
  // The parent's new colour shows through at its next paint.
  P->SetColor(clLime);
  I = Grab(P);
  EXPECT_EQ(I.pixel(L->Left() + L->Width() - 1, L->Top() + L->Height() - 1), Rgb(clLime));
  // Once opaque, the same pixel shows the label's own blue.
  L->SetTransparent(false);
  I = Grab(L);
  EXPECT_EQ(I.pixel(L->Width() - 1, L->Height() - 1), Rgb(clBlue));
  F.Hide();
}

// A transparent label shows the sibling image beneath it, here red, rather than only the parent's
// yellow face.
TEST(GuiPaint, TransparentLabelShowsThePictureBeneathIt) {
  TForm F(nullptr);
  TPanel* P = YellowPanel(F);
  auto* Img = new TImage(&F);
  Img->SetParent(P);
  Img->SetBounds(0, 0, 100, 50);
  Img->Picture()->Bitmap()->SetSize(100, 50);
  Img->Picture()->Bitmap()->Canvas()->Brush()->SetColor(clRed);
  Img->Picture()->Bitmap()->Canvas()->FillRect(Rect(0, 0, 100, 50));
  auto* L = new TLabel(&F);
  L->SetParent(P);
  L->SetBounds(10, 10, 40, 20);
  L->SetCaption("x");
  L->SetTransparent(true);
  F.Show();
  QImage I = Grab(L);
  EXPECT_EQ(I.pixel(L->Width() - 1, L->Height() - 1), Rgb(clRed));
  F.Hide();
}

struct THookLabel : TLabel {
  using TLabel::TLabel;
  std::vector<unsigned> Flags;
  // Records the flags of each draw, then draws as a plain label does.
  void DoDrawText(TRect& R, unsigned F) override {
    Flags.push_back(F);
    TLabel::DoDrawText(R, F);
  }
};

TEST(GuiLabel, AutoSizeAndDrawHook) {
  TForm F(nullptr);
  auto* L = new THookLabel(&F);
  L->SetParent(&F);
  // A 10 x 10 box that AutoSize must grow to fit the caption.
  L->SetBounds(100, 0, 10, 10);
  L->SetCaption("Hello world");
  int W1 = L->Width();
  EXPECT_GT(W1, 20);
  EXPECT_GT(L->Height(), 5);
  // A right-justified label keeps its right edge.
  L->SetAlignment(taRightJustify);
  // With taRightJustify, a shorter caption shrinks the label from the left, so Left + Width stays
  // the same.
  int Right = L->Left() + L->Width();
  L->SetCaption("Hi");
  EXPECT_EQ(L->Left() + L->Width(), Right);
  EXPECT_LT(L->Width(), W1);
  L->SetShowAccelChar(false);
  L->SetAutoSize(false);
  L->Flags.clear();
  F.Show();
  L->Repaint();
  ASSERT_FALSE(L->Flags.empty());
  // The last draw of a right-justified label passes DT_RIGHT.
  EXPECT_TRUE(L->Flags.back() & DT_RIGHT);
  F.Hide();
}

TEST(GuiImage, PictureCanvasAndAutoSize) {
  TForm F(nullptr);
  auto* I = new TImage(&F);
  I->SetParent(&F);
  I->SetBounds(0, 0, 40, 30);
  // The canvas of an empty image is a bitmap of the control's size.
  I->Canvas()->Brush()->SetColor(clLime);
  I->Canvas()->FillRect(Rect(0, 0, 40, 30));
  // Drawing on an empty image's canvas creates a bitmap of the control's size, 40 pixels wide.
  ASSERT_NE(dynamic_cast<TBitmap*>(I->Picture()->Graphic()), nullptr);
  EXPECT_EQ(I->Picture()->Width(), 40);
  TBitmap B;
  B.SetSize(64, 16);
  // With AutoSize on, giving the picture a 64 x 16 bitmap resizes the control to 64 x 16.
  I->SetAutoSize(true);
  I->Picture()->SetBitmap(&B);
  EXPECT_EQ(I->Width(), 64);
  EXPECT_EQ(I->Height(), 16);
  TIcon Icon;
  // Setting a null graphic empties the picture.
  I->Picture()->SetGraphic(nullptr);
  EXPECT_EQ(I->Picture()->Graphic(), nullptr);
}

TEST(GuiButtons, SpeedButtonGroups) {
  TForm F(nullptr);
  F.Show();
  auto* A = new TSpeedButton(&F);
  auto* B = new TSpeedButton(&F);
  auto* Solo = new TSpeedButton(&F);
  for (auto* S : {A, B, Solo}) S->SetParent(&F);
  int Clicks = 0;
  Solo->OnClick = [&](TObject*) { ++Clicks; };
  // A speed button in group 0 never stays down, not even when SetDown asks.
  Solo->SetDown(true);
  EXPECT_FALSE(Solo->Down());  // no group: never down
  Click(Solo, 5, 5);
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(Solo->Down());

  A->SetGroupIndex(1);
  B->SetGroupIndex(1);
  // Within a group, setting B down raises A.
  A->SetDown(true);
  B->SetDown(true);
  EXPECT_FALSE(A->Down());
  EXPECT_TRUE(B->Down());
  B->SetDown(false);  // AllowAllUp off: a down button stays down
  EXPECT_TRUE(B->Down());
  // With AllowAllUp off, both SetDown(false) and a click leave the only down button down.
  Click(B, 5, 5);
  EXPECT_TRUE(B->Down());
  // AllowAllUp set on A applies to every button in A's group, so B reads it too.
  A->SetAllowAllUp(true);  // copied to the group
  EXPECT_TRUE(B->AllowAllUp());
  // Now a click raises the down button.
  Click(B, 5, 5);
  EXPECT_FALSE(B->Down());
  F.Hide();
}

TEST(GuiButtons, SpeedButtonCentresAGlyphWithoutCaption) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 100, 100);
  F.SetColor(clWhite);
  auto* S = new TSpeedButton(&F);
  S->SetParent(&F);
  S->SetBounds(10, 10, 20, 20);
  S->SetFlat(true);
  // A glyph larger than the button: olive (transparent) round a red middle.
  TBitmap Glyph;
  Glyph.SetSize(24, 24);
  Glyph.Canvas()->Brush()->SetColor(clOlive);
  Glyph.Canvas()->FillRect(Rect(0, 0, 24, 24));
  Glyph.Canvas()->Brush()->SetColor(clRed);
  Glyph.Canvas()->FillRect(Rect(8, 8, 16, 16));
  // The 24 x 24 glyph is centred on the 20 x 20 button, offset by (20 - 24) / 2 = -2. Its red
  // middle, glyph pixels 8 to 15, lands on button pixels 6 to 13.
  S->SetGlyph(&Glyph);
  F.Show();
  const QImage Shot = Grab(&F);
  const QPoint Origin = S->Parent()->Widget()->mapTo(F.Widget(), QPoint(0, 0));
  // At maps button coordinates into the form's image: the button's parent's origin in the form,
  // plus the button's position (10, 10).
  auto At = [&](int X, int Y) { return QColor(Shot.pixel(Origin.x() + 10 + X, Origin.y() + 10 + Y)); };
  EXPECT_EQ(At(10, 10), QColor(Qt::red));
  EXPECT_EQ(At(6, 6), QColor(Qt::red));
  EXPECT_EQ(At(13, 13), QColor(Qt::red));
  // Button x 4 is glyph x 6 and button x 15 is glyph x 17, both olive, which is the glyph's
  // transparent colour.
  EXPECT_NE(At(4, 10), QColor(Qt::red));
  EXPECT_NE(At(15, 10), QColor(Qt::red));
  F.Hide();
}

TEST(GuiButtons, BitBtnKinds) {
  TForm F(nullptr);
  auto* Ok = new TBitBtn(&F);
  Ok->SetParent(&F);
  // bkOK sets ModalResult to mrOk, makes the button the default, and sets the caption "OK".
  Ok->SetKind(bkOK);
  EXPECT_EQ(Ok->ModalResult(), mrOk);
  EXPECT_TRUE(Ok->Default());
  EXPECT_EQ(Ok->Caption(), "OK");
  auto* Cancel = new TBitBtn(&F);
  Cancel->SetParent(&F);
  Cancel->SetKind(bkCancel);
  EXPECT_TRUE(Cancel->Cancel());
  // Clicking a cancel-kind button sets the form's ModalResult to mrCancel.
  Cancel->Click();
  EXPECT_EQ(F.ModalResult(), mrCancel);
  F.Show();
  auto* Close = new TBitBtn(&F);
  Close->SetParent(&F);
  Close->SetKind(bkClose);
  // Clicking a close-kind button hides the shown form.
  Close->Click();
  EXPECT_FALSE(F.Visible());
}

TEST(GuiSpin, SpinEditValueRulesAndArrows) {
  TForm F(nullptr);
  auto* S = new TSpinEdit(&F);
  S->SetParent(&F);
  S->SetMinValue(1);
  S->SetMaxValue(400);
  S->SetIncrement(5);
  int Changes = 0;
  S->OnChange = [&](TObject*) { ++Changes; };
  struct TCase {
    int Write;
    int Read;
  };
  // Writes outside 1 to 400 are clamped: 0 reads 1, 401 reads 400, and -7 reads 1.
  for (TCase C : {TCase{100, 100}, TCase{0, 1}, TCase{401, 400}, TCase{-7, 1}}) {
    S->SetValue(C.Write);
    EXPECT_EQ(S->Value(), C.Read) << C.Write;
  }
  // OnChange runs on each actual change: 100, 1, 400 and then 1 again.
  EXPECT_EQ(Changes, 4);  // 100, 1, 400, 1 (the last write changes 400 to 1)
  // Text that is not a number, or that overflows, reads as 1, which is both the minimum and the
  // value before.
  for (const char* T : {"abc", "", "12x", "99999999999", "-99999999999"}) {
    S->SetText(T);
    EXPECT_EQ(S->Value(), 1) << T;
  }
  S->SetValue(398);
  F.Show();
  // A click in the upper half of the arrow button steps up 5, so 398 goes to 403, which is clamped
  // to 400.
  Click(S->Button(), 5, 2);  // upper half
  EXPECT_EQ(S->Value(), 400);
  // A click in the lower half steps down 5, so 400 goes to 395.
  Click(S->Button(), 5, S->Button()->Height() - 2);
  EXPECT_EQ(S->Value(), 395);
  // Min = Max means no limits.
  S->SetMaxValue(0);
  S->SetMinValue(0);
  S->SetValue(-50);
  EXPECT_EQ(S->Value(), -50);
  // Steps past the ends of the number range stop there.
  S->SetValue(INT_MAX - 2);
  Click(S->Button(), 5, 2);
  EXPECT_EQ(S->Value(), INT_MAX);
  S->SetValue(INT_MIN + 2);
  Click(S->Button(), 5, S->Button()->Height() - 2);
  EXPECT_EQ(S->Value(), INT_MIN);
  F.Hide();
}

TEST(GuiComCtrls, ProgressBarAndListView) {
  TForm F(nullptr);
  auto* P = new TProgressBar(&F);
  P->SetParent(&F);
  P->SetMax(30);
  // Positions above Max are clamped, so 50 reads 30.
  P->SetPosition(50);
  EXPECT_EQ(P->Position(), 30);
  P->SetPosition(0);
  P->SetStep(10);
  // With a step of 10, two steps go from 0 to 20.
  P->StepIt();
  P->StepIt();
  EXPECT_EQ(P->Position(), 20);
  // The third step reaches 30, and the fourth would reach 40 but stays at 30.
  P->StepIt();
  P->StepIt();
  EXPECT_EQ(P->Position(), 30) << "a step past the end stops there";

  auto* V = new TListView(&F);
  V->SetParent(&F);
  V->SetViewStyle(vsReport);
  V->AddColumn("Slides", 140);
  std::vector<std::string> Log;
  // Only state changes are logged, with "+" when the item is selected and "-" when it is not.
  V->OnChange = [&](TObject*, TListItem* I, TItemChange C) {
    if (C == ctState) Log.push_back(I->Caption() + (I->Selected() ? "+" : "-"));
  };
  for (const char* C : {"Screen Elements", "Popup Menu"}) V->Items()->Add()->SetCaption(C);
  EXPECT_EQ(V->Selected(), nullptr);
  V->Items()->Item(0)->SetSelected(true);
  // Selecting item 1 first deselects item 0, which is why the log holds "Screen Elements-" before
  // "Popup Menu+".
  V->Items()->Item(1)->SetSelected(true);
  EXPECT_EQ(V->Selected(), V->Items()->Item(1));
  EXPECT_EQ(V->ItemIndex(), 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"Screen Elements+", "Screen Elements-", "Popup Menu+"}));
  // Deleting the first item keeps the selection on the item that remains.
  V->Items()->Delete(0);
  EXPECT_EQ(V->Items()->Count(), 1);
  EXPECT_EQ(V->Selected()->Caption(), "Popup Menu");
}

TEST(GuiForms, ScrollBoxScrollsItsChildren) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 300);
  auto* S = new TScrollBox(&F);
  S->SetParent(&F);
  S->SetBounds(0, 0, 100, 100);
  auto* P = new TPanel(&F);
  P->SetParent(S);
  P->SetBounds(0, 0, 400, 50);
  // The horizontal range follows the child's right edge at 400.
  EXPECT_EQ(S->HorzScrollBar()->Range(), 400);
  // The 50-pixel-tall child fits in the box's height, so only the horizontal bar shows.
  EXPECT_FALSE(S->VertScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(S->HorzScrollBar()->IsScrollBarVisible());
  S->HorzScrollBar()->SetPosition(50);
  EXPECT_EQ(P->Left(), -50);
  S->HorzScrollBar()->SetPosition(10000);
  // A position past the end is clamped to the range minus the client width.
  EXPECT_EQ(S->HorzScrollBar()->Position(), 400 - S->ClientWidth());
  S->HorzScrollBar()->SetPosition(0);
  EXPECT_EQ(P->Left(), 0);

  // Taller too: both bars show, and the square between them is the box's
  // face, not the child under it.
  P->SetColor(clRed);
  P->SetBounds(0, 0, 400, 400);
  ASSERT_TRUE(S->VertScrollBar()->IsScrollBarVisible());
  ASSERT_TRUE(S->HorzScrollBar()->IsScrollBarVisible());
  F.Show();
  const QImage Shot = Grab(S);
  // The corner square between the two bars shows clBtnFace, while the red child shows at (5, 5).
  EXPECT_EQ(QColor(Shot.pixel(S->Width() - 3, S->Height() - 3)), ToQColor(clBtnFace));
  EXPECT_EQ(QColor(Shot.pixel(5, 5)), QColor(Qt::red));
  F.Hide();
}

// A notch of the wheel scrolls as many lines as the desktop says, at least
// the bar's step and at most a page.
TEST(GuiForms, WheelScrollsAsFarAsTheDesktopSays) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 300);
  auto* S = new TScrollBox(&F);
  S->SetParent(&F);
  S->SetBounds(0, 0, 200, 200);
  auto* P = new TPanel(&F);
  P->SetParent(S);
  P->SetBounds(0, 0, 150, 5000);
  // One line is the box font's line spacing, and one page is the box's client height.
  const int Line = QFontMetrics(S->Widget()->font()).lineSpacing();
  const int Page = S->ClientHeight();
  const int Saved = QApplication::wheelScrollLines();
  struct TCase {
    const char* Name;
    int Lines, Increment, Expected;
  };
  // Expected scroll per notch: 3 lines; 1 line; the increment of 90 when it exceeds 3 lines; a
  // page when 1000 lines would be more.
  const TCase Cases[] = {
      {"three lines", 3, 8, 3 * Line},
      {"one line", 1, 8, Line},
      {"a row of a sheet, longer than the lines", 3, 90, 90},
      {"no more than a page", 1000, 8, Page},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    QApplication::setWheelScrollLines(C.Lines);
    S->VertScrollBar()->SetIncrement(C.Increment);
    // Each case starts from position 1000, so the expected position is 1000 plus the case's
    // scroll.
    S->VertScrollBar()->SetPosition(1000);
    // An angle delta of -120 is one notch toward the user, which scrolls down. The event is sent
    // to the child panel, so the scroll box must scroll for wheel input that starts over a child.
    QWheelEvent Down(QPointF(10, 10), P->Widget()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(P->Widget(), &Down);
    EXPECT_EQ(S->VertScrollBar()->Position(), 1000 + C.Expected);
  }
  // Restores the desktop setting so other tests keep their own scroll amount.
  QApplication::setWheelScrollLines(Saved);
}

}  // namespace

namespace {

// The pixels of a widget's text in an area: those far from its background.
int InkPixels(const QImage& Img, const QRect& R, QRgb Background, QRgb* Darkest = nullptr) {
  // N counts the ink pixels, and Best holds the lowest R + G + B sum found so far.
  int N = 0, Best = INT_MAX;
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X) {
      QRgb P = Img.pixel(X, Y);
      // The distance from the background is the sum of the channel differences. For example, (200,
      // 200, 200) against (240, 240, 240) gives 120, which counts as ink.
      int D = std::abs(qRed(P) - qRed(Background)) + std::abs(qGreen(P) - qGreen(Background)) +
              std::abs(qBlue(P) - qBlue(Background));
      // Pixels closer than 60 to the background are treated as background.
      if (D < 60) continue;
      ++N;
      // The darkest ink pixel, the one with the lowest channel sum, is the one reported through
      // Darkest.
      int L = qRed(P) + qGreen(P) + qBlue(P);
      if (L < Best) {
        Best = L;
        if (Darkest) *Darkest = P;
      }
    }
  return N;
}

// Disabled controls show their text, greyed: neither missing nor black.
TEST(GuiDisabled, ControlsShowTheirTextGreyed) {
  // Each control must show at least 20 ink pixels, both enabled and disabled, and its disabled
  // text must be lighter and near clGrayText.
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* Group = new TGroupBox(&F);
  Group->SetParent(&F);
  Group->SetBounds(150, 0, 150, 100);
  auto* Check = new TCheckBox(&F);
  Check->SetParent(Group);
  Check->SetCaption("Center Image");
  Check->SetBounds(8, 8, 150, 17);
  auto* Edit = new TEdit(&F);
  Edit->SetParent(&F);
  Edit->SetBounds(8, 40, 150, 21);
  Edit->SetText("WWWWWWWW");
  auto* Combo = new TComboBox(&F);
  Combo->SetParent(&F);
  Combo->SetBounds(8, 80, 150, 21);
  Combo->Items()->Add("WWWWWWWW");
  Combo->SetItemIndex(0);
  struct TCase {
    const char* Name;
    TControl* C;
    QRect Text;  // where the text lies, in the control
    QRgb Background;
  };
  const TCase Cases[] = {
      {"check box", Check, QRect(20, 2, 80, 13), Rgb(clBtnFace)},
      {"edit", Edit, QRect(4, 4, 80, 13), Rgb(clWindow)},
      {"combo box", Combo, QRect(4, 4, 80, 13), Rgb(clWindow)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Enabled and Disabled receive the darkest ink pixel of each grab.
    QRgb Enabled = 0, Disabled = 0;
    C.C->SetEnabled(true);
    ASSERT_GT(InkPixels(Grab(C.C), C.Text, C.Background, &Enabled), 20);
    C.C->SetEnabled(false);
    const QImage Img = Grab(C.C);
    // The disabled background is read 30 pixels to the right of the text area on its middle row,
    // because the disabled face may differ from the enabled one.
    QRgb Bg = Img.pixel(C.Text.right() + 30, C.Text.center().y());
    EXPECT_GT(InkPixels(Img, C.Text, Bg, &Disabled), 20) << "the text shows";
    // The darkest disabled pixel must be lighter than the darkest enabled one by more than 90 in
    // summed channels.
    EXPECT_GT(qRed(Disabled) + qGreen(Disabled) + qBlue(Disabled), qRed(Enabled) + qGreen(Enabled) + qBlue(Enabled) + 90)
        << "and is greyed";
    // In the greyed-text colour, which shows on the button face (a theme's
    // own disabled text may not).
    const QRgb Gray = Rgb(clGrayText);
    // Within 30 in summed channel difference of clGrayText.
    EXPECT_LE(std::abs(qRed(Disabled) - qRed(Gray)) + std::abs(qGreen(Disabled) - qGreen(Gray)) +
                  std::abs(qBlue(Disabled) - qBlue(Gray)),
              30);
  }
}

// Radio items are drawn as radio items, not as check boxes; clicking one
// leaves one checked in its group, as its handler decides.
TEST(GuiMenus, RadioItemsDrawAsRadioItemsOneCheckedPerGroup) {
  // The same checked item in a menu of its own, as a radio item and not.
  auto Drawn = [](bool Radio) {
    // The same single checked item, in a popup of its own, drawn with and without the radio style.
    TPopupMenu M(nullptr);
    auto* I = new TMenuItem(&M);
    I->SetCaption("Item");
    I->SetRadioItem(Radio);
    I->SetChecked(true);
    M.Items()->Add(I);
    QMenu* Q = M.Items()->SubMenu();
    Q->adjustSize();
    return Q->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // A radio item and a check item must not draw the same.
  EXPECT_NE(Drawn(true), Drawn(false));

  // All four items share group 1, but only the radio items are affected by one another's checking.
  TPopupMenu Menu(nullptr);
  auto Add = [&](bool Radio, bool Checked) {
    auto* I = new TMenuItem(&Menu);
    I->SetCaption("Item");
    I->SetRadioItem(Radio);
    I->SetGroupIndex(1);
    I->SetChecked(Checked);
    Menu.Items()->Add(I);
    return I;
  };
  TMenuItem* RadioOn = Add(true, true);
  TMenuItem* CheckOn = Add(false, true);
  TMenuItem* RadioOff = Add(true, false);
  TMenuItem* RadioOther = Add(true, false);
  // The handler checks the clicked item; one that does nothing changes nothing.
  RadioOff->OnClick = [](TObject* S) { static_cast<TMenuItem*>(S)->SetChecked(true); };
  // RadioOff's handler checks it, which unchecks RadioOn, the other checked radio item in the
  // group.
  RadioOff->Action()->trigger();
  // RadioOther has no handler, so triggering it changes nothing: it stays unchecked and RadioOff
  // stays checked.
  RadioOther->Action()->trigger();
  // Each Qt action's checked state must match its item's Checked.
  for (TMenuItem* I : {RadioOn, RadioOff, RadioOther, CheckOn})
    EXPECT_EQ(I->Action()->isChecked(), I->Checked()) << Menu.Items()->IndexOf(I);
  EXPECT_TRUE(RadioOff->Checked());
  // CheckOn is not a radio item, so it stays checked through all of this.
  EXPECT_FALSE(RadioOn->Checked());
  EXPECT_FALSE(RadioOther->Checked());
  EXPECT_TRUE(CheckOn->Checked());
}

}  // namespace
