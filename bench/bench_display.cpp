// Times the main window showing a picture: from selecting the file in the
// list to the picture painted in the picture area, at 100 % and at the zoom
// that fits the window. Best of N runs, in seconds, one line per file and zoom:
//   bench_display <runs> <file>...
// (display.sh compares the figures with the bare decoders.)
// bench-link: viewer
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QElapsedTimer>

#include "imaging/PGFileFormats.h"
#include "platform/core/Services.h"
#include "platform/gui/Forms.h"
#include "viewer/About.h"
#include "viewer/Main.h"

namespace fs = std::filesystem;

namespace {

// Seconds from choosing Name in the list to the picture painted.
double ShowOnce(TForm1* F, const std::string& Name, int Zoom) {
  F->Zoom->SetValue(Zoom);
  // Away from the file first, so that each run loads it afresh.
  F->FileBox1->SetItemIndex(-1);
  F->FileBox1Change(F);
  Application->ProcessMessages();
  QElapsedTimer T;
  T.start();
  for (int I = 0; I < F->FileBox1->Items()->Count(); ++I)
    if (F->FileBox1->GetItemFileName(I) == Name) F->FileBox1->SetItemIndex(I);
  F->FileBox1Change(F);
  F->ScrollBox->Repaint();
  return double(T.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_display <runs> <file>...\n");
    return 2;
  }
  const int Runs = std::atoi(argv[1]);
  const fs::path Work = fs::temp_directory_path() / ("pixmira-bench-display-" + std::to_string(getpid()));
  fs::create_directories(Work / "config");
  setenv("PIXMIRA_REGISTRY_DIR", (Work / "registry").c_str(), 1);
  Services().ConfigFolder = [Work] { return (Work / "config").string(); };
  // The window's first showing asks no questions.
  fs::create_directories(Work / "config" / "Tarnwick");
  std::FILE* Cfg = std::fopen((Work / "config" / "Tarnwick" / "Pixmira.cfg").c_str(), "w");
  if (Cfg) {
    std::fputs("SHOWTIPS=FALSE\nWIDTH=1024\nHEIGHT=768\n", Cfg);
    std::fclose(Cfg);
  }

  InitPGraphicUnit();
  Application->Initialize();
  AboutForm = new TAboutForm(Application);
  CommandLineFile = [&] { return fs::absolute(argv[2]).string(); };
  Application->CreateForm(Form1);
  TForm1* F = Form1;
  F->Show();
  Application->ProcessMessages();
  F->FilterBox->SetItemIndex(9);
  F->FilterBoxChange(F);

  for (int A = 2; A < argc; ++A) {
    const std::string Name = fs::path(argv[A]).filename().string();
    // The zoom that fits: the picture's size from a first showing.
    ShowOnce(F, Name, 100);
    const int W = F->NaturalWidth(), H = F->NaturalHeight();
    int Fit = 100;
    if (W > 0 && H > 0)
      Fit = std::max(1, std::min(100, std::min(F->ScrollBox->ClientWidth() * 100 / W,
                                              F->ScrollBox->ClientHeight() * 100 / H)));
    for (int Zoom : {100, Fit}) {
      double Best = 1e9;
      for (int R = 0; R < Runs; ++R) Best = std::min(Best, ShowOnce(F, Name, Zoom));
      std::printf("%s %d %.4f\n", Name.c_str(), Zoom, Best);
    }
  }
  delete F;
  fs::remove_all(Work);
  return 0;
}
