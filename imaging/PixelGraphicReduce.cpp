// Colour reduction: a palette of at most a given number of colours for a
// source image, by median cut over a 5-6-5 histogram for 24-bit sources and
// by an octree over the used palette colours for palette sources.
#include <algorithm>
#include <cstring>

#include "imaging/PixelGraphic.h"

namespace {

// --- median cut ---

struct TBox {
  // Inclusive cell bounds on the 5-bit red, 6-bit green and 5-bit blue histogram axes.
  int RLo, RHi, GLo, GHi, BLo, BHi;
  // Both are set by Shrink; Spread is the squared weighted extent, Volume the number of cells
  // including empty ones.
  int64_t Spread = 0, Volume = 0;
};

using THistogram = std::vector<uint16_t>;  // 32 x 64 x 32 saturating counters

// Red has stride 2048 (64 x 32) and green stride 32, so R=1, G=2, B=3 gives 2048 + 64 + 3 = 2115.
inline uint16_t Count(const THistogram& H, int R, int G, int B) { return H[2048 * R + 32 * G + B]; }

// True when the slab Axis = V of the box holds a counted cell.
bool SlabUsed(const THistogram& H, const TBox& Box, int Axis, int V) {
  // The slab fixes the Axis coordinate at V and spans the box's full range on the other two axes.
  const int R0 = Axis == 0 ? V : Box.RLo, R1 = Axis == 0 ? V : Box.RHi;
  const int G0 = Axis == 1 ? V : Box.GLo, G1 = Axis == 1 ? V : Box.GHi;
  const int B0 = Axis == 2 ? V : Box.BLo, B1 = Axis == 2 ? V : Box.BHi;
  for (int R = R0; R <= R1; ++R)
    for (int G = G0; G <= G1; ++G)
      for (int B = B0; B <= B1; ++B)
        if (Count(H, R, G, B)) return true;
  return false;
}

// Narrows each axis to its first and last slabs holding a counted cell; blue goes first, so the
// green and red scans already use the narrowed blue range. An axis with no counted slab keeps its
// bounds, and no counted cell is ever cut off.
void Shrink(const THistogram& H, TBox& Box) {
  // Blue, then green, then red.
  for (int Axis : {2, 1, 0}) {
    int& Lo = Axis == 0 ? Box.RLo : Axis == 1 ? Box.GLo : Box.BLo;
    int& Hi = Axis == 0 ? Box.RHi : Axis == 1 ? Box.GHi : Box.BHi;
    if (Hi > Lo)
      for (int V = Lo; V <= Hi; ++V)
        if (SlabUsed(H, Box, Axis, V)) {
          Lo = V;
          break;
        }
    if (Hi > Lo)
      for (int V = Hi; V >= Lo; --V)
        if (SlabUsed(H, Box, Axis, V)) {
          Hi = V;
          break;
        }
  }
  // Red and blue cells are 8 levels wide and green cells 4, so the weights 16 = 2 x 8 and 12 = 3 x
  // 4 favour green; a Spread of 0 means a single cell, which MedianCut never splits.
  const int64_t DB = 16 * (Box.BHi - Box.BLo), DG = 12 * (Box.GHi - Box.GLo), DR = 16 * (Box.RHi - Box.RLo);
  Box.Spread = DB * DB + DG * DG + DR * DR;
  Box.Volume = int64_t(Box.RHi - Box.RLo + 1) * (Box.GHi - Box.GLo + 1) * (Box.BHi - Box.BLo + 1);
}

// The count-weighted mean of the box's cell centres, rounded to nearest.
TColor BoxColor(const THistogram& H, const TBox& Box) {
  int64_t P = 0, SR = 0, SG = 0, SB = 0;
  for (int R = Box.RLo; R <= Box.RHi; ++R)
    for (int G = Box.GLo; G <= Box.GHi; ++G)
      for (int B = Box.BLo; B <= Box.BHi; ++B)
        if (const int64_t C = Count(H, R, G, B)) {
          P += C;
          // Red cell R covers levels 8R to 8R+7, so its centre is 8R+4; green cells are 4 wide,
          // giving 4G+2.
          SR += (8 * R + 4) * C;
          SG += (4 * G + 2) * C;
          SB += (8 * B + 4) * C;
        }
  // Only a box without counts, as from an empty histogram, gets black.
  if (P == 0) return clBlack;
  // Adding P/2 before dividing rounds to nearest instead of truncating.
  return RGB(int((SR + P / 2) / P), int((SG + P / 2) / P), int((SB + P / 2) / P));
}

// --- octree ---

struct TNode {
  // Level is the depth, 0 at the root; Listed marks membership of FLists[Level].
  int Level = 0;
  bool Leaf = false, Listed = false;
  // Weighted sums over every colour that has passed through the node.
  int64_t Pixels = 0, SumR = 0, SumG = 0, SumB = 0;
  int ChildCount = 0;
  TNode* Children[8] = {};
  // Links of the per-level doubly linked list of merge candidates.
  TNode *Next = nullptr, *Prev = nullptr;
};

class TOctree {
 public:
  // FRoot is declared after FLeafLevel and FLeaves, so both are already set when NewNode runs
  // here.
  TOctree() : FRoot(NewNode(0)) {}
  ~TOctree() { FreeSubtree(FRoot); }
  int Leaves() const { return FLeaves; }

