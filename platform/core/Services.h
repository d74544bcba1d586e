// Replaceable services of the core: each is a plain function slot with a real
// default, which tests overwrite to run headless and decide the answers.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/core/SysUtils.h"

class TObject;

struct TCoreServices {
  // The clock behind Now (local time).
  std::function<TDateTime()> Now;

  // Told about an exception that left an event handler, timer or thread
  // hand-over. The default writes the message to stderr; the window layer
  // routes it to the application's handler.
  std::function<void(TObject* Sender, const std::exception& E)> HandleException;
};

// The one set of core services of the process.
TCoreServices& Services();

// Inside a catch block: hands the exception being handled to
// Services().HandleException (anything not derived from std::exception as an
// Exception "Unknown exception"). EAbort is handed over too; the handler
// keeps it silent.
void HandleCurrentException(TObject* Sender);
