// Painting through the canvas, labels, panels, images, speed buttons, spin
// controls, progress bar and list view.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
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
#include "platform/gui/Spin.h"
#include "platform/gui/StdCtrls.h"

namespace {

QImage Grab(TControl* C) { return C->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
QRgb Rgb(TColor C) {
  TColor R = ColorToRGB(C);
  return qRgb(GetRValue(R), GetGValue(R), GetBValue(R));
}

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
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(0, 0, 10, 10));
  }
};

TEST(GuiPaint, CanvasSurfaceKeepsDrawingOutsidePaint) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 150);
  auto* S = new TSquare(&F);
  S->SetParent(&F);
  S->SetBounds(10, 10, 50, 40);
  S->SetColor(clWhite);
  F.Show();
  QImage A = Grab(S);
  EXPECT_EQ(A.pixel(5, 5), Rgb(clRed));
  EXPECT_EQ(A.pixel(30, 30), Rgb(clWhite));
  int Paints = S->Paints;
  // Drawing outside Paint shows without running Paint again.
  S->Canvas()->Brush()->SetColor(clBlue);
  S->Canvas()->FillRect(Rect(20, 20, 30, 30));
  QImage B = Grab(S);
  EXPECT_EQ(B.pixel(25, 25), Rgb(clBlue));
  EXPECT_EQ(S->Paints, Paints);
  // Invalidate paints it again from scratch.
  S->Invalidate();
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
  L->SetTransparent(true);
  F.Show();
  QImage I = Grab(L);
  EXPECT_EQ(I.pixel(L->Width() - 1, L->Height() - 1), Rgb(clYellow));
  // The parent's new colour shows through at its next paint.
  P->SetColor(clLime);
  I = Grab(P);
  EXPECT_EQ(I.pixel(L->Left() + L->Width() - 1, L->Top() + L->Height() - 1), Rgb(clLime));
  L->SetTransparent(false);
  I = Grab(L);
  EXPECT_EQ(I.pixel(L->Width() - 1, L->Height() - 1), Rgb(clBlue));
  F.Hide();
}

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
  void DoDrawText(TRect& R, unsigned F) override {
    Flags.push_back(F);
    TLabel::DoDrawText(R, F);
  }
};

TEST(GuiLabel, AutoSizeAndDrawHook) {
  TForm F(nullptr);
  auto* L = new THookLabel(&F);
  L->SetParent(&F);
  L->SetBounds(100, 0, 10, 10);
  L->SetCaption("Hello world");
  int W1 = L->Width();
  EXPECT_GT(W1, 20);
  EXPECT_GT(L->Height(), 5);
  // A right-justified label keeps its right edge.
  L->SetAlignment(taRightJustify);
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
  ASSERT_NE(dynamic_cast<TBitmap*>(I->Picture()->Graphic()), nullptr);
  EXPECT_EQ(I->Picture()->Width(), 40);
  TBitmap B;
  B.SetSize(64, 16);
  I->SetAutoSize(true);
  I->Picture()->SetBitmap(&B);
  EXPECT_EQ(I->Width(), 64);
  EXPECT_EQ(I->Height(), 16);
  TIcon Icon;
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
  Solo->SetDown(true);
  EXPECT_FALSE(Solo->Down());  // no group: never down
  Click(Solo, 5, 5);
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(Solo->Down());

  A->SetGroupIndex(1);
  B->SetGroupIndex(1);
  A->SetDown(true);
  B->SetDown(true);
  EXPECT_FALSE(A->Down());
  EXPECT_TRUE(B->Down());
  B->SetDown(false);  // AllowAllUp off: a down button stays down
  EXPECT_TRUE(B->Down());
  Click(B, 5, 5);
  EXPECT_TRUE(B->Down());
  A->SetAllowAllUp(true);  // copied to the group
  EXPECT_TRUE(B->AllowAllUp());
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
  S->SetGlyph(&Glyph);
  F.Show();
  const QImage Shot = Grab(&F);
  const QPoint Origin = S->Parent()->Widget()->mapTo(F.Widget(), QPoint(0, 0));
  auto At = [&](int X, int Y) { return QColor(Shot.pixel(Origin.x() + 10 + X, Origin.y() + 10 + Y)); };
  EXPECT_EQ(At(10, 10), QColor(Qt::red));
  EXPECT_EQ(At(6, 6), QColor(Qt::red));
  EXPECT_EQ(At(13, 13), QColor(Qt::red));
  EXPECT_NE(At(4, 10), QColor(Qt::red));
  EXPECT_NE(At(15, 10), QColor(Qt::red));
  F.Hide();
}

