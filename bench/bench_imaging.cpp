// bench-link: imaging
//
// Colour reduction and scaling of a 24-bit photograph-like image against
// ImageMagick (/usr/bin/convert), netpbm (pnmquant), pngquant and libvips
// (vipsthumbnail, vips resize). Like is compared with like: every contestant
// is a whole process that reads the same file and writes the same kind of
// file (PPM; PNG for the pngquant rows), timed the same way. Our side is this
// program run again as "bench_imaging work <task> <in> <out>", which reads
// and writes with the library's own readers and writers. Each result's PSNR
// is measured against the source (scaled results: 25 % against the exact
// 4 x 4 block means of the source, 400 % brought back by 4 x 4 block means).
// Our saves end with fsync; each peer's run is followed by "sync <output>".
//
//   bench_imaging [work folder]   (default /tmp/bench_imaging)
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imaging/FormatSupport.h"
#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"

namespace {

struct TRGB {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Data;  // top-down R, G, B
};

// A deterministic 2048 x 1536 scene: sky gradient, sun, hills with value
// noise texture, buildings with windows (hard edges), fine stripes.
TRGB MakePhoto() {
  TRGB P{2048, 1536, std::vector<uint8_t>(size_t(2048) * 1536 * 3)};
  auto Hash = [](uint32_t X, uint32_t Y) {
    uint32_t H = X * 374761393u + Y * 668265263u;
    H = (H ^ (H >> 13)) * 1274126177u;
    return ((H ^ (H >> 16)) & 0xFFFF) / 65535.0;
  };
  auto Smooth = [&](double X, double Y) {
    const int X0 = int(std::floor(X)), Y0 = int(std::floor(Y));
    const double FX = X - X0, FY = Y - Y0, SX = FX * FX * (3 - 2 * FX), SY = FY * FY * (3 - 2 * FY);
    const double A = Hash(X0, Y0), B = Hash(X0 + 1, Y0), C = Hash(X0, Y0 + 1), D = Hash(X0 + 1, Y0 + 1);
    return (A + (B - A) * SX) * (1 - SY) + (C + (D - C) * SX) * SY;
  };
  auto Noise = [&](double X, double Y) {
    double Sum = 0, Amp = 0.5, F = 1.0 / 64;
    for (int O = 0; O < 6; ++O, Amp *= 0.5, F *= 2) Sum += Amp * Smooth(X * F + 17 * O, Y * F + 31 * O);
    return Sum;
  };
  for (int Y = 0; Y < P.Height; ++Y)
    for (int X = 0; X < P.Width; ++X) {
      double R, G, B;
      const double Hill = 900 + 120 * std::sin(X / 260.0) + 60 * std::sin(X / 77.0 + 1) + 80 * Noise(X, 0);
      const bool Building = (X / 180) % 3 == 1 && Y > 700 + (X / 180) % 5 * 40 && Y < Hill + 50;
      if (Building) {
        const bool Window = (X % 180) > 20 && (X % 180) < 160 && (X % 24) < 12 && (Y % 40) < 22;
        const double N = Noise(X * 3.0, Y * 3.0);
        R = Window ? 230 + 20 * N : 120 + 60 * N;
        G = Window ? 200 + 30 * N : 100 + 50 * N;
        B = Window ? 90 : 90 + 40 * N;
      } else if (Y < Hill) {
        const double T = Y / Hill;
        R = 70 + 120 * T, G = 120 + 90 * T, B = 230 - 40 * T;
        const double D = std::hypot(X - 1500.0, Y - 300.0);
        if (D < 140) R = 255, G = 240 - D / 4, B = 180 - D / 2;
        else if (D < 400) R += (400 - D) / 4, G += (400 - D) / 6;
        const double Cloud = Noise(X * 0.7, Y * 2.0);
        if (Cloud > 0.55) R += (Cloud - 0.55) * 300, G += (Cloud - 0.55) * 300, B += (Cloud - 0.55) * 200;
      } else {
        const double N = Noise(X * 2.0, Y * 2.0), F = Noise(X * 12.0, Y * 12.0);
        R = 40 + 80 * N + 40 * F, G = 90 + 110 * N + 30 * F, B = 30 + 40 * N;
        if (Y > 1300 && (X / 3) % 2) R += 25, G += 20, B += 15;  // fine stripes: a fence
      }
      uint8_t* Q = &P.Data[(size_t(Y) * P.Width + X) * 3];
      Q[0] = uint8_t(std::clamp(R, 0.0, 255.0));
      Q[1] = uint8_t(std::clamp(G, 0.0, 255.0));
      Q[2] = uint8_t(std::clamp(B, 0.0, 255.0));
    }
  return P;
}

void WritePPM(const TRGB& P, const std::string& Name) {
  std::ofstream F(Name, std::ios::binary);
  F << "P6\n" << P.Width << " " << P.Height << "\n255\n";
  F.write(reinterpret_cast<const char*>(P.Data.data()), std::streamsize(P.Data.size()));
}

TRGB ReadPPM(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  // Numbers of the header, comment lines skipped (vips writes one).
  auto Number = [&F] {
    while (F.good()) {
      const int C = F.peek();
      if (C == '#') {
        std::string Comment;
        std::getline(F, Comment);
      } else if (std::isspace(C)) {
        F.get();
      } else {
        break;
      }
    }
    int V = 0;
    F >> V;
    return V;
  };
  F >> Magic;
  W = Number(), H = Number(), Max = Number();
  F.get();
  TRGB P{W, H, std::vector<uint8_t>(size_t(W) * H * 3)};
  if (Magic != "P6" || Max != 255) return TRGB{};
  F.read(reinterpret_cast<char*>(P.Data.data()), std::streamsize(P.Data.size()));
  return P;
}

// Means of F x F blocks (exact for sizes that divide).
TRGB BlockMeans(const TRGB& P, int F) {
  TRGB Q{P.Width / F, P.Height / F, std::vector<uint8_t>(size_t(P.Width / F) * (P.Height / F) * 3)};
  for (int Y = 0; Y < Q.Height; ++Y)
    for (int X = 0; X < Q.Width; ++X)
      for (int C = 0; C < 3; ++C) {
        int Sum = 0;
        for (int J = 0; J < F; ++J)
          for (int I = 0; I < F; ++I) Sum += P.Data[(size_t(Y * F + J) * P.Width + X * F + I) * 3 + C];
        Q.Data[(size_t(Y) * Q.Width + X) * 3 + C] = uint8_t((Sum + F * F / 2) / (F * F));
      }
  return Q;
}

double PSNR(const TRGB& A, const TRGB& B) {
  if (A.Width != B.Width || A.Height != B.Height || A.Data.empty()) return NAN;
  double Sum = 0;
  for (size_t I = 0; I < A.Data.size(); ++I) {
    const double D = double(A.Data[I]) - B.Data[I];
    Sum += D * D;
  }
  const double MSE = Sum / double(A.Data.size());
  return MSE == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / MSE);
}

