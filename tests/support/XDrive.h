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

// A round trip to the X server, then every event the server had sent by
// then handled by the application (twice, for what handling them asked of
// the server in turn).
void XSync();

// Runs xdotool with Args, keeping the application running meanwhile (mouse
// loops and modal boxes run inside it), then XSync().
void XDo(const std::vector<std::string>& Args);

// Waits until W's top-level window is shown, exposed, and placed where the
// server says it is; whether it came to that within TimeoutMs.
bool WaitForShown(QWidget* W, int TimeoutMs = 10000);

// The server's screen pixels in R (in screen coordinates).
QImage GrabScreen(const TRect& R);

// Maps a window over R and removes it again, so that every window below
// gets a real expose from the server, and returns once the application has
// handled them.
void ForceExpose(const TRect& R);
