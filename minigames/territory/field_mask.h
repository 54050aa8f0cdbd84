// The territory field's mask: one byte per pixel of the wood area, rows top
// to bottom, and the mask-level operations of the game: lines and discs, the
// flood fills that remove captured ground, and the region test that decides
// whether an object guards a side of a cut.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit/surface.h"

// Bits of a mask cell.
constexpr uint8_t MASK_WOOD = 1;     // the texture still covers the pixel
constexpr uint8_t MASK_REMOVED = 2;  // the texture pixel is magenta, the background shows
constexpr uint8_t MASK_TRAIL = 4;    // the trail of the cut in progress (on wood: 5)
constexpr uint8_t MASK_TAG = 8;      // region tag, only in the work copy
constexpr uint8_t MASK_SLOW = 16;    // slowing area (on wood: 17)

// Raster operations of DrawMaskLine and MaskFillCircle; anything else sets.
constexpr int MASK_OP_AND = 1;
constexpr int MASK_OP_OR = 2;
constexpr int MASK_OP_XOR = 4;
constexpr int MASK_OP_SET = 0;

class CFieldMask {
 public:
  CFieldMask() = default;
  // A width x height mask of wood (every cell 1); false for an empty or
  // absurd size (the mask is then empty).
  bool Create(int width, int height);
  void Destroy();
  bool IsValid() const { return !m_cells.empty(); }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int Size() const { return static_cast<int>(m_cells.size()); }
  uint8_t* Data() { return m_cells.data(); }
  const uint8_t* Data() const { return m_cells.data(); }
  const uint8_t* End() const { return m_cells.data() + m_cells.size(); }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
  uint8_t At(int x, int y) const { return m_cells[static_cast<size_t>(y) * m_nWidth + x]; }
  uint8_t& At(int x, int y) { return m_cells[static_cast<size_t>(y) * m_nWidth + x]; }
  // Makes this mask a copy of another of the same size (resized otherwise).
  void CopyFrom(const CFieldMask& other);
  // Clears the bits in every cell.
  void ClearBits(uint8_t bits);
  // Number of cells that have any of the bits.
  int CountBits(uint8_t bits) const;

 private:
  std::vector<uint8_t> m_cells;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// A cell is pure wood when its low four bits equal 1 (a slowing wood cell,
// 17, is pure wood; a trail cell, 5, is not).
inline bool IsPureWood(uint8_t cell) { return (cell & 0x0F) == MASK_WOOD; }

// Applies a value with an operation to one cell.
inline void ApplyMaskOp(uint8_t& cell, uint8_t value, int op) {
  switch (op) {
    case MASK_OP_AND: cell &= value; break;
    case MASK_OP_OR: cell |= value; break;
    case MASK_OP_XOR: cell ^= value; break;
    default: cell = value; break;
  }
}

// A line of cells. Axis-parallel lines cover the cells from the smaller
// coordinate up to but not including the larger one (nothing when the ends
// are equal or the row or column lies outside); other lines are clipped to
// the mask and drawn with both ends included.
void DrawMaskLine(CFieldMask& mask, int x1, int y1, int x2, int y2, uint8_t value, int op);
// A disc of radius r around (cx, cy) made of horizontal mask lines. 0.
int MaskFillCircle(CFieldMask& mask, int cx, int cy, int r, uint8_t value, int op);

// The pending points of the fills: (y << 16) | x. The container is reused
// between fills so that a capture allocates nothing once it has grown.
using CPointStack = std::vector<uint32_t>;

// Removes the 4-connected region around (x, y) of cells that have any of
// `bits` (inverse: none of them): each such cell becomes exactly
// MASK_REMOVED and its texture pixel (when a texture is given and holds the
// pixel) magenta. Returns the number of cells removed.
int FillMaskRegion(CFieldMask& mask, plat::Surface* texture, int x, int y, uint8_t bits, bool inverse,
                   CPointStack& stack);
// Tags the pure-wood region around start in the work mask (cells become
// exactly MASK_TAG; the start cell itself is not tagged) and, with paint,
// paints the texture pixel of every reached point that borders removed
// ground or trail in `color`. True when the target cell is tagged afterwards
// (at once when it was tagged before); false when start or target lie
// outside the mask.
bool TagMaskRegion(CFieldMask& work, plat::Surface* texture, int sx, int sy, int tx, int ty, bool paint,
                   uint16_t color, CPointStack& stack);