double Seconds(const std::function<void()>& Work, int Runs = 3) {
  double Best = 1e9;
  for (int R = 0; R < Runs; ++R) {
    const auto T0 = std::chrono::steady_clock::now();
    Work();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
  }
  return Best;
}

bool Have(const char* Tool) { return std::system((std::string("command -v ") + Tool + " >/dev/null 2>&1").c_str()) == 0; }


// Our side of one task, as a process of its own: the library reads In
// (by content and extension) and writes Out (by extension).
int Work(const std::string& Task, const std::string& In, const std::string& Out) {
  InitPGraphicUnit();
  PGPxMBinary = true;  // P6, as the peers write
  try {
    TPixelGraphic S, D;
    S.LoadFromFile(In);
    if (Task == "reduce-dither" || Task == "reduce-plain") {
      D.SetFormatAndSize(S.Width(), S.Height(), pgf8Bit);
      D.ReduceColors(&S, 256, false);
      D.SetDithering(Task == "reduce-dither");
      D.CopyPixelsFrom(&S);
    } else {
      const int Num = Task == "scale400" ? 4 : 1, Den = Task == "scale25" ? 4 : 1;
      D.SetFormatAndSize(S.Width() * Num / Den, S.Height() * Num / Den, pgf24Bit);
      D.CopyPixelsFrom(&S);
    }
    D.SetSaveConfirmation(0);
    D.SaveToFile(Out);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_imaging: %s\n", E.what());
    return 1;
  }
  return 0;
}