TEST(GuiButtons, BitBtnKinds) {
  TForm F(nullptr);
  auto* Ok = new TBitBtn(&F);
  Ok->SetParent(&F);
  Ok->SetKind(bkOK);
  EXPECT_EQ(Ok->ModalResult(), mrOk);
  EXPECT_TRUE(Ok->Default());
  EXPECT_EQ(Ok->Caption(), "OK");
  auto* Cancel = new TBitBtn(&F);
  Cancel->SetParent(&F);
  Cancel->SetKind(bkCancel);
  EXPECT_TRUE(Cancel->Cancel());
  Cancel->Click();
  EXPECT_EQ(F.ModalResult(), mrCancel);
  F.Show();
  auto* Close = new TBitBtn(&F);
  Close->SetParent(&F);
  Close->SetKind(bkClose);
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
  for (TCase C : {TCase{100, 100}, TCase{0, 1}, TCase{401, 400}, TCase{-7, 1}}) {
    S->SetValue(C.Write);
    EXPECT_EQ(S->Value(), C.Read) << C.Write;
  }
  EXPECT_EQ(Changes, 4);  // 100, 1, 400, 1 (the last write changes 400 to 1)
  for (const char* T : {"abc", "", "12x", "99999999999", "-99999999999"}) {
    S->SetText(T);
    EXPECT_EQ(S->Value(), 1) << T;
  }
  S->SetValue(398);
  F.Show();
  Click(S->Button(), 5, 2);  // upper half
  EXPECT_EQ(S->Value(), 400);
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
  P->SetPosition(50);
  EXPECT_EQ(P->Position(), 30);
  P->SetPosition(0);
  P->SetStep(10);
  P->StepIt();
  P->StepIt();
  EXPECT_EQ(P->Position(), 20);
  P->StepIt();
  P->StepIt();
  EXPECT_EQ(P->Position(), 30) << "a step past the end stops there";

  auto* V = new TListView(&F);
  V->SetParent(&F);
  V->SetViewStyle(vsReport);
  V->AddColumn("Slides", 140);
  std::vector<std::string> Log;
  V->OnChange = [&](TObject*, TListItem* I, TItemChange C) {
    if (C == ctState) Log.push_back(I->Caption() + (I->Selected() ? "+" : "-"));
  };
  for (const char* C : {"Screen Elements", "Popup Menu"}) V->Items()->Add()->SetCaption(C);
  EXPECT_EQ(V->Selected(), nullptr);
  V->Items()->Item(0)->SetSelected(true);
  V->Items()->Item(1)->SetSelected(true);
  EXPECT_EQ(V->Selected(), V->Items()->Item(1));
  EXPECT_EQ(V->ItemIndex(), 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"Screen Elements+", "Screen Elements-", "Popup Menu+"}));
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
  EXPECT_EQ(S->HorzScrollBar()->Range(), 400);
  EXPECT_FALSE(S->VertScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(S->HorzScrollBar()->IsScrollBarVisible());
  S->HorzScrollBar()->SetPosition(50);
  EXPECT_EQ(P->Left(), -50);
  S->HorzScrollBar()->SetPosition(10000);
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
  EXPECT_EQ(QColor(Shot.pixel(S->Width() - 3, S->Height() - 3)), ToQColor(clBtnFace));
  EXPECT_EQ(QColor(Shot.pixel(5, 5)), QColor(Qt::red));
  F.Hide();
}

}  // namespace
