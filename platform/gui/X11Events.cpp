// What the X server tells that the toolkit does not pass on as we need it.
//
// Top-level window positions. A window manager reparents a new window into
// its frame and places the frame; the configure event of the reparenting
// can be read while the frame is still at its first place, and a manager
// that puts the frame where the window asked to be sends no event after it.
// The window would then keep a wrong position until its next move, and every
// screen point would map wrongly into it (a press on a floating bar's
// caption would land on its frame). So each time a window of ours is
// mapped, and each time the frame it lies in moves, its place on the server
// is read and the toolkit is told it, in the form a window manager uses to
// tell it.
//
// The focus taken by another program during a mouse loop: while we hold the
// keyboard that makes no deactivation in the toolkit, only a focus-out
// "while grabbed", and otherwise the toolkit deactivates a little later; the
// loop is told at once.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include <xcb/xcb.h>

#include "platform/gui/GuiPrivate.h"

namespace {

xcb_connection_t* Connection() {
  auto* X = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X ? X->connection() : nullptr;
}

QWindow* OurWindow(xcb_window_t Id) {
  for (QWindow* W : QGuiApplication::topLevelWindows())
    if (W->handle() && xcb_window_t(W->winId()) == Id) return W;
  return nullptr;
}

void Reconcile(xcb_connection_t* C, xcb_window_t Id) {
  QWindow* W = OurWindow(Id);
  if (!W) return;
  xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
  auto* R = xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Id, S->root, 0, 0), nullptr);
  auto* Size = xcb_get_geometry_reply(C, xcb_get_geometry(C, Id), nullptr);
  const bool Known = R && Size;
  const QRect Server = Known ? QRect(R->dst_x, R->dst_y, Size->width, Size->height) : QRect();
  std::free(R);
  std::free(Size);
  // Told every time: what the toolkit believes now may not yet include the
  // changes it has still to apply from earlier events. The size too as the
  // server has it: a window manager may be resizing the window (to maximise
  // it) at the same time.
  if (!Known) return;
  // A configure event sent with an empty event mask goes to the window's
  // creator alone: this program, not the window manager.
  xcb_configure_notify_event_t E;
  std::memset(&E, 0, sizeof E);
  E.response_type = XCB_CONFIGURE_NOTIFY;
  E.event = Id;
  E.window = Id;
  E.above_sibling = XCB_NONE;
  E.x = int16_t(Server.x());
  E.y = int16_t(Server.y());
  E.width = uint16_t(Server.width());
  E.height = uint16_t(Server.height());
  char Buffer[32];
  std::memset(Buffer, 0, sizeof Buffer);
  std::memcpy(Buffer, &E, std::min(sizeof E, sizeof Buffer));
  xcb_send_event(C, 0, Id, XCB_EVENT_MASK_NO_EVENT, Buffer);
  xcb_flush(C);
}

// The frames that window managers put our windows in, with the window each
// holds.
std::map<xcb_window_t, xcb_window_t>& Frames() {
  static std::map<xcb_window_t, xcb_window_t> M;
  return M;
}

std::function<void()>& FocusTakenHandler() {
  static std::function<void()> Handler;
  return Handler;
}

// Whether the focus now lies outside this program's windows.
bool FocusElsewhere(xcb_connection_t* C) {
  auto* F = xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr);
  if (!F) return false;
  xcb_window_t W = F->focus;
  std::free(F);
  if (W == XCB_NONE || W == XCB_INPUT_FOCUS_POINTER_ROOT) return true;
  for (QWindow* Q : QGuiApplication::allWindows())
    if (Q->handle() && xcb_window_t(Q->winId()) == W) return false;
  return true;
}

class TX11Filter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    auto* E = static_cast<xcb_generic_event_t*>(Message);
    xcb_connection_t* C = Connection();
    if (!C) return false;
    switch (E->response_type & 0x7F) {
      case XCB_MAP_NOTIFY: {
        auto* M = reinterpret_cast<xcb_map_notify_event_t*>(E);
        // The window's own notification (its parent's is about a child).
        if (M->event == M->window) Reconcile(C, M->window);
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        // The window manager's frame: its moves are the window's too.
        auto* R = reinterpret_cast<xcb_reparent_notify_event_t*>(E);
        if (R->event != R->window || !OurWindow(R->window)) break;
        xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
        if (R->parent != S->root) {
          const uint32_t Mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(C, R->parent, XCB_CW_EVENT_MASK, &Mask);
          Frames()[R->parent] = R->window;
        }
        Reconcile(C, R->window);
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        auto* N = reinterpret_cast<xcb_configure_notify_event_t*>(E);
        auto It = Frames().find(N->window);
        if (N->event == N->window && It != Frames().end()) Reconcile(C, It->second);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        auto* D = reinterpret_cast<xcb_destroy_notify_event_t*>(E);
        Frames().erase(D->window);
        break;
      }
      case XCB_FOCUS_OUT: {
        auto* F = reinterpret_cast<xcb_focus_out_event_t*>(E);
        const bool Taken = F->mode == XCB_NOTIFY_MODE_WHILE_GRABBED || F->mode == XCB_NOTIFY_MODE_NORMAL;
        if (Taken && F->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
            F->detail != XCB_NOTIFY_DETAIL_POINTER && FocusTakenHandler() && FocusElsewhere(C))
          FocusTakenHandler()();
        break;
      }
      default: break;
    }
    return false;
  }
};

}  // namespace

void GuiTrackWindowPositions() {
  static QCoreApplication* InstalledOn = nullptr;
  QCoreApplication* App = QCoreApplication::instance();
  if (!App || App == InstalledOn || !Connection()) return;
  InstalledOn = App;
  static TX11Filter Filter;
  App->installNativeEventFilter(&Filter);
}

void GuiOnFocusTaken(std::function<void()> Handler) { FocusTakenHandler() = std::move(Handler); }
