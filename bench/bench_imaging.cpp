// bench-link: imaging
//
// Colour reduction and scaling of a 24-bit photograph-like image against
// ImageMagick (/usr/bin/convert), netpbm (pnmquant), pngquant and libvips
// (vipsthumbnail, vips resize). Like is compared with like: every contestant
// is a whole process that reads the same file and writes the same kind of
// file (PPM; PNG for the pngquant rows), timed the same way. Our side is this
// program run again as "bench_imaging work <task> <in> <out>", which reads
// and writes with the library's own readers and writers. The contestants of
// a task run in turn, round after round; the median and minimum of each are
// printed. Each result's PSNR is measured against the source (scaled
// results: 25 % against the scene itself drawn at that size, 400 % brought
// back by 4 x 4 block means). Our saves end with fsync; each peer's run is
// followed by "sync <output>". ROUNDS in the environment sets the rounds.
//
//   bench_imaging [work folder]   (default /tmp/bench_imaging)
#include <algorithm>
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

#include <sys/resource.h>

#include "imaging/FormatSupport.h"
#include "imaging/PGFileFormats.h"
#include "imaging/PixelGraphic.h"

namespace {

struct TRGB {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Data;  // top-down R, G, B
};

// A deterministic scene of 2048 x 1536 units: sky gradient, sun, hills with
// value-noise texture, buildings with windows (hard edges), fine stripes.
// Defined at every point, so that it can be drawn at any size.
struct TScene {
  static double Hash(int X, int Y) {
    uint32_t H = uint32_t(X) * 374761393u + uint32_t(Y) * 668265263u;
    H = (H ^ (H >> 13)) * 1274126177u;
    return ((H ^ (H >> 16)) & 0xFFFF) / 65535.0;
  }
  static double Smooth(double X, double Y) {
    const int X0 = int(std::floor(X)), Y0 = int(std::floor(Y));
    const double FX = X - X0, FY = Y - Y0, SX = FX * FX * (3 - 2 * FX), SY = FY * FY * (3 - 2 * FY);
    const double A = Hash(X0, Y0), B = Hash(X0 + 1, Y0), C = Hash(X0, Y0 + 1), D = Hash(X0 + 1, Y0 + 1);
    return (A + (B - A) * SX) * (1 - SY) + (C + (D - C) * SX) * SY;
  }
  static double Noise(double X, double Y) {
    double Sum = 0, Amp = 0.5, F = 1.0 / 64;
    for (int O = 0; O < 6; ++O, Amp *= 0.5, F *= 2) Sum += Amp * Smooth(X * F + 17 * O, Y * F + 31 * O);
    return Sum;
  }
  // The colour at (X, Y), each channel 0..255.
  static void At(double X, double Y, double& R, double& G, double& B) {
    const long XI = long(std::floor(X)), YI = long(std::floor(Y));
    const double Hill = 900 + 120 * std::sin(X / 260.0) + 60 * std::sin(X / 77.0 + 1) + 80 * Noise(X, 0);
    const bool Building = (XI / 180) % 3 == 1 && Y >= 701 + (XI / 180) % 5 * 40 && Y < Hill + 50;
    if (Building) {
      const bool Window = (XI % 180) > 20 && (XI % 180) < 160 && (XI % 24) < 12 && (YI % 40) < 22;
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
      if (Y >= 1301 && (XI / 3) % 2) R += 25, G += 20, B += 15;  // fine stripes: a fence
    }
    R = std::clamp(R, 0.0, 255.0), G = std::clamp(G, 0.0, 255.0), B = std::clamp(B, 0.0, 255.0);
  }
};

// The scene drawn at Width x Height. Samples 1: each pixel the point at its
// corner (the source photo). More: each pixel the mean of Samples x Samples
// points spread evenly over its area.
TRGB DrawScene(int Width, int Height, int Samples) {
  TRGB P{Width, Height, std::vector<uint8_t>(size_t(Width) * Height * 3)};
  const double Unit = 2048.0 / Width;
  const double Off = Samples == 1 ? 0.0 : 0.5 / Samples, Round = Samples == 1 ? 0.0 : 0.5;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      double SR = 0, SG = 0, SB = 0;
      for (int J = 0; J < Samples; ++J)
        for (int I = 0; I < Samples; ++I) {
          double R, G, B;
          TScene::At((X + Off + double(I) / Samples) * Unit, (Y + Off + double(J) / Samples) * Unit, R, G, B);
          SR += R, SG += G, SB += B;
        }
      const double N = double(Samples) * Samples;
      uint8_t* Q = &P.Data[(size_t(Y) * Width + X) * 3];
      Q[0] = uint8_t(SR / N + Round), Q[1] = uint8_t(SG / N + Round), Q[2] = uint8_t(SB / N + Round);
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

// Each command run in turn for Rounds rounds (ours, peer, ours, peer...) so
// that a busy moment of the machine falls on both alike: the median and the
// minimum of its wall seconds and the median of its processor seconds (user +
// system of the whole process tree: a peer on several cores shows more than
// its wall time). A run that fails is left out, with a note.
struct TTimes {
  double Median = NAN, Minimum = NAN, Cpu = NAN;
};
double ChildrenSeconds() {
  rusage U;
  getrusage(RUSAGE_CHILDREN, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}
double Median(std::vector<double> V) {
  if (V.empty()) return NAN;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}
std::vector<TTimes> Interleaved(const std::vector<std::string>& Commands, int Rounds) {
  std::vector<std::vector<double>> Wall(Commands.size()), Cpu(Commands.size());
  for (int R = 0; R < Rounds; ++R)
    for (std::size_t C = 0; C < Commands.size(); ++C) {
      const double C0 = ChildrenSeconds();
      const auto T0 = std::chrono::steady_clock::now();
      const int Status = std::system(Commands[C].c_str());
      const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
      if (Status != 0) {
        std::printf("note: run %d of \"%s\" failed, left out\n", R + 1, Commands[C].c_str());
        continue;
      }
      Wall[C].push_back(Seconds);
      Cpu[C].push_back(ChildrenSeconds() - C0);
    }
  std::vector<TTimes> Out;
  for (std::size_t C = 0; C < Commands.size(); ++C)
    Out.push_back({Median(Wall[C]), Wall[C].empty() ? NAN : *std::min_element(Wall[C].begin(), Wall[C].end()),
                   Median(Cpu[C])});
  return Out;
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
  const TRGB Photo = DrawScene(2048, 1536, 1);
  WritePPM(Photo, Src);
  std::system(("pnmtopng -compression 1 " + Src + " > " + SrcPng).c_str());
  // Scaling to 25 % is scored against the scene itself drawn at that size
  // (each pixel the mean of 8 x 8 points of the scene over its area, points
  // between the photo's own samples), not against any filter of the photo's
  // pixels, ours or a peer's.
  const TRGB Quarter = DrawScene(512, 384, 8);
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
       {{"pngquant", "pngquant --force --output %o 256 " + SrcPng},
        {"pngquant-s11", "pngquant --force --speed 11 --output %o 256 " + SrcPng}},
       Against(Photo)},
      {"256 colours, not dithered", "reduce-plain", Src, ".ppm",
       {{"convert", Convert + Src + " +dither -colors 256 %o"},
        {"pnmquant", "pnmquant -nofloyd 256 " + Src + " > %o 2>/dev/null"}},
       Against(Photo)},
      {"256 colours, not dithered", "reduce-plain", SrcPng, ".png",
       {{"pngquant", "pngquant --force --nofs --output %o 256 " + SrcPng},
        {"pngquant-s11", "pngquant --force --nofs --speed 11 --output %o 256 " + SrcPng}},
       Against(Photo)},
      {"scale 25 %", "scale25", Src, ".ppm",
       {{"convert", Convert + Src + " -resize 25% %o"},
        {"vipsthumb", "vipsthumbnail " + Src + " --size 512x384 -o %o"}},
       Against(Quarter)},
      {"scale 400 %", "scale400", Src, ".ppm",
       {{"convert", Convert + Src + " -resize 400% %o"}, {"vips", "vips resize " + Src + " %o 4"}},
       [&](const TRGB& R) { return PSNR(Photo, BlockMeans(R, 4)); }},
  };

  const int Rounds = std::getenv("ROUNDS") ? std::max(1, std::atoi(std::getenv("ROUNDS"))) : 5;
  std::printf("%-28s %-13s %8s %8s %8s %8s %8s %8s %9s %7s %7s\n", "task", "peer", "ours med", "ours min",
              "ours cpu", "peer med", "peer min", "peer cpu", "ours/peer", "our dB", "peer dB");
  // With BENCH_RECORD set, each line is also appended there for bench/figures.sh.
  FILE* Record = std::getenv("BENCH_RECORD") ? std::fopen(std::getenv("BENCH_RECORD"), "a") : nullptr;
  for (const TTask& T : Tasks) {
    const std::string OurOut = Dir + "/ours" + T.Ext;
    std::vector<std::string> Commands = {"'" + Self + "' work " + T.Work + " " + T.In + " " + OurOut};
    std::vector<std::pair<const TPeer*, std::string>> Present;  // with its output file
    for (const TPeer& P : T.Peers) {
      const std::string Tool = std::string(P.Command, 0, P.Command.find(' '));
      if (!Have(Tool.c_str())) {
        std::printf("%-28s %-13s (not installed)\n", T.Name, P.Name);
        continue;
      }
      const std::string Out = Dir + "/" + P.Name + T.Ext;
      std::string Cmd = P.Command;
      Cmd.replace(Cmd.find("%o"), 2, Out);
      // Our save ends with fsync (temporary file, rename): the peer's output
      // is made as durable inside its timing.
      Commands.push_back("{ " + Cmd + "; } && sync " + Out);
      Present.emplace_back(&P, Out);
    }
    const std::vector<TTimes> Times = Interleaved(Commands, Rounds);
    const double OurQ = T.Quality(ReadAny(OurOut));
    for (std::size_t I = 0; I < Present.size(); ++I) {
      const TTimes &O = Times[0], &P = Times[I + 1];
      const double PeerQ = T.Quality(ReadAny(Present[I].second));
      std::printf("%-28s %-13s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %9.2f %7.2f %7.2f\n", T.Name,
                  Present[I].first->Name, O.Median, O.Minimum, O.Cpu, P.Median, P.Minimum, P.Cpu,
                  O.Median / P.Median, OurQ, PeerQ);
      if (Record)
        std::fprintf(Record, "bench_imaging|%s|%s|%.4f|%.4f|%.4f|%.4f|%.2f|%.2f\n", T.Name, Present[I].first->Name,
                     O.Median, O.Cpu, P.Median, P.Cpu, OurQ, PeerQ);
    }
  }
  if (Record) std::fclose(Record);
  std::printf("\nseconds: wall median and minimum of %d interleaved rounds, and the median processor time (user +\n"
              "system of the whole process); ours/peer = ratio of the wall medians (below 1: we are faster); whole\n"
              "processes, file to file. dB: PSNR against the source; for 25 %% against the\n"
              "scene drawn at that size, for 400 %% of the result brought back by 4 x 4 block means.\n",
              Rounds);
  return 0;
}
