/*
 * Keeps one byte per cell of the playing field and does the raster work on it. CFieldMask owns the
 * cells in row-major order. DrawMaskLine and MaskFillCircle write values into them with one of the
 * raster operations. The two flood fills walk 4-connected regions using a caller-supplied
 * CPointStack of packed points. FillMaskRegion turns a region into removed ground and keeps an
 * optional texture in step by writing the colour key; TagMaskRegion marks pure wood in a work copy
 * and reports whether a target cell was reached.
 */
#include "minigames/territory/field_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool CFieldMask::Create(int width, int height) {
  Destroy();
  // The upper bound keeps each coordinate within the 16 bits per axis that the fills' packed
  // points hold.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  m_cells.assign(static_cast<size_t>(width) * height, MASK_WOOD);
  m_nWidth = width;
  m_nHeight = height;
  return true;
}

void CFieldMask::Destroy() {
  // Swapping with an empty vector releases the storage as well, which clear() would keep.
  std::vector<uint8_t>().swap(m_cells);
  m_nWidth = m_nHeight = 0;
}

void CFieldMask::CopyFrom(const CFieldMask& other) {
  m_cells = other.m_cells;
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
}

void CFieldMask::ClearBits(uint8_t bits) {
  uint8_t keep = static_cast<uint8_t>(~bits);
  for (uint8_t& c : m_cells) c &= keep;
}

int CFieldMask::CountBits(uint8_t bits) const {
  int n = 0;
  for (uint8_t c : m_cells) n += (c & bits) != 0;
  return n;
}

namespace {

// Cohen-Sutherland outcodes against [0, w-1] x [0, h-1].
int OutCode(int x, int y, int w, int h) {
  int code = 0;
  if (x < 0) code |= 1;
  else if (x > w - 1) code |= 2;
  if (y < 0) code |= 4;
  else if (y > h - 1) code |= 8;
  return code;
}

bool ClipLine(int& x1, int& y1, int& x2, int& y2, int w, int h) {
  int c1 = OutCode(x1, y1, w, h), c2 = OutCode(x2, y2, w, h);
  // Each pass moves one outside end onto an edge. The guard caps the passes so that a point
  // rounding leaves just outside cannot keep the loop going, and the final test decides the
  // result.
  for (int guard = 0; guard < 8; ++guard) {
    if (!(c1 | c2)) return true;
    if (c1 & c2) return false;
    int c = c1 ? c1 : c2;
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t x = 0, y = 0;
    if (c & 8) { y = h - 1; x = x1 + dx * (y - y1) / dy; }
    else if (c & 4) { y = 0; x = x1 + dx * (y - y1) / dy; }
    else if (c & 2) { x = w - 1; y = y1 + dy * (x - x1) / dx; }
    else { x = 0; y = y1 + dy * (x - x1) / dx; }
    if (c == c1) { x1 = static_cast<int>(x); y1 = static_cast<int>(y); c1 = OutCode(x1, y1, w, h); }
    else { x2 = static_cast<int>(x); y2 = static_cast<int>(y); c2 = OutCode(x2, y2, w, h); }
  }
  return !(c1 | c2);
}

}  // namespace

void DrawMaskLine(CFieldMask& mask, int x1, int y1, int x2, int y2, uint8_t value, int op) {
  int w = mask.Width(), h = mask.Height();
  if (!mask.IsValid()) return;
  // A single point draws nothing, matching the empty half-open range of the axis cases.
  if (x1 == x2 && y1 == y2) return;
  if (y1 == y2) {
    if (y1 < 0 || y1 >= h) return;
    // Half-open range clamped to the mask: x1 = 7 and x2 = 2 on a 5-wide mask give a = 2 and b =
    // 5, so cells 2 to 4 are written.
    int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), w);
    for (int x = a; x < b; ++x) ApplyMaskOp(mask.At(x, y1), value, op);
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= w) return;
    int a = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), h);
    for (int y = a; y < b; ++y) ApplyMaskOp(mask.At(x1, y), value, op);
    return;
  }
  if (!ClipLine(x1, y1, x2, y2, w, h)) return;
  // Bresenham with dy kept negative, so err = dx + dy tracks both axes in one sum and each step
  // may move x, y or both.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (mask.Contains(x1, y1)) ApplyMaskOp(mask.At(x1, y1), value, op);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

