#include "support/XDrive.h"

#include <chrono>
#include <cstdlib>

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

void XSync() {
  xcb_connection_t* C = Connection();
  for (int I = 0; I < 2; ++I) {
    if (C) RoundTrip(C);
    Application->ProcessMessages();
  }
}

void XDo(const std::vector<std::string>& Args) {
  std::vector<std::string> A{"xdotool"};
  A.insert(A.end(), Args.begin(), Args.end());
  pid_t Pid = Spawn(A);
  if (Pid <= 0) return;
  int Status = 0;
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    Application->ProcessMessages();
    ::usleep(2000);
  }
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

QImage GrabScreen(const TRect& R) {
  QScreen* S = QGuiApplication::primaryScreen();
  return S->grabWindow(0, R.Left, R.Top, R.Width(), R.Height()).toImage().convertToFormat(QImage::Format_RGB32);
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
