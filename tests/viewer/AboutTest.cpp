/*
 * Checks the about box as built (size, borderless, key preview, bold OK panel, version text, a
 * loaded picture), then that Enter and a click on the OK panel each end it with mrOk.
 */
#include "viewer/About.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, DefinitionAndClosing) {
  TAboutForm A(nullptr);
  EXPECT_EQ(A.Width(), 528);
  EXPECT_EQ(A.Height(), 271);
  EXPECT_EQ(A.BorderStyle(), int(bsNone));
  EXPECT_TRUE(A.KeyPreview());
  EXPECT_EQ(A.OKPanel->Caption(), "OK");
  EXPECT_EQ(A.OKPanel->BevelWidth(), 2);
  EXPECT_TRUE(A.OKPanel->Font()->Style().Contains(fsBold));
  EXPECT_EQ(A.lbVersion->Caption(), "version 2.11");
  EXPECT_FALSE(A.Image1->Picture()->Bitmap()->Empty());

  // Enter closes the box only while OK is offered (not as a splash).
  Word Enter = VK_RETURN;
  A.OKPanel->SetVisible(false);
  A.FormKeyDown(&A, Enter, 0);
  EXPECT_EQ(A.ModalResult(), mrNone);
  A.OKPanel->SetVisible(true);
  A.FormKeyDown(&A, Enter, 0);
  EXPECT_EQ(A.ModalResult(), mrOk);

  // Reset first, so the mrOk checked next can only come from the click and not from the Enter
  // above.
  A.SetModalResult(mrNone);
  A.OKPanelClick(A.OKPanel);
  EXPECT_EQ(A.ModalResult(), mrOk);
  // After the click the panel's bevel is back to raised and the box is hidden.
  EXPECT_EQ(A.OKPanel->BevelOuter(), bvRaised);
  EXPECT_FALSE(A.Visible());
}

}  // namespace
