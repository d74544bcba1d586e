// Errors raised while painting, shown after the paint.
#include <QPointer>
#include <QTimer>

#include "platform/gui/GuiPrivate.h"

namespace {

// A message waits to be shown, or is on show.
bool Pending = false;

}  // namespace

void ReportAfterPaint(TControl* Sender, std::exception_ptr Error) {
  if (Pending || !Error) return;
  Pending = true;
  QPointer<QWidget> Widget = Sender ? Sender->Widget() : nullptr;
  QTimer::singleShot(0, [Widget, Sender, Error] {
    struct TDone {
      ~TDone() { Pending = false; }
    } Done;
    // The control may be gone by now; the message is shown all the same.
    TControl* From = Widget && GuiControlAlive(Widget) ? Sender : nullptr;
    try {
      std::rethrow_exception(Error);
    } catch (...) {
      HandleCurrentException(From);
    }
  });
}
