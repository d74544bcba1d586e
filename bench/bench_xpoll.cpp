// Times a viewer as a user sees it, on a running X server with a window
// manager: from starting it, or from a key press, to a picture of a known
// colour on its window. Every viewer compared is watched the same way: one
// row of pixels across the middle of each window the program opened, read
// every 2 ms (a few pixels, so that the poll does not load the X server the
// viewer draws through).
//
//   bench_xpoll [--timeout S] [--key KEYSYM | --click X,Y...] WAIT... -- program [args...]
//
// WAIT is RRGGBB:tolerance:count: at least count pixels of the row within
// tolerance (each channel) of the colour. The first WAIT is waited for from
// the start; each further one from a press of KEYSYM (Right by default), or
// a click of the left button at X,Y of the program's window (the first
// --click for the first press, the next for the next, the last for the
// rest), sent through the XTEST extension once the window has had 300 ms to
// settle.
// Prints one line per WAIT: the wall seconds, then the processor seconds the
// program spent in the same span (user + system, all its threads and the
// children it waited for; several cores make it larger than the wall time);
// exit 1 on a timeout. The program is ended afterwards.
// bench-link: X11 Xtst
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// Processor seconds of process P so far, its waited-for children included.
double ProcessSeconds(pid_t P) {
  char Name[64];
  std::snprintf(Name, sizeof Name, "/proc/%d/stat", int(P));
  FILE* F = std::fopen(Name, "r");
  if (!F) return 0;
  char Line[1024] = {};
  const std::size_t N = std::fread(Line, 1, sizeof Line - 1, F);
  std::fclose(F);
  Line[N] = 0;
  const char* After = std::strrchr(Line, ')');  // the name may hold spaces
  unsigned long long Ticks[4] = {};
  if (!After || std::sscanf(After + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &Ticks[0],
                            &Ticks[1], &Ticks[2], &Ticks[3]) != 4)
    return 0;
  return double(Ticks[0] + Ticks[1] + Ticks[2] + Ticks[3]) / double(sysconf(_SC_CLK_TCK));
}

struct TWait {
  int R = 0, G = 0, B = 0, Tolerance = 0;
  long Count = 0;
};

bool ParseWait(const char* Text, TWait& W) {
  unsigned Colour = 0;
  if (std::sscanf(Text, "%6x:%d:%ld", &Colour, &W.Tolerance, &W.Count) != 3) return false;
  W.R = int(Colour >> 16) & 255, W.G = int(Colour >> 8) & 255, W.B = int(Colour) & 255;
  return true;
}

