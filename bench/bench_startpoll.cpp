// Starts a program and polls the X screen until a picture of one known
// colour is on it: the time a user waits from starting a viewer on a file to
// seeing that picture. The same poll serves every viewer compared.
//   bench_startpoll <colour RRGGBB> <min pixels> <timeout s> <program> [args...]
// Prints the seconds; exit 1 on a timeout. The program is ended afterwards.
// bench-link: X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Now() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// Pixels of Colour on the screen, counted every 4th pixel each way (x16).
long CountColour(Display* D, unsigned long Colour) {
  const Window Root = DefaultRootWindow(D);
  XWindowAttributes A;
  XGetWindowAttributes(D, Root, &A);
  XImage* I = XGetImage(D, Root, 0, 0, unsigned(A.width), unsigned(A.height), AllPlanes, ZPixmap);
  if (!I) return 0;
  long N = 0;
  for (int Y = 0; Y < A.height; Y += 4)
    for (int X = 0; X < A.width; X += 4)
      if ((XGetPixel(I, X, Y) & 0xFFFFFF) == Colour) ++N;
  XDestroyImage(I);
  return N * 16;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_startpoll RRGGBB min-pixels timeout program [args...]\n");
    return 2;
  }
  const unsigned long Colour = std::strtoul(argv[1], nullptr, 16);
  const long Min = std::atol(argv[2]);
  const double Timeout = std::atof(argv[3]);
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const double Start = Now();
  const pid_t Child = fork();
  if (Child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  double Seen = -1;
  while (Now() - Start < Timeout) {
    if (CountColour(D, Colour) >= Min) {
      Seen = Now() - Start;
      break;
    }
    usleep(2000);
  }
  kill(Child, SIGTERM);
  waitpid(Child, nullptr, 0);
  XCloseDisplay(D);
  if (Seen < 0) {
    std::printf("timeout\n");
    return 1;
  }
  std::printf("%.4f\n", Seen);
  return 0;
}
