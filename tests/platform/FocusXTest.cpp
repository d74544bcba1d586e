// The keyboard focus drawn on the standard controls under a real X server
// with a window manager: the control that gets the focus by Tab, by the
// program or at the window's start shows it (the desktop style's focus
// frame), and the one that loses it shows it no more. The outer test starts
// Xvfb and openbox and runs the FocusXChild tests in a child process on
// that display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "support/XDrive.h"
#include "support/XSession.h"

namespace {

TEST(FocusX, FocusFrameUnderARealXServer) {
  RunChildTestsUnderX("FocusXChild.*");
}

class FocusXChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PIXMIRA_X_CHILD")) GTEST_SKIP() << "run by FocusX under its own X server";
  }
};

// What the server shows of each control once the whole window has been
// exposed again: what a repaint draws, not pixels left from before.
std::vector<QImage> Shots(TForm* Form, const std::vector<TWinControl*>& Controls) {
  const TPoint O = Form->ClientToScreen(TPoint{0, 0});
  ForceExpose(Bounds(O.X, O.Y, Form->ClientWidth(), Form->ClientHeight()));
  std::vector<QImage> L;
  for (TWinControl* C : Controls) {
    const TPoint P = C->ClientToScreen(TPoint{0, 0});
    L.push_back(GrabSettled(Bounds(P.X, P.Y, C->Width(), C->Height())));
  }
  return L;
}

// Each Tab moves the focus on and the frame with it: the control left and
// the control reached both change; a round of Tabs comes back to the very
// pixels of the start, where the first control already showed it. The
// program's SetFocus draws it the same way.
TEST_F(FocusXChild, TheFocusFrameFollowsTabAndTheProgram) {
  auto* Form = new TForm(nullptr);
  Form->SetBounds(120, 100, 260, 200);
  Form->SetCaption("Focus");
  auto* Button = new TButton(Form);
  Button->SetCaption("&Close");
  auto* Check = new TCheckBox(Form);
  Check->SetCaption("&Show on next start");
  auto* Bit = new TBitBtn(Form);
  Bit->SetCaption("...");
  auto* Radio = new TRadioButton(Form);
  Radio->SetCaption("&Fixed Rows");
  const std::vector<TWinControl*> Controls{Button, Check, Bit, Radio};
  for (size_t I = 0; I < Controls.size(); ++I) {
    Controls[I]->SetParent(Form);
    Controls[I]->SetBounds(16, 12 + int(I) * 40, 160, 28);
    Controls[I]->SetTabStop(true);
  }
  Form->Show();
  ASSERT_TRUE(WaitForShown(Form->Widget()));
  ASSERT_TRUE(WaitUntil([&] { return Button->Focused(); }));
  const std::vector<QImage> Start = Shots(Form, Controls);
  std::vector<QImage> Before = Start;
  for (size_t Step = 1; Step <= Controls.size(); ++Step) {
    SCOPED_TRACE("Tab " + std::to_string(Step));
    const size_t From = (Step - 1) % Controls.size(), To = Step % Controls.size();
    XDo({"key", "Tab"});
    ASSERT_TRUE(WaitUntil([&] { return Controls[To]->Focused(); }));
    const std::vector<QImage> Now = Shots(Form, Controls);
    EXPECT_TRUE(Now[From] != Before[From]) << "the frame stays on the control left";
    EXPECT_TRUE(Now[To] != Before[To]) << "no frame on the control reached";
    Before = Now;
  }
  EXPECT_TRUE(Before[0] == Start[0]);
  // The program moves it: drawn as Tab draws it.
  Bit->SetFocus();
  ASSERT_TRUE(WaitUntil([&] { return Bit->Focused(); }));
  const std::vector<QImage> Now = Shots(Form, Controls);
  EXPECT_TRUE(Now[0] != Before[0]);
  EXPECT_TRUE(Now[2] != Before[2]);
  delete Form;
}

}  // namespace