  void Add(TColor C, int64_t Weight) { Add(FRoot, GetRValue(C), GetGValue(C), GetBValue(C), Weight); }

  // Merges one node's children into it.
  void Reduce() {
    TNode* Chosen = nullptr;
    // Scans from the deepest listed level upward and stops at the first level holding a candidate;
    // there the node with the smallest 2R+3G+B weighted sum wins, ties going to the node nearer
    // the list head, i.e. the one listed last.
    for (int L = FLeafLevel - 1; L >= 0 && !Chosen; --L) {
      int64_t Best = INT64_MAX;
      for (TNode* N = FLists[L]; N; N = N->Next) {
        const int64_t V = 2 * N->SumR + 3 * N->SumG + N->SumB;
        if (V < Best) Best = V, Chosen = N;
      }
    }
    // The lists can be empty when no colour has yet passed through an
    // existing branch; then the deepest node with several children merges.
    if (!Chosen) Chosen = DeepestBranch(FRoot);
    if (!Chosen) return;
    Unlist(Chosen);
    // FreeSubtree lowers FLeaves for every freed leaf and unlists freed nodes, so with the
    // ++FLeaves below the count drops by the leaves removed minus one.
    for (TNode*& Child : Chosen->Children) {
      FreeSubtree(Child);
      Child = nullptr;
    }
    Chosen->ChildCount = 0;
    Chosen->Leaf = true;
    ++FLeaves;
    // Raising the leaf level makes nodes created at that depth leaves at once, and Add stops
    // there.
    if (Chosen->Level < FLeafLevel - 1) FLeafLevel = Chosen->Level + 1;
  }

  template <class F>
  void ForEachLeaf(F Visit) const {
    Walk(FRoot, Visit);
  }

 private:
  TNode* NewNode(int Level) {
    TNode* N = new TNode;
    N->Level = Level;
    if (Level >= FLeafLevel) {
      N->Leaf = true;
      ++FLeaves;
    }
    return N;
  }

  // Adds the weight to every node on the path. The child index takes bit 7-Level of red, green and
  // blue: at level 0, R=200, G=100, B=255 give 4*1 + 2*0 + 1 = 5.
  void Add(TNode* Node, int R, int G, int B, int64_t K) {
    for (;;) {
      Node->Pixels += K;
      Node->SumR += K * R, Node->SumG += K * G, Node->SumB += K * B;
      // Also stops at non-leaf nodes created before the leaf level rose above them.
      if (Node->Leaf || Node->Level >= FLeafLevel) return;
      const int S = 7 - Node->Level;
      const int I = 4 * ((R >> S) & 1) + 2 * ((G >> S) & 1) + ((B >> S) & 1);
      // A node joins its level's list only once a colour re-enters an existing child while it has
      // more than one child.
      if (!Node->Children[I]) {
        Node->Children[I] = NewNode(Node->Level + 1);
        ++Node->ChildCount;
      } else if (Node->ChildCount > 1 && !Node->Listed) {
        Node->Next = FLists[Node->Level];
        if (Node->Next) Node->Next->Prev = Node;
        Node->Prev = nullptr;
        FLists[Node->Level] = Node;
        Node->Listed = true;
      }
      Node = Node->Children[I];
    }
  }

