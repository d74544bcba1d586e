// Driving the application under a real X server (see XSession.h): every
// helper here waits for what the server and the application report (a round
// trip, a window shown, an expose handled, a condition met), never for a
// fixed time, so that a loaded machine only makes the tests slower.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "platform/core/Types.h"

class QWidget;

// Runs the application's events until Done() holds or TimeoutMs pass;
// whether it holds.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 10000);

// Every event the X server had sent by now handled by the application, and
// then what handling them asked of the server (twice).
void XSync();

// Runs xdotool with Args, keeping the application running meanwhile (mouse
// loops and modal boxes run inside it), waits until the application has
// received the button presses and releases that Args make, then XSync().
void XDo(const std::vector<std::string>& Args);

// The pointer button presses and releases this program has received from
// the server so far. A press on a managed window is held back by the server
// until the window manager has looked at it, while a move (a warp) is not:
// a step that presses must wait for its button events before the next one
// moves the pointer, or the press lands where the pointer has gone since.
int ButtonEventsReceived();

// How many button presses and releases xdotool makes for Args ("click"
// makes two for each repeat, "mousedown" and "mouseup" one each).
int ButtonEventsOf(const std::vector<std::string>& Args);

// Runs the application's events until it has received Count button events
// in all (see ButtonEventsReceived) or TimeoutMs pass; whether it has.
bool WaitForButtonEvents(int Count, int TimeoutMs = 10000);

// Waits until W's top-level window is shown, exposed, and placed where the
// server says it is; whether it came to that within TimeoutMs.
bool WaitForShown(QWidget* W, int TimeoutMs = 10000);

// Waits until W's top-level window is shown and exposed, wherever the
// application believes it lies; whether it came to that within TimeoutMs.
bool WaitForExposed(QWidget* W, int TimeoutMs = 10000);

// Where the server has W's top-level window: the screen point of its
// top-left corner (what a user clicks on), whatever the application believes.
TPoint ServerOrigin(QWidget* W);

// The server's screen pixels in R (in screen coordinates).
QImage GrabScreen(const TRect& R);

// The server's screen pixels in R once the application has painted what it
// was going to paint there: two grabs a round trip apart agree.
QImage GrabSettled(const TRect& R);

// Maps a window over R and removes it again, so that every window below
// gets a real expose from the server, and returns once the application has
// handled them.
void ForceExpose(const TRect& R);

// A window of another X client, at R on the screen (mapped once the
// constructor returns: a window manager may give it the focus then).
class TForeignWindow {
 public:
  explicit TForeignWindow(const TRect& R);
  ~TForeignWindow();
  TForeignWindow(const TForeignWindow&) = delete;
  TForeignWindow& operator=(const TForeignWindow&) = delete;
  // Takes the input focus from the application (once the server has done
  // what the application asked of it so far); runs no events.
  void TakeFocus();

 private:
  bool Viewable();
  struct xcb_connection_t* FConnection = nullptr;
  unsigned FWindow = 0;
};
