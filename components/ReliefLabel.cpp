/*
 * Paints a label's caption with a relief. For a raised or recessed style it first draws two copies
 * shifted one pixel either way in the highlight and shadow colours, then draws the text itself on
 * top. Only the first 255 characters of the caption are drawn.
 */
#include "components/ReliefLabel.h"

namespace {

// The first Count characters of UTF-8 Text (never half a character).
std::string FirstCharacters(const std::string& Text, size_t Count) {
  // Counts lead bytes only, skipping 10xxxxxx continuation bytes, and cuts before lead byte number
  // Count: for "héllo" and Count 2 it returns "hé".
  size_t Chars = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80 && Chars++ == Count)
      return Text.substr(0, I);
  }
  return Text;
}

}  // namespace

TReliefLabel::TReliefLabel(TComponent* AOwner) : TLabel(AOwner) { FTextStyle = tsRecessed; }

void TReliefLabel::SetTextStyle(TTextStyle Value) {
  if (Value == FTextStyle) return;
  FTextStyle = Value;
  Invalidate();
}

void TReliefLabel::Paint() {
  // Indexed by Alignment(), so this order must follow that enum's order.
  static const unsigned Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TCanvas* C = Canvas();
  const TRect Client = ClientRect();
  if (!Transparent()) {
    C->Brush()->SetColor(Color());
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(Client);
  }
  C->Brush()->SetStyle(bsClear);
  unsigned Flags = Alignments[Alignment()] | DT_EXPANDTABS | DT_WORDBREAK;
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  const std::string Text = FirstCharacters(Caption(), 255);
  C->Font()->Assign(Font());
  auto Draw = [&](int DX, int DY, TColor Colour) {
    TRect R = Client;
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
    C->Font()->SetColor(Colour);
    DrawText(C, Text, R, Flags);
  };
  if (FTextStyle == tsRaised) {
    Draw(1, 1, clBtnShadow);
    Draw(-1, -1, clBtnHighlight);
  } else if (FTextStyle == tsRecessed) {
    Draw(1, 1, clBtnHighlight);
    Draw(-1, -1, clBtnShadow);
  }
  Draw(0, 0, Enabled() ? Font()->Color() : clGrayText);
}