int MaskFillCircle(CFieldMask& mask, int cx, int cy, int r, uint8_t value, int op) {
  if (r < 1) return 0;
  for (int k = 0; k < r; ++k) {
    // Half-width of row k of the disc: r = 5 and k = 3 give w = 4, so cells cx - 4 to cx + 3 are
    // written, since the right end of a horizontal line is exclusive.
    int w = static_cast<int>(std::sqrt(static_cast<double>(r) * r - static_cast<double>(k) * k));
    int left = std::max(cx - w, 0), right = std::min(cx + w, mask.Width());
    DrawMaskLine(mask, left, cy - k, right, cy - k, value, op);
    DrawMaskLine(mask, left, cy + k, right, cy + k, value, op);
  }
  return 0;
}

namespace {

// y goes in the high 16 bits and x in the low 16; both are non-negative and below 32768 here.
inline uint32_t Pack(int x, int y) { return (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x); }

}  // namespace

int FillMaskRegion(CFieldMask& mask, plat::Surface* texture, int x, int y, uint8_t bits, bool inverse,
                   CPointStack& stack) {
  if (!mask.Contains(x, y)) return 0;
  const int w = mask.Width(), h = mask.Height();
  uint8_t* cells = mask.Data();
  const bool tex = texture != nullptr && texture->IsValid();
  const int tw = tex ? texture->Width() : 0, th = tex ? texture->Height() : 0;
  auto matches = [&](uint8_t c) { return inverse ? (c & bits) == 0 : (c & bits) != 0; };
  // Marking a cell when it is pushed, rather than when it is popped, keeps it from being pushed
  // twice, as long as MASK_REMOVED itself no longer matches.
  auto take = [&](int cx, int cy) {
    cells[static_cast<size_t>(cy) * w + cx] = MASK_REMOVED;
    if (tex && cx < tw && cy < th) texture->Row(cy)[cx] = plat::kColorKey565;
    stack.push_back(Pack(cx, cy));
  };
  if (!matches(cells[static_cast<size_t>(y) * w + x])) return 0;
  stack.clear();
  if (stack.capacity() < 1000) stack.reserve(1000);
  int count = 1;
  take(x, y);
  while (!stack.empty()) {
    uint32_t p = stack.back();
    stack.pop_back();
    int px = static_cast<int>(p & 0xFFFF), py = static_cast<int>(p >> 16);
    const uint8_t* row = cells + static_cast<size_t>(py) * w;
    if (px > 0 && matches(row[px - 1])) { take(px - 1, py); ++count; }
    if (px + 1 < w && matches(row[px + 1])) { take(px + 1, py); ++count; }
    // row points at the current row, so row[px - w] and row[px + w] are the cells above and below.
    if (py > 0 && matches(row[px - w])) { take(px, py - 1); ++count; }
    if (py + 1 < h && matches(row[px + w])) { take(px, py + 1); ++count; }
  }
  return count;
}

bool TagMaskRegion(CFieldMask& work, plat::Surface* texture, int sx, int sy, int tx, int ty, bool paint,
                   uint16_t color, CPointStack& stack) {
  if (!work.Contains(sx, sy) || !work.Contains(tx, ty)) return false;
  if (work.At(tx, ty) & MASK_TAG) return true;
  const int w = work.Width(), h = work.Height();
  uint8_t* cells = work.Data();
  const bool tex = paint && texture != nullptr && texture->IsValid();
  const int tw = tex ? texture->Width() : 0, th = tex ? texture->Height() : 0;
  stack.clear();
  if (stack.capacity() < 1000) stack.reserve(1000);
  stack.push_back(Pack(sx, sy));
  while (!stack.empty()) {
    uint32_t p = stack.back();
    stack.pop_back();
    int px = static_cast<int>(p & 0xFFFF), py = static_cast<int>(p >> 16);
    bool edge = false;
    auto visit = [&](int nx, int ny) {
      uint8_t& c = cells[static_cast<size_t>(ny) * w + nx];
      // Tagging sets the cell to exactly 8, which is no longer pure wood, so each cell enters the
      // stack once. Removed or trail neighbours only flag the popped point as lying on an edge.
      if (IsPureWood(c)) {
        c = MASK_TAG;
        stack.push_back(Pack(nx, ny));
      } else if (c & (MASK_REMOVED | MASK_TRAIL)) {
        edge = true;
      }
    };
    if (px > 0) visit(px - 1, py);
    if (px + 1 < w) visit(px + 1, py);
    if (py > 0) visit(px, py - 1);
    if (py + 1 < h) visit(px, py + 1);
    if (edge && tex && px < tw && py < th) texture->Row(py)[px] = color;
  }
  return (work.At(tx, ty) & MASK_TAG) != 0;
}
