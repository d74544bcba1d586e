/*
 * Tests the relief label and the URL label by painting each onto its own canvas and reading the
 * pixels back, and by swapping the shell-open service for a recorder. TTestRelief and TTestUrl
 * make protected paint and mouse entry points public so tests can call them without a window.
 * BoxOf shows where a colour landed. The UrlLabelTest fixture saves the service in SetUp and puts
 * it back in TearDown, so later tests get the original service.
 */
#include "components/ReliefLabel.h"
#include "components/UrlLabel.h"

#include <gtest/gtest.h>

#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"

namespace {

// Makes PaintControl public so a test can paint the label on demand.
struct TTestRelief : TReliefLabel {
  using TReliefLabel::TReliefLabel;
  using TReliefLabel::PaintControl;
};

// The bounding box of the pixels of one colour.
TRect BoxOf(TCanvas* C, int W, int H, TColor Colour) {
  // Starts inverted (Left = W, Right = -1), so a colour that never appears leaves Right < Left;
  // callers treat Right >= Left as "found". A single pixel at (3, 4) gives {3, 4, 3, 4}.
  TRect R{W, H, -1, -1};
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (C->Pixels(X, Y) == Colour) {
        R.Left = std::min(R.Left, X);
        R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X);
        R.Bottom = std::max(R.Bottom, Y);
      }
  return R;
}

struct TReliefCase {
  TTextStyle Style;
  bool Enabled;
};

TEST(ReliefLabel, RaisedRecessedAndDisabled) {
  const TColor Shadow = ColorToRGB(clBtnShadow), Light = ColorToRGB(clBtnHighlight),
               Grey = ColorToRGB(clGrayText);
  for (TReliefCase Case : {TReliefCase{tsRaised, true}, TReliefCase{tsRecessed, true},
                           TReliefCase{tsRaised, false}, TReliefCase{tsNone, true}}) {
    TTestRelief L(nullptr);
    // A freshly built label defaults to the recessed style.
    EXPECT_EQ(TReliefLabel(nullptr).TextStyle(), tsRecessed);
    L.SetAutoSize(false);
    L.SetBounds(0, 0, 60, 40);
    L.SetColor(0x00FFFF);
    L.Font()->SetColor(clBlack);
    L.Font()->SetHeight(-24);
    L.SetCaption("H");
    L.SetTextStyle(Case.Style);
    L.SetEnabled(Case.Enabled);
    L.PaintControl();
    TCanvas* C = L.Canvas();
    // A disabled label is expected to draw its text in the grey-text colour, an enabled one in
    // black.
    const TRect S = BoxOf(C, 60, 40, Shadow), H = BoxOf(C, 60, 40, Light),
                T = BoxOf(C, 60, 40, Case.Enabled ? TColor(0) : Grey);
    EXPECT_GE(T.Right, T.Left) << "text drawn";
    if (Case.Style == tsNone) {
      EXPECT_LT(S.Right, S.Left);
      EXPECT_LT(H.Right, H.Left);
      continue;
    }
    ASSERT_GE(S.Right, S.Left);
    ASSERT_GE(H.Right, H.Left);
    // Raised: shadow below right, light above left; recessed the other way.
    const int Dir = Case.Style == tsRaised ? 1 : -1;
    // The shadow is drawn 2 pixels from the highlight: raised puts it right and down, recessed
    // left and up. For example, raised with H.Right = 30 expects S.Right = 32.
    EXPECT_EQ(S.Right - H.Right, 2 * Dir);
    EXPECT_EQ(S.Bottom - H.Bottom, 2 * Dir);
  }
}

TEST(ReliefLabel, AmpersandAsCharacterWithoutAccelChar) {
  TTestRelief A(nullptr), B(nullptr);
  for (TTestRelief* L : {&A, &B}) {
    L->SetAutoSize(false);
    L->SetBounds(0, 0, 80, 30);
    L->SetColor(clWhite);
    L->Font()->SetColor(clBlack);
    L->SetTextStyle(tsNone);
    L->SetCaption("&&W&W");
  }
  // Only B draws the caption literally; A treats ampersands as accelerator markers.
  B.SetShowAccelChar(false);
  A.PaintControl();
  B.PaintControl();
  // Shown as it is, the text is wider (three ampersands drawn).
  EXPECT_GT(BoxOf(B.Canvas(), 80, 30, 0).Right, BoxOf(A.Canvas(), 80, 30, 0).Right);
}

struct TTestUrl : TUrlLabel {
  using TUrlLabel::TUrlLabel;
  using TUrlLabel::MouseDown;
  using TUrlLabel::MouseUp;
};

class UrlLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = Services().ShellOpen;
    // Records each target in Opened, checks that the verb is "open", and reports success.
    Services().ShellOpen = [this](const std::string& Target, const std::string& Verb, const TOpenDone&) {
      Opened.push_back(Target);
      EXPECT_EQ(Verb, "open");
      return true;
    };
  }
  void TearDown() override { Services().ShellOpen = Saved; }
  decltype(Services().ShellOpen) Saved;
  std::vector<std::string> Opened;
};

TEST_F(UrlLabelTest, ClickOpensTheTarget) {
  TTestUrl L(nullptr);
  EXPECT_EQ(L.Font()->Color(), TColor(0xFF0000));
  EXPECT_TRUE(L.Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(L.Cursor(), crHand);
  EXPECT_EQ(L.ActiveColor(), TColor(0x800080));
  int Clicks = 0;
  L.OnClick = [&](TObject*) { ++Clicks; };
  // A non-blank URL wins; a URL of only spaces falls back to the caption; blank caption and URL
  // open nothing. OnClick still runs once per Click, three in all.
  struct {
    std::string Caption, URL;
    std::vector<std::string> Want;
  } Cases[] = {
      {"www.example.org", "https://example.org/pixmira", {"https://example.org/pixmira"}},
      {"www.example.org", "   ", {"www.example.org"}},
      {"  ", "", {}},
  };
  for (auto& C : Cases) {
    Opened.clear();
    L.SetCaption(C.Caption);
    L.SetURL(C.URL);
    L.Click();
    EXPECT_EQ(Opened, C.Want) << C.Caption << "|" << C.URL;
  }
  EXPECT_EQ(Clicks, 3);
}

TEST_F(UrlLabelTest, ActiveColourWhileTheLeftButtonIsDown) {
  TTestUrl L(nullptr);
  // The right button leaves the normal colour. Only a left press shows ActiveColor, until the
  // button is released.
  L.MouseDown(mbRight, 0, 1, 1);
  EXPECT_EQ(L.Font()->Color(), TColor(0xFF0000));
  L.MouseUp(mbRight, 0, 1, 1);
  L.MouseDown(mbLeft, ssLeft, 1, 1);
  EXPECT_EQ(L.Font()->Color(), TColor(0x800080));
  L.MouseUp(mbLeft, 0, 1, 1);
  EXPECT_EQ(L.Font()->Color(), TColor(0xFF0000));
}

TEST_F(UrlLabelTest, CopyTakesTheCaption) {
  TTestUrl L(nullptr);
  L.SetCaption("Pixmira home");
  L.SetURL("https://example.org");
  ASSERT_NE(L.CopyItem(), nullptr);
  EXPECT_EQ(L.CopyItem()->Caption(), "Copy");
  // The copy item is the popup menu's first entry, and clicking it copies the caption, not the
  // URL.
  EXPECT_EQ(L.PopupMenu()->Items()->Items(0), L.CopyItem());
  L.CopyItem()->Click();
  EXPECT_EQ(Clipboard()->AsText(), "Pixmira home");
}

}  // namespace
