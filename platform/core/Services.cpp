#include "platform/core/Services.h"

#include <QDateTime>

#include <cstdio>

#include "platform/core/Classes.h"

namespace {

TDateTime SystemNow() {
  QDateTime N = QDateTime::currentDateTime();
  QDate D = N.date();
  QTime T = N.time();
  return EncodeDate(static_cast<Word>(D.year()), static_cast<Word>(D.month()), static_cast<Word>(D.day())) +
         EncodeTime(static_cast<Word>(T.hour()), static_cast<Word>(T.minute()), static_cast<Word>(T.second()),
                    static_cast<Word>(T.msec()));
}

void PrintException(TObject*, const std::exception& E) {
  if (dynamic_cast<const EAbort*>(&E)) return;
  std::fprintf(stderr, "%s\n", E.what());
}

}  // namespace

TCoreServices& Services() {
  static TCoreServices S{SystemNow, PrintException};
  return S;
}

void HandleCurrentException(TObject* Sender) {
  try {
    throw;
  } catch (const std::exception& E) {
    if (Services().HandleException) Services().HandleException(Sender, E);
  } catch (...) {
    if (Services().HandleException) Services().HandleException(Sender, Exception("Unknown exception"));
  }
}
