// The desktop's opener replaced for a test by a script of the same name
// first on PATH, which only writes down what it was asked to open; and
// documents that would leave a marker beside themselves if anything ran them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TStubOpener {
 public:
  // The script ends with ExitCode, as xdg-open does (3: no program found).
  explicit TStubOpener(int ExitCode = 0);
  ~TStubOpener();
  TStubOpener(const TStubOpener&) = delete;
  TStubOpener& operator=(const TStubOpener&) = delete;
  // What the opener was asked to open, one argument list a line.
  std::vector<std::string> Opened() const;
  // Whether the opener was asked to open Target (its one argument).
  bool Asked(const std::string& Target) const;

 private:
  std::string FFolder;
  std::string FSavedPath;
};

// The desktop's real opener left with nothing to open a file with, while
// this object lives: no desktop session, no applications or MIME defaults,
// no mailcap entries and no browser, all in Folder. Put back afterwards.
class TNoHandlerDesktop {
 public:
  explicit TNoHandlerDesktop(const std::string& Folder);
  ~TNoHandlerDesktop();
  TNoHandlerDesktop(const TNoHandlerDesktop&) = delete;
  TNoHandlerDesktop& operator=(const TNoHandlerDesktop&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The kinds of file a list may hold that must be opened, never run.
enum TDocumentKind { dkNativeProgram, dkScript, dkPicture };
const char* DocumentKindName(TDocumentKind Kind);
// Writes Path as a document of Kind: a native program or a "#!" script with
// the execute bit (each would leave Path + ".ran" when run), or a plain BMP.
void WriteDocument(const std::string& Path, TDocumentKind Kind);
