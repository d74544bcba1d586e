/*
 * Builds the tip-of-the-day window and runs it. ShowTipsDialog loads the tips file into a local
 * list and hands it to a new TTipForm by pointer. It shows the tip after the stored index, runs
 * the window through ShowTipFormModal, then reads back the tip shown last and the check box.
 * ShowTip is the one place a tip reaches the labels; Next asks it for FCurrent + 1, and ShowTip
 * wraps that back to 1 past the end.
 */
#include "viewer/FormTips.h"

#include <algorithm>
#include <memory>

#include "platform/core/SysUtils.h"

// Replaceable so that tests can end the dialog themselves; by default it runs the form's own modal
// loop.
std::function<TModalResult(TTipForm*)> ShowTipFormModal = [](TTipForm* F) { return F->ShowModal(); };

int TipCount(int Lines) { return std::max(0, (Lines - 2) / 2); }

TTipForm::TTipForm(TComponent* AOwner) : TForm(AOwner) {
  CreateWindowDefinition();
  DrawPicture();
}

void TTipForm::DrawPicture() {
  // A light bulb.
  TBitmap* B = Image1->Picture()->Bitmap();
  B->SetSize(40, 48);
  TCanvas* C = B->Canvas();
  C->Brush()->SetColor(clInfoBk);
  C->FillRect(Rect(0, 0, 40, 48));
  C->Pen()->SetColor(TColor(0x0090C0));
  C->Brush()->SetColor(TColor(0x60F0FF));
  C->Ellipse(6, 2, 34, 30);
  C->Brush()->SetColor(TColor(0x909090));
  C->Pen()->SetColor(TColor(0x606060));
  C->Rectangle(13, 29, 27, 40);
  C->MoveTo(13, 33);
  C->LineTo(27, 33);
  C->MoveTo(13, 36);
  C->LineTo(27, 36);
  C->Brush()->SetColor(TColor(0x404040));
  C->Rectangle(16, 40, 24, 44);
}

void TTipForm::ShowTip(int N) {
  // Asking for the tip already on show does nothing; FCurrent starts at 0, so a first call with 1
  // or more goes through.
  if (N == FCurrent) return;
  const int Count = Tips ? TipCount(Tips->Count()) : 0;
  if (Count == 0) return;
  // A stored index from an older or longer file may lie anywhere.
  FCurrent = N > Count || N < 1 ? 1 : N;
  const std::string Title = Tips->Strings(2 * FCurrent);
  // The first three characters of the title line are its number; a line of three characters or
  // fewer shows an empty title.
  TipTitle->SetCaption(Title.size() > 3 ? Title.substr(3) : std::string());
  TipText->SetCaption(Tips->Strings(2 * FCurrent + 1));
  TipTitle->Repaint();
  TipText->Repaint();
}

void TTipForm::NextClick(TObject*) { ShowTip(FCurrent + 1); }

bool ShowTipsDialog(int& Index, bool ShowAtStart, const std::string& TipsFile) {
  TStringList List;
  List.LoadFromFile(TipsFile);
  if (TipCount(List.Count()) == 0) throw EInOutError("The tips file " + TipsFile + " holds no tips");
  Index = Index + 1;
  std::unique_ptr<TTipForm> Form(new TTipForm(nullptr));
  Form->Tips = &List;
  Form->ShowTip(Index);
  Form->ShowAtStart->SetChecked(ShowAtStart);
  ShowTipFormModal(Form.get());
  Index = Form->CurrentTip();
  return Form->ShowAtStart->Checked();
}