// Any output as RGB through netpbm (outside the timing).
TRGB ReadAny(const std::string& Name) {
  if (Name.size() > 4 && Name.substr(Name.size() - 4) == ".png") {
    const std::string Ppm = Name + ".ppm";
    std::system(("pngtopam " + Name + " | pamtopnm > " + Ppm + " 2>/dev/null").c_str());
    return ReadPPM(Ppm);
  }
  return ReadPPM(Name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "work") return Work(argv[2], argv[3], argv[4]);
  const std::string Self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string Dir = argc > 1 ? argv[1] : "/tmp/bench_imaging";
  std::filesystem::create_directories(Dir);
  const std::string Src = Dir + "/photo.ppm", SrcPng = Dir + "/photo.png";
  const TRGB Photo = MakePhoto();
  WritePPM(Photo, Src);
  std::system(("pnmtopng -compression 1 " + Src + " > " + SrcPng).c_str());
  const TRGB Quarter = BlockMeans(Photo, 4);
  std::printf("source: %s, %d x %d (%.1f MP)\n\n", Src.c_str(), Photo.Width, Photo.Height,
              Photo.Width * Photo.Height / 1e6);

  struct TPeer {
    const char* Name;
    std::string Command;  // %o for the output
  };
  struct TTask {
    const char* Name;
    std::string Work, In, Ext;
    std::vector<TPeer> Peers;
    std::function<double(const TRGB&)> Quality;
  };
  auto Against = [&](const TRGB& Ref) { return [&Ref](const TRGB& R) { return PSNR(Ref, R); }; };
  const std::string Convert = "/usr/bin/convert ";
  const std::vector<TTask> Tasks = {
      {"256 colours, dithered", "reduce-dither", Src, ".ppm",
       {{"convert", Convert + Src + " -dither FloydSteinberg -colors 256 %o"},
        {"pnmquant", "pnmquant -floyd 256 " + Src + " > %o 2>/dev/null"}},
       Against(Photo)},
      {"256 colours, dithered", "reduce-dither", SrcPng, ".png",
       {{"pngquant", "pngquant --force --speed 3 --output %o 256 " + SrcPng}},
       Against(Photo)},
      {"256 colours, not dithered", "reduce-plain", Src, ".ppm",
       {{"convert", Convert + Src + " +dither -colors 256 %o"},
        {"pnmquant", "pnmquant -nofloyd 256 " + Src + " > %o 2>/dev/null"}},
       Against(Photo)},
      {"256 colours, not dithered", "reduce-plain", SrcPng, ".png",
       {{"pngquant", "pngquant --force --nofs --speed 3 --output %o 256 " + SrcPng}},
       Against(Photo)},
      {"scale 25 %", "scale25", Src, ".ppm",
       {{"convert", Convert + Src + " -resize 25% %o"},
        {"vipsthumb", "vipsthumbnail " + Src + " --size 512x384 -o %o"}},
       Against(Quarter)},
      {"scale 400 %", "scale400", Src, ".ppm",
       {{"convert", Convert + Src + " -resize 400% %o"}, {"vips", "vips resize " + Src + " %o 4"}},
       [&](const TRGB& R) { return PSNR(Photo, BlockMeans(R, 4)); }},
  };

  std::printf("%-28s %-10s %8s %8s %7s %8s %8s\n", "task", "peer", "ours s", "peer s", "ratio", "our dB", "peer dB");
  for (const TTask& T : Tasks) {
    const std::string OurOut = Dir + "/ours" + T.Ext;
    const std::string OurCmd = "'" + Self + "' work " + T.Work + " " + T.In + " " + OurOut;
    const double Ours = Seconds([&] { std::system(OurCmd.c_str()); });
    const double OurQ = T.Quality(ReadAny(OurOut));
    for (const TPeer& P : T.Peers) {
      const std::string Tool = std::string(P.Command, 0, P.Command.find(' '));
      if (!Have(Tool.c_str())) {
        std::printf("%-28s %-10s (not installed)\n", T.Name, P.Name);
        continue;
      }
      const std::string Out = Dir + "/" + P.Name + T.Ext;
      std::string Cmd = P.Command;
      Cmd.replace(Cmd.find("%o"), 2, Out);
      // Our save ends with fsync (temporary file, rename): the peer's output
      // is made as durable inside its timing.
      Cmd = "{ " + Cmd + "; } && sync " + Out;
      const double Peer = Seconds([&] { std::system(Cmd.c_str()); });
      std::printf("%-28s %-10s %8.3f %8.3f %7.2f %8.2f %8.2f\n", T.Name, P.Name, Ours, Peer, Ours / Peer, OurQ,
                  T.Quality(ReadAny(Out)));
    }
  }
  std::printf("\nratio = our seconds / peer seconds (below 1: we are faster); whole processes, best of 3, file to file.\n");
  return 0;
}
