/*
 * Reports a question to the user through whatever function is installed as the process's message
 * box service, or on stderr when none is installed, and answers with a button.
 */
#include "platform/core/MessageService.h"

#include <cstdio>

int AnswerWithoutWindow(const std::string& Text, const std::string& Caption, unsigned Flags) {
  std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  // The low four bits pick the button set, so icon bits like MB_ICONWARNING (0x30) do not change
  // the answer.
  switch (Flags & 0x0F) {
    case MB_ABORTRETRYIGNORE: return idAbort;
    case MB_YESNOCANCEL:
    case MB_YESNO: return idYes;
    case MB_RETRYCANCEL: return idRetry;
    default: return idOK;
  }
}

TMessageBoxService& MessageBoxService() {
  static TMessageBoxService Service = AnswerWithoutWindow;
  return Service;
}

int AskUser(const std::string& Text, const std::string& Caption, unsigned Flags) {
  TMessageBoxService& S = MessageBoxService();
  return S ? S(Text, Caption, Flags) : AnswerWithoutWindow(Text, Caption, Flags);
}