// The window manager's client windows (_NET_CLIENT_LIST).
std::vector<Window> Clients(Display* D) {
  static const Atom List = XInternAtom(D, "_NET_CLIENT_LIST", False);
  Atom Type;
  int Format;
  unsigned long N = 0, After = 0;
  unsigned char* Data = nullptr;
  std::vector<Window> Out;
  if (XGetWindowProperty(D, DefaultRootWindow(D), List, 0, 4096, False, XA_WINDOW, &Type, &Format, &N, &After,
                         &Data) == Success &&
      Data) {
    const auto* W = reinterpret_cast<const unsigned long*>(Data);
    Out.assign(W, W + N);
    XFree(Data);
  }
  return Out;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window may close between calls

// Pixels matching Wait on the middle row of window Win, read from the screen.
long Matching(Display* D, Window Win, const TWait& Wait) {
  XWindowAttributes A;
  if (!XGetWindowAttributes(D, Win, &A) || A.map_state != IsViewable || A.width < 1 || A.height < 1) return 0;
  int X = 0, Y = 0;
  Window Child;
  XTranslateCoordinates(D, Win, DefaultRootWindow(D), 0, 0, &X, &Y, &Child);
  const int ScreenW = DisplayWidth(D, DefaultScreen(D)), ScreenH = DisplayHeight(D, DefaultScreen(D));
  const int Row = Y + A.height / 2, X0 = std::max(0, X), X1 = std::min(ScreenW, X + A.width);
  if (Row < 0 || Row >= ScreenH || X1 <= X0) return 0;
  XImage* I = XGetImage(D, DefaultRootWindow(D), X0, Row, unsigned(X1 - X0), 1, AllPlanes, ZPixmap);
  if (!I) return 0;
  long N = 0;
  for (int P = 0; P < X1 - X0; ++P) {
    const unsigned long V = XGetPixel(I, P, 0);
    const int R = int(V >> 16) & 255, G = int(V >> 8) & 255, B = int(V) & 255;
    if (std::abs(R - Wait.R) <= Wait.Tolerance && std::abs(G - Wait.G) <= Wait.Tolerance &&
        std::abs(B - Wait.B) <= Wait.Tolerance)
      ++N;
  }
  XDestroyImage(I);
  return N;
}

// Polls every 2 ms until a window opened since the start shows Wait; the
// seconds from Start, or -1 after Timeout. Shown is that window.
double Poll(Display* D, const std::vector<Window>& Before, const TWait& Wait, double Start, double Timeout,
            Window& Shown) {
  while (Now() - Start < Timeout) {
    for (Window W : Clients(D))
      if (std::find(Before.begin(), Before.end(), W) == Before.end() && Matching(D, W, Wait) >= Wait.Count) {
        Shown = W;
        return Now() - Start;
      }
    usleep(2000);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  double Timeout = 30;
  std::string Key = "Right";
  std::vector<std::pair<int, int>> Clicks;
  std::vector<TWait> Waits;
  int A = 1;
  for (; A < argc && std::strcmp(argv[A], "--") != 0; ++A) {
    if (!std::strcmp(argv[A], "--timeout") && A + 1 < argc) {
      Timeout = std::atof(argv[++A]);
    } else if (!std::strcmp(argv[A], "--key") && A + 1 < argc) {
      Key = argv[++A];
    } else if (!std::strcmp(argv[A], "--click") && A + 1 < argc) {
      int X = 0, Y = 0;
      if (std::sscanf(argv[++A], "%d,%d", &X, &Y) == 2) Clicks.emplace_back(X, Y);
    } else {
      TWait W;
      if (!ParseWait(argv[A], W)) break;
      Waits.push_back(W);
    }
  }
  if (Waits.empty() || A + 1 >= argc || std::strcmp(argv[A], "--") != 0) {
    std::fprintf(stderr, "usage: bench_xpoll [--timeout S] [--key KEYSYM | --click X,Y...] RRGGBB:tol:count... -- program [args...]\n");
    return 2;
  }
  Display* D = XOpenDisplay(nullptr);
  int Ev, Er, Major, Minor;
  if (!D || !XTestQueryExtension(D, &Ev, &Er, &Major, &Minor)) {
    std::fprintf(stderr, "bench_xpoll: no X display with the XTEST extension\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const KeyCode Code = XKeysymToKeycode(D, XStringToKeysym(Key.c_str()));
  const std::vector<Window> Before = Clients(D);

  const pid_t Child = fork();
  if (Child == 0) {
    execvp(argv[A + 1], argv + A + 1);
    _exit(127);
  }
  int Result = 0;
  double Start = Now(), CpuStart = 0;
  Window Shown = None;
  for (std::size_t I = 0; I < Waits.size(); ++I) {
    if (I > 0) {
      // Let the window settle (the viewer may still draw or read ahead).
      usleep(300000);
      if (!Clicks.empty()) {
        const auto [ClickX, ClickY] = Clicks[std::min(I - 1, Clicks.size() - 1)];
        int X = 0, Y = 0;
        Window Under;
        XTranslateCoordinates(D, Shown, DefaultRootWindow(D), ClickX, ClickY, &X, &Y, &Under);
        XTestFakeMotionEvent(D, -1, X, Y, 0);
        XSync(D, False);
        Start = Now();
        CpuStart = ProcessSeconds(Child);
        XTestFakeButtonEvent(D, 1, True, 0);
        XTestFakeButtonEvent(D, 1, False, 0);
      } else {
        Start = Now();
        CpuStart = ProcessSeconds(Child);
        XTestFakeKeyEvent(D, Code, True, 0);
        XTestFakeKeyEvent(D, Code, False, 0);
      }
      XFlush(D);
    }
    const double Seen = Poll(D, Before, Waits[I], Start, Timeout, Shown);
    if (Seen < 0) {
      std::printf("timeout\n");
      Result = 1;
      break;
    }
    std::printf("%.4f %.3f\n", Seen, ProcessSeconds(Child) - CpuStart);
    std::fflush(stdout);
  }
  kill(Child, SIGTERM);
  waitpid(Child, nullptr, 0);
  XCloseDisplay(D);
  return Result;
}
