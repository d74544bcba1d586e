// A label whose text stands out raised or recessed: two offset copies in the
// button highlight and shadow colours under the text.
#pragma once

#include "components/TextStyle.h"
#include "platform/gui/StdCtrls.h"

class TReliefLabel : public TLabel {
 public:
  explicit TReliefLabel(TComponent* AOwner);
  TTextStyle TextStyle() const { return FTextStyle; }
  void SetTextStyle(TTextStyle Value);

 protected:
  void Paint() override;

 private:
  TTextStyle FTextStyle = tsRecessed;
};
