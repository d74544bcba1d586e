// bench-link: viewer
// The thumbnail sheet of a folder, from the command to the last cell drawn:
//   bench_thumbs <folder> <sheet.bmp> [cell] [--split | --cells <dir>]
// loads every picture file of the folder (sorted by name) into a sheet of
// cell x cell thumbnails (64 by default) on an off-screen window, and writes
// the sheet as a BMP. With --split it then reports on stderr how the time
// splits between decoding the files and scaling them into their cells
// (measured in a second, separate pass over the same files). With --cells
// it then writes each file's picture as its cell shows it (the picture
// rectangle, without the frame drawn round the cell) to <dir>/<name>.bmp,
// for comparing the thumbnails' quality.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PGFileFormats.h"
#include "platform/gui/Forms.h"
#include "viewer/ImageLoad.h"
#include "viewer/ThumbRead.h"
#include "viewer/Thumbnail.h"

namespace {
double Since(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_thumbs <folder> <sheet.bmp> [cell] [--split | --cells <dir>]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int Cell = argc > 3 ? std::atoi(argv[3]) : 64;
  const bool Split = argc > 4 && std::string(argv[4]) == "--split";
  const std::string CellsDir = argc > 5 && std::string(argv[4]) == "--cells" ? argv[5] : "";
  InitPGraphicUnit();
  Application->Initialize();
  std::vector<std::string> Files;
  for (const auto& E : std::filesystem::directory_iterator(argv[1]))
    if (E.is_regular_file() && GetImageTypeIndex(E.path().filename().string()) != 0) Files.push_back(E.path().string());
  std::sort(Files.begin(), Files.end());

  const auto Start = std::chrono::steady_clock::now();
  {
    TForm Form(nullptr);
    Form.SetBounds(0, 0, 1000, 800);
    auto* Box = new TScrollBox(&Form);
    Box->SetParent(&Form);
    Box->SetAlign(alClient);
    auto* TH = new TThumbnail(Box);
    TH->Font()->SetHeight(-9);
    for (const std::string& F : Files) TH->FileList()->Add(F);
    TH->SetLayout(tlAuto, 3, 3, Cell, Cell, 10, 10);
    if (!TH->SheetReady() || !TH->GetSheetCanvas()) return 1;
    TBitmap Out;
    Out.SetSize(TH->Width(), TH->Height());
    Out.Canvas()->CopyRect(Rect(0, 0, TH->Width(), TH->Height()), TH->GetSheetCanvas(),
                           Rect(0, 0, TH->Width(), TH->Height()));
    Out.SaveToFile(argv[2]);
  }
  const double Total = Since(Start);
  if (!CellsDir.empty()) {
    for (const std::string& F : Files) {
      TCellPicture P = ReadCellPicture(F, Cell, Cell);
      if (!P.Graphic) continue;
      const TRect R = ThumbPictureRect(P.Width, P.Height, Cell, Cell);
      TBitmap Out;
      Out.SetPixelFormat(pf24bit);
      Out.SetSize(R.Width(), R.Height());
      Out.Canvas()->StretchDraw(Rect(0, 0, R.Width(), R.Height()), P.Graphic);
      Out.SaveToFile(CellsDir + "/" + std::filesystem::path(F).stem().string() + ".bmp");
    }
  }
  if (!Split) {
    DonePGraphicUnit();
    return 0;
  }

  // The split: decoding alone, then scaling the decoded pictures alone.
  double Decode = 0, Scale = 0;
  {
    TBitmap Target;
    Target.SetSize(Cell, Cell);
    for (const std::string& F : Files) {
      auto T = std::chrono::steady_clock::now();
      TCellPicture P = ReadCellPicture(F, Cell, Cell);
      Decode += Since(T);
      if (!P.Graphic) continue;
      T = std::chrono::steady_clock::now();
      Target.Canvas()->StretchDraw(ThumbPictureRect(P.Width, P.Height, Cell, Cell), P.Graphic);
      Scale += Since(T);
    }
  }
  std::fprintf(stderr, "files %zu  sheet %.3f s  (decode %.3f s, scale %.3f s in a separate pass)\n",
               Files.size(), Total, Decode, Scale);
  DonePGraphicUnit();
  return 0;
}
