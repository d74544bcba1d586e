// File names are bytes: the file system holds them as it got them, valid
// UTF-8 or not. Only what is shown is decoded; a name that went through a
// text box or a file dialog comes back as the same bytes where the user did
// not edit it.
#pragma once

#include <cstddef>
#include <string>

// The length of the valid UTF-8 sequence that begins at byte At of S; 0 when
// the byte there begins none (a stray byte, an overlong form, a surrogate).
std::size_t Utf8SequenceLength(const std::string& S, std::size_t At);

// The text a user is shown for Name: valid UTF-8 as it is, every byte that
// is not part of valid UTF-8 as U+FFFD.
std::string ShownName(const std::string& Name);

// Whether Name is valid UTF-8 throughout.
bool IsValidUtf8(const std::string& Name);

// The bytes an answer stands for when the user was shown ShownName(Name) and
// answered Answer: the leading and trailing part the answer has in common
// with what was shown keep Name's own bytes; only the part in between is
// the answer's. An unedited answer gives Name itself.
std::string NameFromAnswer(const std::string& Name, const std::string& Answer);

// The path a file dialog's answer stands for, Proposed being the path the
// dialog was opened with (folder and name). Folders are found on the file
// system: a component that names no entry as written stands for the one
// entry of its folder shown that way. The name keeps the proposal's bytes
// where it was not edited, or names the one existing entry shown that way.
std::string PathFromAnswer(const std::string& Answer, const std::string& Proposed);
