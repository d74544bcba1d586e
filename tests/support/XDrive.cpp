#include "support/XDrive.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/gui/Forms.h"
#include "support/XSession.h"

namespace {

xcb_connection_t* Connection() {
  auto* X = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X ? X->connection() : nullptr;
}

void RoundTrip(xcb_connection_t* C) {
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= End) return Done();
    Application->ProcessMessages();
    if (!Done()) ::usleep(2000);
  }
  return true;
}

namespace {

// A message the application sends itself through the server: once it has
// come back through the toolkit's queue, every event the server had sent
// before it has been handled too (the toolkit reads events on a thread of
// its own, so a reply to a request alone proves nothing about them).
class TSyncMarker : public QAbstractNativeEventFilter {
 public:
  xcb_atom_t Atom = XCB_NONE;
  uint32_t Sent = 0, Seen = 0;
  QWidget* Target = nullptr;

  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    auto* E = static_cast<xcb_generic_event_t*>(Message);
    if ((E->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto* M = reinterpret_cast<xcb_client_message_event_t*>(E);
    if (M->type != Atom) return false;
    Seen = M->data.data32[0];
    return true;
  }
};

TSyncMarker* Marker(xcb_connection_t* C) {
  static TSyncMarker* M = nullptr;
  if (M) return M;
  M = new TSyncMarker;
  const char Name[] = "PIXMIRA_TEST_SYNC";
  auto* A = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, sizeof Name - 1, Name), nullptr);
  M->Atom = A ? A->atom : XCB_NONE;
  std::free(A);
  // A window of its own to send to, never shown.
  M->Target = new QWidget;
  M->Target->winId();
  qApp->installNativeEventFilter(M);
  return M;
}

}  // namespace

void XSync() {
  xcb_connection_t* C = Connection();
  if (C) {
    TSyncMarker* M = Marker(C);
    xcb_client_message_event_t E;
    std::memset(&E, 0, sizeof E);
    E.response_type = XCB_CLIENT_MESSAGE;
    E.format = 32;
    E.window = xcb_window_t(M->Target->winId());
    E.type = M->Atom;
    E.data.data32[0] = ++M->Sent;
    // With no event mask the event goes to the window's creator: this program.
    xcb_send_event(C, 0, E.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&E));
    xcb_flush(C);
    const uint32_t Want = M->Sent;
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (M->Seen != Want && std::chrono::steady_clock::now() < End) {
      Application->ProcessMessages();
      if (M->Seen != Want) ::usleep(1000);
    }
  }
  // What handling them asked for (repaints, replies) runs now.
  for (int I = 0; I < 2; ++I) {
    if (C) RoundTrip(C);
    Application->ProcessMessages();
  }
}

namespace {

// Counts the pointer button events the server delivers to this program, in
// the core protocol's form and in the input extension's (which the toolkit
// asks for where the server has it). The toolkit asks for the extension's
// events of the physical devices too: each button event then comes twice,
// from the device itself and from the master pointer it drives; only the
// master pointer's is counted.
class TButtonCounter : public QAbstractNativeEventFilter {
 public:
  int Count = 0;
  uint8_t InputExtension = 0;  // its major opcode; 0 when the server has none

  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
    if (Type != "xcb_generic_event_t") return false;
    auto* E = static_cast<xcb_generic_event_t*>(Message);
    switch (E->response_type & 0x7F) {
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: ++Count; break;
      case XCB_GE_GENERIC: {
        auto* G = reinterpret_cast<xcb_ge_generic_event_t*>(E);
        if (!InputExtension || G->extension != InputExtension) break;
        if (G->event_type != XI_ButtonPress && G->event_type != XI_ButtonRelease) break;
        // The device the event is reported for, and the one it came from.
        const char* Bytes = static_cast<const char*>(Message);
        uint16_t Device = 0, Source = 0;
        std::memcpy(&Device, Bytes + DeviceOffset, sizeof Device);
        std::memcpy(&Source, Bytes + SourceOffset, sizeof Source);
        if (Device != Source) ++Count;
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  // The extension's event types, and where its device event holds the two
  // device numbers as the library hands it over (the library puts a 32-bit
  // full sequence number after the event's first 32 bytes).
  static constexpr uint16_t XI_ButtonPress = 4, XI_ButtonRelease = 5;
  static constexpr std::size_t DeviceOffset = 10, SourceOffset = 52 + 4;
};

TButtonCounter* Buttons() {
  static TButtonCounter* B = nullptr;
  xcb_connection_t* C = Connection();
  if (B || !C) return B;
  B = new TButtonCounter;
  const char Name[] = "XInputExtension";
  auto* R = xcb_query_extension_reply(C, xcb_query_extension(C, sizeof Name - 1, Name), nullptr);
  if (R && R->present) B->InputExtension = R->major_opcode;
  std::free(R);
  qApp->installNativeEventFilter(B);
  return B;
}

}  // namespace

int ButtonEventsReceived() {
  TButtonCounter* B = Buttons();
  return B ? B->Count : 0;
}

int ButtonEventsOf(const std::vector<std::string>& Args) {
  int N = 0;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    if (Args[I] == "mousedown" || Args[I] == "mouseup") ++N;
    if (Args[I] != "click") continue;
    // click [--repeat N] [--delay MS] [--window W] [--clearmodifiers] BUTTON
    int Repeat = 1;
    while (I + 1 < Args.size() && Args[I + 1].rfind("--", 0) == 0) {
      const std::string Option = Args[++I];
      if (Option == "--clearmodifiers") continue;
      if (I + 1 < Args.size() && Option == "--repeat") Repeat = std::atoi(Args[I + 1].c_str());
      ++I;
    }
    N += 2 * Repeat;
  }
  return N;
}

bool WaitForButtonEvents(int Count, int TimeoutMs) {
  if (!Buttons()) return false;
  return WaitUntil([&] { return ButtonEventsReceived() >= Count; }, TimeoutMs);
}

void XDo(const std::vector<std::string>& Args) {
  const int Want = ButtonEventsReceived() + ButtonEventsOf(Args);
  std::vector<std::string> A{"xdotool"};
  A.insert(A.end(), Args.begin(), Args.end());
  pid_t Pid = Spawn(A);
  if (Pid <= 0) return;
  int Status = 0;
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    Application->ProcessMessages();
    ::usleep(2000);
  }
  WaitForButtonEvents(Want);
  XSync();
}

