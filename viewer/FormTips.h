// The tip-of-the-day dialog, and the tips file both it and the tour panel
// read: lines 0 and 1 are no tip; tip n (from 1) is the title on line 2n
// (after a three-character number) and the text on line 2n + 1.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

// The number of complete tips in a file of Lines lines: (Lines - 2) div 2,
// never below 0.
int TipCount(int Lines);

class TTipForm : public TForm {
 public:
  explicit TTipForm(TComponent* AOwner);

  TPanel* Panel1;
  TImage* Image1;
  TLabel* TipTitle;
  TLabel* TipText;
  TCheckBox* ShowAtStart;
  TButton* Next;
  TButton* CloseBtn;

  // The tips, read by the caller (not owned).
  TStrings* Tips = nullptr;
  // The tip on show (0 before the first).
  int CurrentTip() const { return FCurrent; }
  // Shows tip N: 1 after the last, 1 for anything below 1.
  void ShowTip(int N);
  void NextClick(TObject* Sender);

 private:
  void CreateWindowDefinition();
  void DrawPicture();
  int FCurrent = 0;
};

// Shows the tips dialog modally with the tip after Index; Index becomes the
// tip shown last. Returns the state of "Show on next Start". A file that
// cannot be read, or holds no complete tip, raises (no dialog is shown).
bool ShowTipsDialog(int& Index, bool ShowAtStart, const std::string& TipsFile);

// How the dialog is shown modally (tests answer it themselves).
extern std::function<TModalResult(TTipForm*)> ShowTipFormModal;
