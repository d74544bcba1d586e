#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "setup/Lzrw1KH.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes Compress(const Bytes& In) {
  Bytes Out(In.size() + LzrwOutputSlack);
  Out.resize(CompressChunk(In.data(), Out.data(), static_cast<Word>(In.size())));
  return Out;
}

Bytes Decompress(const Bytes& Chunk, std::size_t Cap = LzrwBlockSize) {
  Bytes Out(Cap);
  Out.resize(DecompressChunk(Chunk.data(), Out.data(), static_cast<Word>(Chunk.size()), Cap));
  return Out;
}

Bytes Str(const std::string& S) { return Bytes(S.begin(), S.end()); }

Bytes RandomBytes(std::size_t N, unsigned Seed) {
  std::mt19937 G(Seed);
  Bytes B(N);
  for (auto& X : B) X = static_cast<Byte>(G());
  return B;
}

struct TGolden {
  const char* Name;
  Bytes Input;
  Bytes Chunk;
};

// Chunks worked out by hand from the format's rules.
TEST(Lzrw1KH, GoldenChunks) {
  const std::vector<TGolden> Cases = {
      // 15 equal bytes: a literal, then one match of distance 1, length 14.
      {"run15", Bytes(15, 'x'), {0x40, 0x40, 0x00, 'x', 0x00, 0x1B}},
      // 16 equal bytes: one run item of count 16.
      {"run16", Bytes(16, 'x'), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 'x'}},
      // 4,096: a run of 4,095 (which leaves the table empty), then a literal.
      {"run4096", Bytes(4096, 0x07), {0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 0x07, 0x07}},
      // Too short to win anything: kept.
      {"abc", Str("abc"), {0x80, 'a', 'b', 'c'}},
      {"b", Str("b"), {0x80, 'b'}},
      {"empty", {}, {0x80}},
      // abcabcabcabcabcabc...: three literals, then a match of distance 3.
      {"abc x 6", Str("abcabcabcabcabcabc"), {0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x3C}},
      // 17 literals and a match: the second group gets its own control word,
      // shifted so that its one used bit stands at the top.
      {"two groups", Str("0123456789ABCDEFG0123456789ABCDEFG"),
       {0x40, 0x00, 0x00, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
        'E', 'F', 0x40, 0x00, 'G', 0x01, 0x1E}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Compress(C.Input), C.Chunk);
    EXPECT_EQ(Decompress(C.Chunk), C.Input);
  }
}

TEST(Lzrw1KH, RandomBlockIsKept) {
  const Bytes In = RandomBytes(LzrwBlockSize, 1);
  const Bytes C = Compress(In);
  ASSERT_EQ(C.size(), In.size() + 1);
  EXPECT_EQ(C[0], LzrwKept);
  EXPECT_EQ(Decompress(C), In);
}

TEST(Lzrw1KH, RoundTrips) {
  std::mt19937 G(7);
  for (int Round = 0; Round < 300; ++Round) {
    // Text-like data of a small alphabet with runs, of all sizes up to a block.
    const int N = static_cast<int>(G() % (LzrwBlockSize + 1));
    const int Alphabet = 1 + static_cast<int>(G() % 8);
    Bytes In;
    while (static_cast<int>(In.size()) < N) {
      const Byte B = static_cast<Byte>('a' + G() % Alphabet);
      const int Repeat = G() % 10 == 0 ? static_cast<int>(G() % 5000) : 1;
      In.insert(In.end(), std::min(Repeat, N - static_cast<int>(In.size())), B);
    }
    const Bytes C = Compress(In);
    ASSERT_LE(C.size(), In.size() + 1);
    ASSERT_EQ(Decompress(C), In) << "size " << N;
  }
}

// A match whose source would lie at or past 32,768 within the block is never
// made: those positions are negative as 16-bit table entries.
TEST(Lzrw1KH, HighPositionsAreNoMatchSources) {
  // Runs (which leave the table alone) up to 32,768, then a pattern that
  // repeats 9 bytes later: the repeat stays literal.
  Bytes In(32768, 'z');
  const Bytes Tail = Str("PATTERN12PAT");
  In.insert(In.end(), Tail.begin(), Tail.end());
  const Bytes C = Compress(In);
  ASSERT_EQ(C[0], LzrwCompressed);
  EXPECT_EQ(Bytes(C.end() - 3, C.end()), Str("PAT"));
  EXPECT_EQ(Decompress(C), In);

  const Bytes Pattern = Str("PATTERN");
  Bytes Low = RandomBytes(8000, 4);
  std::copy(Pattern.begin(), Pattern.end(), Low.begin() + 100);
  std::copy(Pattern.begin(), Pattern.end(), Low.begin() + 200);
  int Position = 0, Length = 0;
  std::vector<Word> Table(LzrwHashSize, 0xFFFF);
  EXPECT_FALSE(GetMatch(Low.data(), 100, 8000, Table.data(), Position, Length));
  EXPECT_TRUE(GetMatch(Low.data(), 200, 8000, Table.data(), Position, Length));
  EXPECT_EQ(Position, 100);
  EXPECT_EQ(Length, 7);
  // An entry of 32,768 or more never qualifies, however close it is.
  Table.assign(LzrwHashSize, 0x8000);
  EXPECT_FALSE(GetMatch(Low.data(), 200, 8000, Table.data(), Position, Length));
}

