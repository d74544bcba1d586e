/*
 * Builds a hyperlink label on top of TLabel. The constructor registers a hand cursor with the
 * screen, but only if no label has done so yet. It then sets the link colours and underline and
 * gives the label a pop-up menu whose single Copy item puts the caption on the clipboard. Click
 * opens the URL through the desktop, or the caption when the URL is blank. A left press shows
 * ActiveColor until the matching release puts back the saved colour.
 */
#include "components/UrlLabel.h"

#include "platform/core/Services.h"
#include "platform/graphics/Clipbrd.h"
#include "platform/gui/Forms.h"

namespace {

// A pointing hand, 32 x 32, finger tip at (5, 0): "#" black outline,
// "." white inside, blank transparent.
const char* const HandPicture[] = {
    "    ##",
    "   #..#",
    "   #..#",
    "   #..#",
    "   #..#",
    "   #..###",
    "   #..#..###",
    "   #..#..#..##",
    "   #..#..#..#.#",
    "####..#..#..#..#",
    "#..#..........#",
    "#..#..........#",
    " #............#",
    "  #...........#",
    "  #..........#",
    "   #.........#",
    "   #........#",
    "    #.......#",
    "    #.......#",
    "    #########",
};

// Both masks start as all-transparent pixels: AND is all ones and XOR is all zeros. Each non-blank
// character clears its AND bit, and '.' also sets its XOR bit, so '#' shows black and '.' shows
// white. For example, the tip at (5, 0) lands in byte 0 with bit 0x80 >> 5 = 0x04.
TCursorImage HandCursor() {
  TCursorImage C;
  C.Width = 32;
  C.Height = 32;
  C.HotX = 5;
  C.HotY = 0;
  // 32 pixels at one bit each make 4 bytes per row.
  const int RowBytes = 4;
  C.AndMask.assign(RowBytes * 32, 0xFF);
  C.XorMask.assign(RowBytes * 32, 0x00);
  const int Rows = static_cast<int>(sizeof(HandPicture) / sizeof(HandPicture[0]));
  for (int Y = 0; Y < Rows; ++Y)
    for (int X = 0; HandPicture[Y][X] && X < 32; ++X) {
      const char P = HandPicture[Y][X];
      if (P == ' ') continue;
      const int Byte = Y * RowBytes + X / 8;
      const unsigned char Bit = static_cast<unsigned char>(0x80 >> (X % 8));
      C.AndMask[Byte] &= static_cast<unsigned char>(~Bit);
      if (P == '.') C.XorMask[Byte] |= Bit;
    }
  return C;
}

}  // namespace

TUrlLabel::TUrlLabel(TComponent* AOwner) : TLabel(AOwner) {
  // Every label uses the same cursor number, so only the first one adds the image.
  if (!Screen->HasCursor(crHand)) Screen->SetCursors(crHand, HandCursor());
  SetCursor(crHand);
  FActiveColor = 0x800080;
  Font()->SetColor(0xFF0000);
  Font()->SetStyle(TFontStyles{fsUnderline});
  FPopup = new TPopupMenu(this);
  FCopyItem = new TMenuItem(FPopup);
  FCopyItem->SetCaption("Copy");
  FCopyItem->OnClick = [this](TObject* Sender) { CopyClick(Sender); };
  FPopup->Items()->Add(FCopyItem);
  SetPopupMenu(FPopup);
}

// The label stops referring to the menu before the menu is freed.
TUrlLabel::~TUrlLabel() {
  SetPopupMenu(nullptr);
  delete FPopup;
}

void TUrlLabel::Click() {
  TLabel::Click();
  // A URL of only spaces counts as blank.
  const std::string Target = Trim(FURL).empty() ? Caption() : FURL;
  if (!Trim(Target).empty()) Services().ShellOpen(Target, "open", nullptr);
}

void TUrlLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // Only the left button saves a colour, and only the left button restores it in MouseUp, so the
    // two always pair up.
    FSavedColor = Font()->Color();
    Font()->SetColor(FActiveColor);
  }
  TLabel::MouseDown(Button, Shift, X, Y);
}

void TUrlLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) Font()->SetColor(FSavedColor);
  TLabel::MouseUp(Button, Shift, X, Y);
}

void TUrlLabel::CopyClick(TObject*) { Clipboard()->SetAsText(Caption()); }
