// Ending signals taken as a request to stop: the handler only notes the
// signal, the event loop runs the request on the main thread and answers an
// open message box with its cancelling button; the handlers from before come
// back with the watch's end, and an ignored signal stays ignored.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/gui/Dialogs.h"
#include "platform/gui/EndingSignals.h"
#include "platform/gui/Forms.h"

namespace {

volatile std::sig_atomic_t EarlierHandlerRan = 0;
void EarlierHandler(int Signal) { EarlierHandlerRan = Signal; }

// Puts a signal's disposition back as it was.
struct TKeptDisposition {
  int Signal;
  struct sigaction Old;
  explicit TKeptDisposition(int S) : Signal(S) { ::sigaction(S, nullptr, &Old); }
  ~TKeptDisposition() { ::sigaction(Signal, &Old, nullptr); }
};

void SetHandler(int Signal, void (*Handler)(int)) {
  struct sigaction A = {};
  A.sa_handler = Handler;
  sigemptyset(&A.sa_mask);
  ::sigaction(Signal, &A, nullptr);
}

TEST(EndingSignals, ASignalAnswersTheOpenBoxWithItsCancellingButton) {
  ResetDialogServices();  // the real message box
  struct {
    int Signal;
    TMsgDlgButtons Buttons;
    int Answer;
  } Cases[] = {
      {SIGTERM, MsgDlgButton(mbAbort) | MsgDlgButton(mbIgnore), idAbort},
      {SIGINT, mbYesNoCancel, idCancel},
      {SIGHUP, mbOKOnly, idOK},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(strsignal(C.Signal));
    TKeptDisposition Kept(C.Signal);
    SetHandler(C.Signal, EarlierHandler);
    EarlierHandlerRan = 0;
    int Seen = 0;
    {
      TEndingSignalWatch Watch([&](int S) { Seen = S; });
      EXPECT_EQ(Watch.Caught(), 0);
      // Only noted: nothing runs until the event loop (here the box's) looks.
      ::raise(C.Signal);
      EXPECT_EQ(Seen, 0);
      EXPECT_EQ(Watch.Caught(), C.Signal);
      // Should the box stay, the test ends it rather than wait for ever.
      bool Stayed = false;
      QTimer Fallback;
      Fallback.setSingleShot(true);
      QObject::connect(&Fallback, &QTimer::timeout, [&] {
        Stayed = true;
        if (QWidget* Box = QApplication::activeModalWidget()) Box->hide();
      });
      Fallback.start(20000);
      EXPECT_EQ(MessageDlg("Waiting for an answer", mtWarning, C.Buttons), C.Answer);
      EXPECT_FALSE(Stayed);
      EXPECT_EQ(Seen, C.Signal);
      EXPECT_EQ(EarlierHandlerRan, 0);
    }
    // The handler from before is back.
    ::raise(C.Signal);
    EXPECT_EQ(EarlierHandlerRan, C.Signal);
  }
}

TEST(EndingSignals, AnIgnoredSignalStaysIgnored) {
  TKeptDisposition Kept(SIGHUP);
  SetHandler(SIGHUP, SIG_IGN);
  int Seen = 0;
  {
    TEndingSignalWatch Watch([&](int S) { Seen = S; });
    ::raise(SIGHUP);
    Application->ProcessMessages();
    EXPECT_EQ(Watch.Caught(), 0);
  }
  EXPECT_EQ(Seen, 0);
  struct sigaction Now;
  ::sigaction(SIGHUP, nullptr, &Now);
  EXPECT_EQ(Now.sa_handler, SIG_IGN);
}

}  // namespace