TEST(Lzrw1KH, DamagedChunksAreRefused) {
  const std::vector<std::pair<const char*, Bytes>> Cases = {
      {"unknown flag", {0x41, 0x00, 0x00, 'a'}},
      {"no control word", {0x40, 0x00}},
      {"match cut short", {0x40, 0x80, 0x00, 0x00}},
      {"run cut short", {0x40, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"distance before start", {0x40, 0x40, 0x00, 'a', 0x00, 0x20}},
      {"distance from nothing", {0x40, 0x80, 0x00, 0x01, 0x00}},
      {"control word without items",
       {0x40, 0x00, 0x00, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
        'a', 0x00}},
      {"empty", {}},
  };
  for (const auto& [Name, Chunk] : Cases) {
    SCOPED_TRACE(Name);
    Bytes Out(LzrwBlockSize);
    Bytes In = Chunk;
    In.reserve(In.size() + 1);  // so that an empty chunk still has a pointer
    EXPECT_THROW(DecompressChunk(In.data(), Out.data(), static_cast<Word>(In.size()), Out.size()),
                 ELzrw1KHCompressor);
  }
  // Nine runs of 4,095 bytes reach past the largest block.
  Bytes Runs = {0x40, 0xFF, 0x80};
  for (int I = 0; I < 9; ++I) Runs.insert(Runs.end(), {0x00, 0x0F, 0xEF, 'a'});
  Bytes Big(LzrwBlockSize);
  EXPECT_THROW(DecompressChunk(Runs.data(), Big.data(), static_cast<Word>(Runs.size()), Big.size()),
               ELzrw1KHCompressor);
  Runs.resize(Runs.size() - 4);
  EXPECT_EQ(DecompressChunk(Runs.data(), Big.data(), static_cast<Word>(Runs.size()), Big.size()),
            8 * 4095);
  // The output bound holds for kept blocks and single literals as well.
  Bytes Out(2);
  const Bytes Kept = {0x80, 1, 2, 3};
  EXPECT_THROW(DecompressChunk(Kept.data(), Out.data(), 4, Out.size()), ELzrw1KHCompressor);
  const Bytes Literals = {0x40, 0x00, 0x00, 1, 2, 3};
  EXPECT_THROW(DecompressChunk(Literals.data(), Out.data(), 6, Out.size()), ELzrw1KHCompressor);
}

// Long chunks decode in whole groups with one room check per group: the
// bounds must hold there too. Every prefix of a chunk decodes to a prefix of
// the input or is refused; an output buffer one byte short is refused; a
// distance reaching before the start inside a long chunk is refused.
TEST(Lzrw1KH, LongChunksKeepTheirBounds) {
  std::mt19937 G(11);
  Bytes In;
  while (In.size() < 6000) {
    const std::string Words[] = {"alpha ", "beta ", "gamma\n", "  ", "delta, ", "epsilon. "};
    const std::string& W = Words[G() % 6];
    In.insert(In.end(), W.begin(), W.end());
    if (G() % 50 == 0) In.insert(In.end(), 20 + G() % 100, static_cast<Byte>(G()));
  }
  const Bytes C = Compress(In);
  ASSERT_EQ(C[0], LzrwCompressed);
  // Exactly as large as the output: the sanitizer sees any write past it.
  EXPECT_EQ(Decompress(C, In.size()), In);
  for (std::size_t Short : {std::size_t(1), std::size_t(300), In.size() - 1}) {
    Bytes Out(In.size() - Short);
    EXPECT_THROW(DecompressChunk(C.data(), Out.data(), static_cast<Word>(C.size()), Out.size()), ELzrw1KHCompressor)
        << Short;
  }
  for (std::size_t Cut = 1; Cut < C.size(); ++Cut) {
    const Bytes Prefix(C.begin(), C.begin() + static_cast<std::ptrdiff_t>(Cut));
    try {
      const Bytes Out = Decompress(Prefix, In.size());
      ASSERT_LE(Out.size(), In.size()) << Cut;
      ASSERT_TRUE(std::equal(Out.begin(), Out.end(), In.begin())) << Cut;
    } catch (const ELzrw1KHCompressor&) {
    }
  }
  // The first group's first item made a match 4,095 back from nothing.
  Bytes Bad = C;
  Bad[1] |= 0x80;
  Bad[3] = 0xFF;
  Bad[4] = 0xF0;
  EXPECT_THROW(Decompress(Bad), ELzrw1KHCompressor);
}

}  // namespace
