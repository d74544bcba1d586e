// Questions to the user asked from below the window layer (the pixel image
// library's warnings and save confirmations), so that code which needs no
// windows does not bring in the widget library. The window layer answers
// them with its message boxes as soon as it is part of the program; without
// it the text goes to stderr and the answer is the first button's.
#pragma once

#include <functional>
#include <string>

// Answers of message boxes: the button pressed. The values are the dialog
// results of modal windows (mrOk = 1 ...) and of MessageBox (IDOK = 1 ...).
enum TMsgDlgResult {
  idNone = 0,
  idOK = 1,
  idCancel = 2,
  idAbort = 3,
  idRetry = 4,
  idIgnore = 5,
  idYes = 6,
  idNo = 7,
  idAll = 8,
  idNoToAll = 9,
  idYesToAll = 10,
};

// MessageBox flags: the buttons in the low 4 bits, the icon above them.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONASTERISK = 0x40,
};

// Shows Text under Caption with the MB_* buttons and icon of Flags; returns
// the button pressed (id*).
using TMessageBoxService = std::function<int(const std::string& Text, const std::string& Caption, unsigned Flags)>;

// The one message box service of the process (the window layer installs its
// MessageBox here).
TMessageBoxService& MessageBoxService();

// The answer of a program without windows: Caption and Text on stderr, then
// the first button (OK, Abort, Yes or Retry).
int AnswerWithoutWindow(const std::string& Text, const std::string& Caption, unsigned Flags);

// Asks through the service.
int AskUser(const std::string& Text, const std::string& Caption, unsigned Flags);