  void Unlist(TNode* N) {
    if (!N->Listed) return;
    if (N->Prev)
      N->Prev->Next = N->Next;
    else
      FLists[N->Level] = N->Next;
    if (N->Next) N->Next->Prev = N->Prev;
    N->Next = N->Prev = nullptr;
    N->Listed = false;
  }

  void FreeSubtree(TNode* N) {
    if (!N) return;
    for (TNode* Child : N->Children) FreeSubtree(Child);
    if (N->Leaf) --FLeaves;
    Unlist(N);  // a node listed before the leaf level rose must not dangle
    delete N;
  }

  // Returns the deepest non-leaf with more than one child, the first found winning ties, or null,
  // in which case Reduce does nothing.
  TNode* DeepestBranch(TNode* N) {
    if (!N || N->Leaf) return nullptr;
    TNode* Best = N->ChildCount > 1 ? N : nullptr;
    for (TNode* Child : N->Children)
      if (TNode* B = DeepestBranch(Child); B && (!Best || B->Level > Best->Level)) Best = B;
    return Best;
  }

  template <class F>
  static void Walk(const TNode* N, F& Visit) {
    if (!N) return;
    if (N->Leaf) {
      Visit(*N);
      return;
    }
    for (const TNode* Child : N->Children) Walk(Child, Visit);
  }

  // Depth 8 uses all eight bits of each channel, so a leaf there holds exactly one colour.
  int FLeafLevel = 8;
  int FLeaves = 0;
  TNode* FLists[8] = {};
  TNode* FRoot;
};

}  // namespace

// N colours come from the source and 16 are kept for the fixed colours; an empty source or N below
// 1, e.g. Count 16 with fixed colours, falls back to the 16 system colours cut to Count.
void TPixelGraphic::ReduceColors(TPixelGraphic* Source, int Count, bool AddFixedColors) {
  FlushPending();
  const int N = AddFixedColors ? Count - 16 : Count;
  if (Source->FWidth < 1 || Source->FHeight < 1 || N < 1) {
    SetPaletteKind(pkSystem16);
    SetPaletteCount(std::min(Count, 16));
    return;
  }
  SetPaletteCount(0);
  if (Source->FPixelFormat == pgf24Bit)
    MedianCut(Source, N);
  else
    Octree(Source, N);
  // Fixed colours go after the reduced ones until Count is reached or all 16 are in; duplicates of
  // reduced colours are not checked.
  for (int I = 0; AddFixedColors && FPaletteCount < Count && I < 16; ++I) {
    SetPaletteCount(FPaletteCount + 1);
    SetPaletteEntry(FPaletteCount - 1, PGSystemColors[std::size_t(I)]);
  }
}