bool WaitForShown(QWidget* W, int TimeoutMs) {
  xcb_connection_t* C = Connection();
  if (!W || !C) return false;
  QWidget* Top = W->window();
  return WaitUntil(
      [&] {
        XSync();
        QWindow* Win = Top->windowHandle();
        if (!Top->isVisible() || !Win || !Win->isExposed()) return false;
        xcb_window_t Id = xcb_window_t(Win->winId());
        xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
        auto* R = xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Id, S->root, 0, 0), nullptr);
        if (!R) return false;
        const QPoint Server(R->dst_x, R->dst_y);
        std::free(R);
        return Top->mapToGlobal(QPoint(0, 0)) == Server;
      },
      TimeoutMs);
}

bool WaitForExposed(QWidget* W, int TimeoutMs) {
  if (!W || !Connection()) return false;
  QWidget* Top = W->window();
  return WaitUntil(
      [&] {
        XSync();
        QWindow* Win = Top->windowHandle();
        return Top->isVisible() && Win && Win->isExposed();
      },
      TimeoutMs);
}

TPoint ServerOrigin(QWidget* W) {
  xcb_connection_t* C = Connection();
  if (!W || !C) return TPoint{};
  xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
  xcb_window_t Id = xcb_window_t(W->window()->winId());
  auto* R = xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Id, S->root, 0, 0), nullptr);
  if (!R) return TPoint{};
  TPoint P{R->dst_x, R->dst_y};
  std::free(R);
  return P;
}

QImage GrabScreen(const TRect& R) {
  QScreen* S = QGuiApplication::primaryScreen();
  return S->grabWindow(0, R.Left, R.Top, R.Width(), R.Height()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabSettled(const TRect& R) {
  QImage Now = GrabScreen(R);
  WaitUntil([&] {
    XSync();
    QImage Again = GrabScreen(R);
    const bool Same = Again == Now;
    Now = Again;
    return Same;
  });
  return Now;
}

void ForceExpose(const TRect& R) {
  xcb_connection_t* C = Connection();
  if (!C || R.IsEmpty()) return;
  xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
  xcb_window_t Cover = xcb_generate_id(C);
  const uint32_t Values[] = {S->black_pixel, 1};
  xcb_create_window(C, XCB_COPY_FROM_PARENT, Cover, S->root, int16_t(R.Left), int16_t(R.Top), uint16_t(R.Width()),
                    uint16_t(R.Height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, S->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, Values);
  xcb_map_window(C, Cover);
  RoundTrip(C);
  xcb_destroy_window(C, Cover);
  XSync();
}

TForeignWindow::TForeignWindow(const TRect& R) {
  FConnection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(FConnection)) return;
  xcb_screen_t* S = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
  FWindow = xcb_generate_id(FConnection);
  const uint32_t Values[] = {S->white_pixel, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, S->root, int16_t(R.Left), int16_t(R.Top),
                    uint16_t(R.Width()), uint16_t(R.Height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, S->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, Values);
  xcb_map_window(FConnection, FWindow);
  WaitUntil([&] { return Viewable(); });
}

bool TForeignWindow::Viewable() {
  auto* A = xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, FWindow), nullptr);
  const bool Result = A && A->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(A);
  return Result;
}

TForeignWindow::~TForeignWindow() {
  if (!FConnection) return;
  if (FWindow) xcb_destroy_window(FConnection, FWindow);
  xcb_disconnect(FConnection);
  XSync();
}

void TForeignWindow::TakeFocus() {
  if (!FWindow) return;
  // What the application asked of the server so far (a grab) is in force.
  if (xcb_connection_t* C = Connection()) RoundTrip(C);
  xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_POINTER_ROOT, FWindow, XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
}
