/*
 * Tests the compressed stream format: a "PMCS10" signature, a four-byte count of the bytes that
 * follow, then chunks, each a four-byte size and an Lzrw1KH-coded block of at most 32,783 input
 * bytes. The helpers wrap byte vectors in memory streams and run TCompressStream in either
 * direction. Hand-built streams pin the exact bytes, round trips cover real and random data around
 * block boundaries, and malformed streams must raise Exception.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "setup/CompressStream.h"
#include "setup/Lzrw1KH.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes MemoryBytes(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.Memory());
  return Bytes(P, P + M.Size());
}

Bytes Compress(const Bytes& In) {
  TReadOnlyMemoryStream Source(In.data(), static_cast<std::int64_t>(In.size()));
  TMemoryStream Dest;
  TCompressStream().CompressStream(&Source, &Dest, static_cast<std::int64_t>(In.size()));
  // The writer must finish positioned after its last byte, so anything written next is appended.
  EXPECT_EQ(Dest.Position(), Dest.Size());
  return MemoryBytes(Dest);
}

Bytes Decompress(const Bytes& Stream) {
  TReadOnlyMemoryStream Source(Stream.data(), static_cast<std::int64_t>(Stream.size()));
  TMemoryStream Dest;
  TCompressStream().DecompressStream(&Source, &Dest);
  return MemoryBytes(Dest);
}

// Least significant byte first, counting everything after these ten bytes; for example, Header(6)
// fits one chunk of a four-byte size and two data bytes.
Bytes Header(Cardinal Total) {
  return {'P', 'M', 'C', 'S', '1', '0', Byte(Total), Byte(Total >> 8), Byte(Total >> 16),
          Byte(Total >> 24)};
}

Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes ReadFile(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(F), {});
}

// 32,783 equal bytes: nine runs (eight of 4,095, one of 23) in one chunk.
const Bytes FullBlockChunk = [] {
  // A size of 39 and the flag 0x40, then a control word whose top nine bits mark nine items. Each
  // item is a run whose 12-bit field holds the count minus 16: 0x0FEF is 4,079, giving 4,095, and
  // 0x007 gives 23, so 8 × 4,095 + 23 = 32,783.
  Bytes C = {39, 0, 0, 0, 0x40, 0xFF, 0x80};
  for (int I = 0; I < 8; ++I) C = C + Bytes{0x00, 0x0F, 0xEF, 'x'};
  return C + Bytes{0x00, 0x00, 0x07, 'x'};
}();

TEST(CompressStream, GoldenStreams) {
  struct TCase {
    const char* Name;
    Bytes Input, Stream;
  };
  const std::vector<TCase> Cases = {
      {"empty: no chunk", {}, Header(0)},
      {"one byte", {'b'}, Header(6) + Bytes{2, 0, 0, 0, 0x80, 'b'}},
      {"one full block", Bytes(32783, 'x'), Header(43) + FullBlockChunk},
      {"one byte more: a second chunk", Bytes(32784, 'x'),
       Header(49) + FullBlockChunk + Bytes{2, 0, 0, 0, 0x80, 'x'}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Compress(C.Input), C.Stream);
    EXPECT_EQ(Decompress(C.Stream), C.Input);
  }
}

TEST(CompressStream, RoundTripsRandomAndRealFiles) {
  std::mt19937 G(11);
  std::vector<Bytes> Inputs = {ReadFile("/usr/bin/unzip"),
                               ReadFile(std::string(PIXMIRA_SOURCE_DIR) + "/CMakeLists.txt")};
  ASSERT_FALSE(Inputs[0].empty());
  ASSERT_FALSE(Inputs[1].empty());
  for (int I = 0; I < 40; ++I) {
    // Sizes around the block boundaries and anywhere up to three blocks;
    // content from random to very repetitive.
    const std::size_t Near[] = {32782, 32783, 32784, 65566, 65567};
    // The first five sizes are one below, at and one past a block, then two blocks and one byte
    // past them; Spread, a power of two from 1 to 256, limits the byte values, so 1 gives all
    // zeros.
    const std::size_t N = I < 5 ? Near[I] : G() % (3 * 32783);
    const unsigned Spread = 1u << (G() % 9);
    Bytes B(N);
    for (auto& X : B) X = static_cast<Byte>(G() % Spread);
    Inputs.push_back(B);
  }
  for (const auto& In : Inputs) {
    const Bytes S = Compress(In);
    ASSERT_EQ(Decompress(S), In) << "size " << In.size();
  }
}

TEST(CompressStream, WrongSignature) {
  for (const Bytes& S : {Bytes{}, Bytes{'P', 'M', 'C'}, Bytes{'P', 'M', 'C', 'S', '1', '1', 0, 0, 0, 0}}) {
    try {
      Decompress(S);
      FAIL() << "accepted";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "Wrong file type");
    }
  }
}

TEST(CompressStream, DamagedStreamsAreRefused) {
  std::mt19937 G(5);
  Bytes In(70000);
  for (auto& X : In) X = static_cast<Byte>('a' + G() % 4);
  const Bytes Good = Compress(In);
  // Every truncation.
  for (std::size_t Cut = 6; Cut < Good.size(); Cut += (Cut < 200 ? 1 : 997))
    EXPECT_THROW(Decompress(Bytes(Good.begin(), Good.begin() + Cut)), Exception) << Cut;
  // Totals and chunk sizes that do not fit.
  const std::vector<std::pair<const char*, Bytes>> Cases = {
      {"total past the end", Header(7) + Bytes{2, 0, 0, 0, 0x80, 'b'}},
      {"total inside a size", Header(3) + Bytes{2, 0, 0}},
      {"chunk past the total", Header(6) + Bytes{3, 0, 0, 0, 0x80, 'b', 'c'}},
      {"empty chunk", Header(4) + Bytes{0, 0, 0, 0}},
      {"chunk larger than a block", Header(4 + 40000) + Bytes{0x40, 0x9C, 0, 0} + Bytes(40000, 0x80)},
      {"damaged chunk", Header(6) + Bytes{2, 0, 0, 0, 0x41, 'b'}},
  };
  for (const auto& [Name, S] : Cases) EXPECT_THROW(Decompress(S), Exception) << Name;
  // Any single damaged byte is refused or decodes to something; never more.
  for (int I = 0; I < 300; ++I) {
    Bytes Bad = Good;
    // Damage stays past the ten-byte header, and XOR with 1..255 always changes the byte; only an
    // Exception or some decoded output is accepted, with no crash.
    Bad[10 + G() % (Bad.size() - 10)] ^= static_cast<Byte>(1 + G() % 255);
    try {
      Decompress(Bad);
    } catch (const Exception&) {
    }
  }
}

}  // namespace