void TPixelGraphic::MedianCut(TPixelGraphic* Source, int Count) {
  Count = std::min(Count, 256);  // the box table's size
  THistogram H(32 * 64 * 32, 0);
  Source->FlushPending();
  if (Source->FBits) {
    for (int Y = 0; Y < Source->FHeight; ++Y) {
      // Rows are read from the last stored one up; each pixel's bytes are blue, green, red, and
      // their top 5, 6 and 5 bits pick the cell.
      const Byte* P = Source->FBits.get() + (int64_t(Source->FHeight) - 1 - Y) * Source->FRowBytes;
      for (int X = 0; X < Source->FWidth; ++X, P += 3) {
        uint16_t& C = H[2048 * (P[2] >> 3) + 32 * (P[1] >> 2) + (P[0] >> 3)];
        if (C < 65535) ++C;
      }
      // A true result from Progress ends the scan, leaving a partial histogram.
      if (Progress(Y, Source->FHeight - 1)) break;
    }
  }
  std::vector<TBox> Boxes;
  Boxes.reserve(std::size_t(Count));
  Boxes.push_back(TBox{0, 31, 0, 63, 0, 31});
  Shrink(H, Boxes[0]);
  while (int(Boxes.size()) < Count) {
    // While there are fewer than half Count boxes the largest volume is split, then the largest
    // spread: with Count 256, by volume up to 128 boxes.
    const bool ByVolume = Count >= 2 * int(Boxes.size());
    int Chosen = -1;
    for (int I = 0; I < int(Boxes.size()); ++I) {
      const TBox& B = Boxes[std::size_t(I)];
      if (B.Spread <= 0) continue;
      if (Chosen < 0 || (ByVolume ? B.Volume > Boxes[std::size_t(Chosen)].Volume
                                  : B.Spread > Boxes[std::size_t(Chosen)].Spread))
        Chosen = I;
    }
    // No splittable box remains, so the palette can end with fewer than Count entries.
    if (Chosen < 0) break;
    // The references are taken after push_back, and the reserve keeps the vector from
    // reallocating.
    Boxes.push_back(Boxes[std::size_t(Chosen)]);
    TBox& Old = Boxes[std::size_t(Chosen)];
    TBox& New = Boxes.back();
    const int DB = 16 * (Old.BHi - Old.BLo), DG = 12 * (Old.GHi - Old.GLo), DR = 16 * (Old.RHi - Old.RLo);
    int TBox::*Lo;
    int TBox::*Hi;
    // The longest weighted extent is cut; a blue tie goes to red or green, and a red-green tie to
    // green.
    if (DB > DG && DB > DR)
      Lo = &TBox::BLo, Hi = &TBox::BHi;
    else if (DR > DG)
      Lo = &TBox::RLo, Hi = &TBox::RHi;
    else
      Lo = &TBox::GLo, Hi = &TBox::GHi;
    // The cut is at the geometric midpoint, not the count median: green 10..20 gives M = 15, so
    // 10..15 and 16..20.
    const int M = (Old.*Lo + Old.*Hi) / 2;
    Old.*Hi = M;
    New.*Lo = M + 1;
    Shrink(H, Old);
    Shrink(H, New);
  }
  SetPaletteCount(int(Boxes.size()));
  for (std::size_t I = 0; I < Boxes.size(); ++I) SetPaletteEntry(int(I), BoxColor(H, Boxes[I]));
}

void TPixelGraphic::Octree(TPixelGraphic* Source, int Count) {
  int64_t Counts[256] = {};
  for (int Y = 0; Y < Source->FHeight; ++Y) {
    // Pixels are counted by palette index, the low byte of the pixel value.
    for (int X = 0; X < Source->FWidth; ++X) ++Counts[Source->GetPixel(X, Y) & 0xFF];
    if (Progress(Y, Source->FHeight - 1)) break;
  }
  TOctree Tree;
  for (int I = 0; I < 256; ++I) {
    // Only used palette entries enter the tree, each once, weighted by its pixel count.
    if (Counts[I] <= 0) continue;
    Tree.Add(Source->PaletteColor(uint32_t(I)), Counts[I]);
    // One colour adds at most one leaf, so a single merge per colour keeps the leaf count within
    // Count.
    if (Tree.Leaves() > Count) Tree.Reduce();
  }
  SetPaletteCount(Tree.Leaves());
  int Next = 0;
  Tree.ForEachLeaf([&](const TNode& Leaf) {
    // The mean is truncated, unlike the rounding in BoxColor.
    SetPaletteEntry(Next++, RGB(int(Leaf.SumR / Leaf.Pixels), int(Leaf.SumG / Leaf.Pixels),
                                int(Leaf.SumB / Leaf.Pixels)));
  });
}
