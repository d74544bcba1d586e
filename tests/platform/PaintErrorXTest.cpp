// An error raised while a control paints, under a real X server with a
// window manager: its message comes once, after the paint (a modal box
// opened inside the paint would paint again and fail again), whatever the
// server exposes meanwhile, and the window goes on taking keys. The outer
// test starts Xvfb and openbox and runs the PaintErrorXChild tests in a
// child process on that display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/gui/Forms.h"

#include <QApplication>
#include <QWidget>
#include "support/XDrive.h"
#include "support/XSession.h"

namespace {

TEST(PaintErrorX, ReportedOnceAfterThePaint) {
  RunChildTestsUnderX("PaintErrorXChild.*", 1);
}

// Whether a paint is running now: some widget is inside its paint event or
// has a painter open on it. An exception leaving a control's Paint has
// unwound that Paint, not the paint event of the window it draws in.
bool InsideAPaint() {
  for (QWidget* W : QApplication::allWidgets())
    if (W->testAttribute(Qt::WA_WState_InPaintEvent) || W->paintingActive()) return true;
  return false;
}

// A picture control whose paint asks for a scratch bitmap larger than any
// picture may be, as a control painting a huge picture at once would.
class TGreedyControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    TBitmap Scratch;
    Scratch.SetPixelFormat(pf32bit);
    Scratch.SetSize(12000, 12000);
  }
};

class PaintErrorXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by PaintErrorX.ReportedOnceAfterThePaint";
    FSaved = Application->ShowExceptionMessage;
    // The message box as a user meets it: modal, with an event loop of its
    // own that repaints the windows below until it is answered.
    Application->ShowExceptionMessage = [this](const std::string& Text) {
      Messages.push_back(Text);
      if (InsideAPaint()) ShownInsidePaint = true;
      WaitUntil([] { return false; }, 300);
    };
  }
  void TearDown() override {
    if (FSaved) Application->ShowExceptionMessage = FSaved;
  }
  std::vector<std::string> Messages;
  bool ShownInsidePaint = false;

 private:
  std::function<void(const std::string&)> FSaved;
};

TEST_F(PaintErrorXChild, OneMessageAfterThePaintAndTheWindowGoesOn) {
  auto* Form = new TForm(nullptr);
  Form->SetBounds(100, 100, 320, 240);
  Form->SetKeyPreview(true);
  int Keys = 0;
  Form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    if (Key == 'K') ++Keys;
  };
  // Two of them: both fail in the same paint.
  auto* A = new TGreedyControl(Form);
  A->SetParent(Form);
  A->SetBounds(10, 10, 100, 100);
  auto* B = new TGreedyControl(Form);
  B->SetParent(Form);
  B->SetBounds(150, 10, 100, 100);
  Form->Show();
  ASSERT_TRUE(WaitForShown(Form->Widget()));
  ASSERT_TRUE(WaitUntil([&] { return !Messages.empty(); }));
  // The server exposes the window again and again; the failed paint is not
  // run again by an expose, and no second message comes.
  const TPoint O = Form->ClientToScreen(TPoint{0, 0});
  for (int I = 0; I < 3; ++I) ForceExpose(Bounds(O.X, O.Y, 320, 240));
  XSync();
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_FALSE(ShownInsidePaint);
  ASSERT_FALSE(Messages.empty());
  EXPECT_NE(Messages[0].find("12000 x 12000"), std::string::npos) << Messages[0];
  // A paint asked for anew fails anew: one more message, after it.
  A->Invalidate();
  ASSERT_TRUE(WaitUntil([&] { return Messages.size() == 2; }));
  EXPECT_FALSE(ShownInsidePaint);
  // The window still takes keys.
  XDo({"windowactivate", "--sync", std::to_string(Form->Widget()->window()->winId()), "key", "k"});
  EXPECT_TRUE(WaitUntil([&] { return Keys == 1; }));
  EXPECT_GE(A->Paints, 2);
  delete Form;
}

}  // namespace
