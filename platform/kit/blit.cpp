#include "platform/kit/blit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/kit/blit_detail.h"

namespace plat {

// ---------------------------------------------------------------------------
// Sample map shared with the reference blitter.

namespace detail {

void AngleCosSin(int32_t hundredths, double* c, double* s) {
  int32_t a = hundredths % 36000;
  if (a < 0) a += 36000;
  switch (a) {
    case 0: *c = 1.0; *s = 0.0; return;
    case 9000: *c = 0.0; *s = 1.0; return;
    case 18000: *c = -1.0; *s = 0.0; return;
    case 27000: *c = 0.0; *s = -1.0; return;
    default: break;
  }
  const double r = a * (3.14159265358979323846 / 18000.0);
  *c = std::cos(r);
  *s = std::sin(r);
}

namespace {
constexpr int64_t kMaxExtent = int64_t(1) << 24;  // larger stretch targets are refused
constexpr double kBoxLimit = double(1 << 30);     // beyond any surface; keeps the box in int

int64_t Fix(double v) { return std::llround(v * 65536.0); }
int BoxCoord(double v) { return static_cast<int>(std::clamp(v, -kBoxLimit, kBoxLimit)); }
}  // namespace

bool MakeSampleMap(const Rect& d, int srcW, int srcH, bool rotate, int32_t hundredths,
                   SampleMap* m) {
  const int64_t w = int64_t(d.right) - d.left, h = int64_t(d.bottom) - d.top;
  if (w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0 || w > kMaxExtent || h > kMaxExtent) return false;
  double c = 1.0, s = 0.0;
  if (rotate) AngleCosSin(hundredths, &c, &s);
  const double hw = double(w) / 2.0, hh = double(h) / 2.0;
  const double cx = double(d.left) + hw, cy = double(d.top) + hh;
  const double kx = double(srcW) / double(w), ky = double(srcH) / double(h);
  const double ex = std::fabs(hw * c) + std::fabs(hh * s);
  const double ey = std::fabs(hw * s) + std::fabs(hh * c);
  m->box.left = BoxCoord(std::floor(cx - ex));
  m->box.top = BoxCoord(std::floor(cy - ey));
  m->box.right = BoxCoord(std::ceil(cx + ex));
  m->box.bottom = BoxCoord(std::ceil(cy + ey));
  // Source position of the centre of the box's top-left pixel: the offset
  // from the destination centre turned back by the angle, then scaled.
  const double px = m->box.left + 0.5 - cx, py = m->box.top + 0.5 - cy;
  m->u0 = Fix((px * c + py * s + hw) * kx);
  m->v0 = Fix((-px * s + py * c + hh) * ky);
  m->dudx = Fix(c * kx);
  m->dudy = Fix(s * kx);
  m->dvdx = Fix(-s * ky);
  m->dvdy = Fix(c * ky);
  m->uLimit = int64_t(srcW) << 16;
  m->vLimit = int64_t(srcH) << 16;
  return true;
}

// ---------------------------------------------------------------------------
// Run lists.

namespace {

// Stretches shorter than these join a mixed run instead of standing alone: a
// short gap is cheaper to test than to skip, a short solid run cheaper to test
// than to start (a short solid stretch on its own stays solid). The lists thus
// hold at most about one run per 16 pixels: an eighth of the pixels' memory,
// plus two words per row.
constexpr int kMinGap = 16, kMinSolid = 16;

enum PixelClass : uint8_t { kClear = 0, kSolid = 1, kPartial = 2 };

inline uint8_t ClassOfKeyed(uint16_t p, uint16_t key) { return p == key ? kClear : kSolid; }
inline uint8_t ClassOfMask(uint16_t p) {
  const uint16_t g = (p >> 5) & 63;
  return g == 0 ? kClear : g == 63 ? kSolid : kPartial;
}

void PushRun(std::vector<Run>* runs, int x, int end, bool mixed) {
  runs->push_back(Run{uint16_t(x), uint16_t((end - x) | (mixed ? kRunMixed : 0))});
}

// One row's runs from the class of each pixel.
void RowRuns(const uint8_t* cls, int w, std::vector<Run>* runs) {
  int mixStart = -1, mixEnd = -1;  // the mixed run being gathered
  bool mixSolid = false;           // ... when it is one solid stretch
  const auto close = [&] {
    if (mixStart >= 0) PushRun(runs, mixStart, mixEnd, !mixSolid);
    mixStart = -1;
  };
  for (int x = 0; x < w;) {
    const uint8_t c = cls[x];
    int e = x + 1;
    while (e < w && cls[e] == c) ++e;
    if (c == kClear) {
      if (e - x >= kMinGap) close();
    } else if (c == kSolid && e - x >= kMinSolid) {
      close();
      PushRun(runs, x, e, false);
    } else {
      mixSolid = mixStart < 0 && c == kSolid;
      if (mixStart < 0) mixStart = x;
      mixEnd = e;
    }
    x = e;
  }
  close();
}

void BuildRuns(const Surface& s, bool alpha, RunList* rl) {
  const int w = s.Width(), h = s.Height();
  rl->runs.clear();
  rl->firstRow = rl->endRow = 0;
  rl->rowStart.assign(size_t(h) + 1, 0);
  std::vector<uint8_t> cls(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint16_t* row = s.Row(y);
    if (alpha) {
      for (int x = 0; x < w; ++x) cls[size_t(x)] = ClassOfMask(row[x]);
    } else {
      for (int x = 0; x < w; ++x) cls[size_t(x)] = ClassOfKeyed(row[x], rl->key);
    }
    const size_t before = rl->runs.size();
    RowRuns(cls.data(), w, &rl->runs);
    rl->rowStart[size_t(y) + 1] = uint32_t(rl->runs.size());
    if (rl->runs.size() != before) {
      if (rl->firstRow == rl->endRow) rl->firstRow = y;
      rl->endRow = y + 1;
    }
  }
  rl->runs.shrink_to_fit();
  rl->rowRun.assign(size_t(h), Run{0, 0});
  for (int y = 0; y < h; ++y) {
    const uint32_t b = rl->rowStart[size_t(y)], e = rl->rowStart[size_t(y) + 1];
    if (e == b + 1 && !(rl->runs[b].len & kRunMixed))
      rl->rowRun[size_t(y)] = rl->runs[b];
    else if (e != b)
      rl->rowRun[size_t(y)] = Run{0, kRowOfRuns};
  }
  rl->allSolid = rl->runs.size() == size_t(h) && rl->firstRow == 0 && rl->endRow == h &&
                 std::all_of(rl->runs.begin(), rl->runs.end(),
                             [w](const Run& r) { return r.x == 0 && r.len == w; });
}

}  // namespace

bool NothingToDraw(const Surface& s, bool alpha) {
  const RunCache* c = s.Runs();
  if (!c) return false;
  const RunList& rl = alpha ? c->alpha : c->keyed;
  return rl.version == s.Version() && (alpha || rl.key == s.ColorKey()) &&
         rl.firstRow == rl.endRow;
}

const RunList* RunsOf(const Surface& s, bool alpha) {
  if (!s.IsValid() || s.Width() > kMaxRunWidth || s.Width() < kMinGap) return nullptr;
  RunList& rl = alpha ? s.MakeRuns().alpha : s.MakeRuns().keyed;
  const bool keyOk = alpha || rl.key == s.ColorKey();
  if (rl.version == s.Version() && keyOk) return &rl;
  if (rl.askedAt != s.Version() || !keyOk) {
    rl.askedAt = s.Version();
    rl.key = s.ColorKey();
    rl.version = ~uint64_t(0);
    std::vector<Run>().swap(rl.runs);  // pixels that change between blits keep no runs
    std::vector<uint32_t>().swap(rl.rowStart);
    std::vector<Run>().swap(rl.rowRun);
    return nullptr;
  }
  BuildRuns(s, alpha, &rl);
  rl.version = s.Version();
  return &rl;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Row kernels. Each is a plain loop over one row that the compiler turns into
// vector code: selects instead of branches, 16-bit lanes for the blending.

namespace {

using detail::Run;
using detail::RunList;
using detail::kRunMixed;

constexpr int kChunk = 256;  // pixels sampled per step of a stretched row

struct PixelOp {
  uint16_t key = kColorKey565;
  uint16_t fill = 0;
  uint16_t mr = 256, mg = 256, mb = 256;  // colour-mod weights 0..256
  uint16_t opw = 256;                     // opacity weight 0..256
};

inline uint16_t Weight(uint32_t v8) { return static_cast<uint16_t>(v8 + (v8 >> 7)); }

// The products below stay within 16 bits (|channel difference| <= 63, weight
// <= 256), so they are taken as 16-bit values: that keeps the vector code in
// 16-bit lanes.
inline uint16_t BlendPx(uint16_t s, uint16_t d, int16_t w) {
  const int16_t sr = int16_t(s >> 11), sg = int16_t((s >> 5) & 63), sb = int16_t(s & 31);
  const int16_t dr = int16_t(d >> 11), dg = int16_t((d >> 5) & 63), db = int16_t(d & 31);
  const int16_t pr = int16_t(int16_t(sr - dr) * w);
  const int16_t pg = int16_t(int16_t(sg - dg) * w);
  const int16_t pb = int16_t(int16_t(sb - db) * w);
  const int16_t r = int16_t(dr + (pr >> 8));
  const int16_t g = int16_t(dg + (pg >> 8));
  const int16_t b = int16_t(db + (pb >> 8));
  return uint16_t((r << 11) | (g << 5) | b);
}

inline uint16_t ModPx(uint16_t s, const PixelOp& op) {
  const uint16_t r = uint16_t(uint16_t((s >> 11) * op.mr) >> 8);
  const uint16_t g = uint16_t(uint16_t(((s >> 5) & 63) * op.mg) >> 8);
  const uint16_t b = uint16_t(uint16_t((s & 31) * op.mb) >> 8);
  return uint16_t((r << 11) | (g << 5) | b);
}

// K keyed, F colour fill, M colour mod, O opacity, A alpha mask.
template <bool K, bool F, bool M, bool O, bool A>
void RowT(uint16_t* __restrict d, const uint16_t* __restrict s, const uint16_t* __restrict a,
          int n, const PixelOp& op) {
  const uint16_t key = op.key, fill = op.fill;
  const uint16_t opw = op.opw;
  for (int i = 0; i < n; ++i) {
    const uint16_t sp = s[i];
    const uint16_t c = F ? fill : (M ? ModPx(sp, op) : sp);
    const uint16_t dp = d[i];
    uint16_t out = c;
    if constexpr (A) {
      const uint16_t g = uint16_t((a[i] >> 5) & 63);
      uint16_t a8 = uint16_t((g << 2) | (g >> 4));
      if constexpr (O) a8 = uint16_t(uint16_t(a8 * opw) >> 8);
      out = BlendPx(c, dp, int16_t(a8 + (a8 >> 7)));
    } else if constexpr (O) {
      out = BlendPx(c, dp, int16_t(opw));
    }
    if constexpr (K) out = (sp == key) ? dp : out;
    d[i] = out;
  }
}

using RowFn = void (*)(uint16_t*, const uint16_t*, const uint16_t*, int, const PixelOp&);

enum : unsigned { kRowKey = 1, kRowFill = 2, kRowMod = 4, kRowOpacity = 8, kRowAlpha = 16 };

template <size_t... I>
constexpr std::array<RowFn, sizeof...(I)> MakeRowTable(std::index_sequence<I...>) {
  return {{&RowT<(I & kRowKey) != 0, (I & kRowFill) != 0, (I & kRowMod) != 0,
                 (I & kRowOpacity) != 0, (I & kRowAlpha) != 0>...}};
}
constexpr auto kRowTable = MakeRowTable(std::make_index_sequence<32>());

// Works out the kernel and its parameters. False when the blit draws nothing
// (opacity 0).
bool SetupOp(const Surface& src, uint32_t flags, const BlitFx* fx, bool alpha, PixelOp* op,
             unsigned* kind) {
  static const BlitFx kDefaultFx;
  const BlitFx& e = fx ? *fx : kDefaultFx;
  unsigned k = alpha ? unsigned(kRowAlpha) : 0u;
  op->key = src.ColorKey();
  if (flags & kBlitKeySrc) k |= kRowKey;
  if (flags & kBlitColorFill) {
    k |= kRowFill;
    op->fill = ColorRefTo565(e.color);
  } else if (flags & kBlitColorMod) {
    op->mr = Weight(e.color & 0xFF);
    op->mg = Weight((e.color >> 8) & 0xFF);
    op->mb = Weight((e.color >> 16) & 0xFF);
    if (op->mr != 256 || op->mg != 256 || op->mb != 256) k |= kRowMod;
  }
  if (flags & kBlitOpacity) {
    const uint32_t o = std::min<uint32_t>(e.opacity, 255);
    if (o == 0) return false;
    op->opw = Weight(o);
    if (op->opw != 256) k |= kRowOpacity;
  }
  *kind = k;
  return true;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) return Rect{};
  return r;
}

bool Overlaps(const Surface& a, const Rect& ra, const Surface& b, const Rect& rb) {
  if (a.Pixels() != b.Pixels()) return false;
  return !Intersect(ra, rb).IsEmpty();
}

// Copies an area of a surface into a new surface of its own (for blits whose
// source overlaps their destination).
bool CopyArea(const Surface& s, const Rect& r, std::unique_ptr<Surface>* copy) {
  *copy = std::make_unique<Surface>();
  Surface* out = copy->get();
  if (!out->Create(r.Width(), r.Height())) return false;
  out->SetColorKey(s.ColorKey());
  for (int y = 0; y < r.Height(); ++y)
    std::memcpy(out->Row(y), s.Row(r.top + y) + r.left, sizeof(uint16_t) * size_t(r.Width()));
  return true;
}

// Where a one-to-one blit lands: offsets (i, j) of the source rectangle that
// lie inside the source, the alpha mask and the destination clip.
struct Span {
  int dx = 0, dy = 0, sx = 0, sy = 0, ax = 0, ay = 0, w = 0, h = 0;
};

void NarrowAxis(int64_t origin, int64_t limit, int64_t* lo, int64_t* hi) {
  // offsets k with 0 <= origin + k < limit
  *lo = std::max(*lo, -origin);
  *hi = std::min(*hi, limit - origin);
}

bool ClipSpan(const Surface& dst, int x, int y, const Surface& src, const Rect& sr,
              const Surface* alpha, const Rect* ar, Span* out) {
  int64_t w = int64_t(sr.right) - sr.left, h = int64_t(sr.bottom) - sr.top;
  if (ar) {
    w = std::min<int64_t>(w, int64_t(ar->right) - ar->left);
    h = std::min<int64_t>(h, int64_t(ar->bottom) - ar->top);
  }
  int64_t ilo = 0, ihi = w, jlo = 0, jhi = h;
  NarrowAxis(sr.left, src.Width(), &ilo, &ihi);
  NarrowAxis(sr.top, src.Height(), &jlo, &jhi);
  if (ar) {
    NarrowAxis(ar->left, alpha->Width(), &ilo, &ihi);
    NarrowAxis(ar->top, alpha->Height(), &jlo, &jhi);
  }
  const Rect& c = dst.Clip();
  NarrowAxis(int64_t(x) - c.left, int64_t(c.right) - c.left, &ilo, &ihi);
  NarrowAxis(int64_t(y) - c.top, int64_t(c.bottom) - c.top, &jlo, &jhi);
  if (ilo >= ihi || jlo >= jhi) return false;
  out->dx = int(x + ilo);
  out->dy = int(y + jlo);
  out->sx = int(sr.left + ilo);
  out->sy = int(sr.top + jlo);
  if (ar) {
    out->ax = int(ar->left + ilo);
    out->ay = int(ar->top + jlo);
  }
  out->w = int(ihi - ilo);
  out->h = int(jhi - jlo);
  return true;
}

// How a blit uses run lists: the list (null: test every pixel) and the
// kernel for solid runs (null: a plain copy). Mixed runs take the blit's own
// kernel.
struct RunPlan {
  const RunList* runs = nullptr;
  RowFn solidFn = nullptr;
  PixelOp solidOp;
};

// `src` and `alpha` are the blit's surfaces, `s` and `a` what it reads (a copy
// when the source overlaps the destination: then no lists are used).
RunPlan PlanRuns(const Surface& src, const Surface* s, const Surface* alpha, const Surface* a,
                 const uint16_t* dstPixels, unsigned kind, const PixelOp& op) {
  RunPlan plan;
  unsigned solid = kind;
  if (alpha) {
    if (a != alpha || alpha->Pixels() == dstPixels) return plan;
    plan.runs = detail::RunsOf(*alpha, true);
    solid &= ~unsigned(kRowAlpha);
  } else {
    if (!(kind & kRowKey) || s != &src || src.Pixels() == dstPixels) return plan;
    plan.runs = detail::RunsOf(src, false);
    solid &= ~unsigned(kRowKey);
  }
  // A plain copy needs no parameters (not copying them spares the copy
  // loops a stall on the fields just written).
  if (solid == 0) return plan;
  plan.solidFn = kRowTable[solid];
  plan.solidOp = op;
  if (alpha && (solid & kRowOpacity)) {
    // alpha 255 scaled by the opacity, as the mask kernel weighs it
    const uint32_t a8 = (255u * op.opw) >> 8;
    plan.solidOp.opw = Weight(a8);
  }
  return plan;
}

// Copies n pixels between rows that do not overlap. The runs of a sprite are
// mostly short: up to 64 pixels they are copied inline, without a loop (a
// loop would be turned back into a call), in blocks from both ends that may
// overlap in the middle; long runs go to memcpy. The blocks are fixed-size
// copies, which the compiler makes one vector move each where the code is
// built for AVX-512 (two or four moves on older machines, see CopyRunRows).
template <size_t kBytes>
__attribute__((always_inline)) inline void CopyBlock(uint16_t* d, const uint16_t* s) {
  typedef uint8_t Block __attribute__((vector_size(kBytes), aligned(1), may_alias));
  *reinterpret_cast<Block*>(d) = *reinterpret_cast<const Block*>(s);
}

__attribute__((always_inline)) inline void CopyPixels(uint16_t* __restrict d, const uint16_t* __restrict s, int n) {
  if (n > 64) {
    std::memcpy(d, s, sizeof(uint16_t) * size_t(n));
  } else if (n > 32) {
    CopyBlock<64>(d, s), CopyBlock<64>(d + n - 32, s + n - 32);
  } else if (n >= 16) {
    CopyBlock<32>(d, s), CopyBlock<32>(d + n - 16, s + n - 16);
  } else if (n >= 8) {
    CopyBlock<16>(d, s), CopyBlock<16>(d + n - 8, s + n - 8);
  } else if (n >= 4) {
    CopyBlock<8>(d, s), CopyBlock<8>(d + n - 4, s + n - 4);
  } else if (n >= 2) {
    CopyBlock<4>(d, s), CopyBlock<4>(d + n - 2, s + n - 2);
  } else if (n == 1) {
    d[0] = s[0];
  }
}

// The copy loops below are built for AVX-512 and AVX2 beside the baseline,
// the one the machine runs being picked when the program loads: wider moves
// mean fewer stores for a sprite's runs, which is what they cost.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define KIT_COPY_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
#ifndef KIT_COPY_CLONES
#define KIT_COPY_CLONES
#endif

// Copies h rows of w pixels.
KIT_COPY_CLONES void CopyRows(uint16_t* d, ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, int w, int h) {
  for (int j = 0; j < h; ++j, d += dp, s += sp) CopyPixels(d, s, w);
}

// Draws h list rows along their runs cut to the list's columns [lo, hi),
// the row pointers at column lo: mixed runs by fn, solid ones by
// solid(d, s, n).
template <class Solid>
__attribute__((always_inline)) inline void DrawCutRunRows(const Run* __restrict runs,
                                                          const uint32_t* __restrict rowStart, int h, int lo, int hi,
                                                          uint16_t* __restrict d, ptrdiff_t dp,
                                                          const uint16_t* __restrict s, ptrdiff_t sp,
                                                          const uint16_t* __restrict a, ptrdiff_t ap, RowFn fn,
                                                          const PixelOp& op, Solid solid) {
  const Run* r = runs + rowStart[0];
  for (int j = 0; j < h; ++j, d += dp, s += sp, a = a ? a + ap : a) {
    const Run* const end = runs + rowStart[j + 1];
    for (; r != end; ++r) {
      const int x = r->x, len = r->len & ~kRunMixed;
      if (x >= hi) {
        r = end;  // the rest of the row lies right of the blit
        break;
      }
      const int x0 = std::max(x, lo), n = std::min(x + len, hi) - x0;
      if (n <= 0) continue;
      const int i = x0 - lo;  // offset in the blit's rows
      if (r->len & kRunMixed)
        fn(d + i, s + i, a ? a + i : nullptr, n, op);
      else
        solid(d + i, s + i, n);
    }
  }
}

// DrawCutRunRows with solid runs copied.
KIT_COPY_CLONES void CopyRunRows(const Run* runs, const uint32_t* rowStart, int h, int lo, int hi, uint16_t* d,
                                 ptrdiff_t dp, const uint16_t* s, ptrdiff_t sp, const uint16_t* a, ptrdiff_t ap,
                                 RowFn fn, const PixelOp& op) {
  DrawCutRunRows(runs, rowStart, h, lo, hi, d, dp, s, sp, a, ap, fn, op,
                 [](uint16_t* to, const uint16_t* from, int n) { CopyPixels(to, from, n); });
}

// The same for a blit of the list's whole width, row by row from rowRun
// (pointing at the first row's entry): most rows of a sprite are one run.
KIT_COPY_CLONES void CopyWholeRunRows(const Run* __restrict runs, const uint32_t* __restrict rowStart,
                                      const Run* __restrict rowRun, int h, uint16_t* __restrict d, ptrdiff_t dp,
                                      const uint16_t* __restrict s, ptrdiff_t sp, const uint16_t* __restrict a,
                                      ptrdiff_t ap, RowFn fn, const PixelOp& op) {
  for (int j = 0; j < h; ++j, d += dp, s += sp, a = a ? a + ap : a) {
    const Run one = rowRun[j];
    if (one.len != detail::kRowOfRuns) {
      CopyPixels(d + one.x, s + one.x, one.len);
      continue;
    }
    for (const Run *r = runs + rowStart[j], *end = runs + rowStart[j + 1]; r != end; ++r) {
      const int x = r->x;
      if (r->len & kRunMixed)
        fn(d + x, s + x, a ? a + x : nullptr, r->len & ~kRunMixed, op);
      else
        CopyPixels(d + x, s + x, r->len);
    }
  }
}

// Calls draw(x0, x1, mixed) for the runs of list row `row` cut to [lo, hi).
template <class Draw>
inline void ForRunsInRow(const RunList& rl, int row, int lo, int hi, Draw&& draw) {
  const Run* r = rl.runs.data() + rl.rowStart[size_t(row)];
  const Run* end = rl.runs.data() + rl.rowStart[size_t(row) + 1];
  for (; r != end; ++r) {
    const int x = r->x, len = r->len & ~kRunMixed;
    if (x >= hi) break;
    const int x0 = std::max(x, lo), x1 = std::min(x + len, hi);
    if (x0 < x1) draw(x0, x1, (r->len & kRunMixed) != 0);
  }
}

// A one-to-one blit along run lists (`kCopy`: solid runs are plain copies).
// Runs are in the coordinates of the surface they come from: the mask's for
// alpha blits, the source's otherwise. Rows without runs draw nothing.
template <bool kCopy>
void DrawRunRows(Surface& dst, const Span& sp, const Surface& s, const Surface* a,
                 const RunPlan& plan, RowFn fn, const PixelOp& op) {
  const RunList& rl = *plan.runs;
  const int lx = a ? sp.ax : sp.sx, ly = a ? sp.ay : sp.sy;
  const int j0 = std::max(0, rl.firstRow - ly), j1 = std::min(sp.h, rl.endRow - ly);
  if (j0 >= j1) return;
  // Locals, so that the stores into the rows do not make the compiler load
  // them again for every run.
  const Run* const runs = rl.runs.data();
  const uint32_t* const rowStart = rl.rowStart.data();
  const int lo = lx, hi = lx + sp.w;
  uint16_t* drow = dst.Row(sp.dy + j0) + sp.dx;
  const uint16_t* srow = s.Row(sp.sy + j0) + sp.sx;
  const uint16_t* arow = a ? a->Row(sp.ay + j0) + sp.ax : nullptr;
  const ptrdiff_t dp = dst.Pitch(), spitch = s.Pitch(), apitch = a ? a->Pitch() : 0;
  if (kCopy && lo == 0 && hi == (a ? a->Width() : s.Width())) {
    CopyWholeRunRows(runs, rowStart + ly + j0, rl.rowRun.data() + ly + j0, j1 - j0, drow, dp, srow, spitch, arow,
                     apitch, fn, op);
    return;
  }
  if (kCopy) {
    CopyRunRows(runs, rowStart + ly + j0, j1 - j0, lo, hi, drow, dp, srow, spitch, arow, apitch, fn, op);
    return;
  }
  const RowFn solidFn = plan.solidFn;
  const PixelOp solidOp = plan.solidOp;
  DrawCutRunRows(runs, rowStart + ly + j0, j1 - j0, lo, hi, drow, dp, srow, spitch, arow, apitch, fn, op,
                 [solidFn, &solidOp](uint16_t* to, const uint16_t* from, int n) {
                   solidFn(to, from, nullptr, n, solidOp);
                 });
}

ZRESULT BlitImpl(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                 const Surface* alpha, const Rect* alphaRect, uint32_t flags, const BlitFx* fx) {
  if (!dst.IsValid() || !src.IsValid() || (alpha && !alpha->IsValid())) return Z_E_INVALIDARG;
  // A wholly transparent sprite or mask (known from its runs) costs nothing.
  if (alpha ? detail::NothingToDraw(*alpha, true)
            : (flags & kBlitKeySrc) && detail::NothingToDraw(src, false))
    return Z_OK;
  const Rect sr = srcRect ? *srcRect : src.Bounds();
  Rect ar;
  if (alpha) ar = alphaRect ? *alphaRect : alpha->Bounds();
  PixelOp op;
  unsigned kind = 0;
  if (!SetupOp(src, flags, fx, alpha != nullptr, &op, &kind)) return Z_OK;
  Span sp;
  if (!ClipSpan(dst, x, y, src, sr, alpha, alpha ? &ar : nullptr, &sp)) return Z_OK;

  const Rect drect = Rect::XYWH(sp.dx, sp.dy, sp.w, sp.h);
  const Surface* s = &src;
  const Surface* a = alpha;
  std::unique_ptr<Surface> srcCopy, alphaCopy;  // made only for overlapping blits
  if (Overlaps(dst, drect, src, Rect::XYWH(sp.sx, sp.sy, sp.w, sp.h))) {
    if (!CopyArea(src, Rect::XYWH(sp.sx, sp.sy, sp.w, sp.h), &srcCopy)) return Z_E_OUTOFMEMORY;
    s = &*srcCopy;
    sp.sx = sp.sy = 0;
  }
  if (alpha && Overlaps(dst, drect, *alpha, Rect::XYWH(sp.ax, sp.ay, sp.w, sp.h))) {
    if (!CopyArea(*alpha, Rect::XYWH(sp.ax, sp.ay, sp.w, sp.h), &alphaCopy))
      return Z_E_OUTOFMEMORY;
    a = &*alphaCopy;
    sp.ax = sp.ay = 0;
  }

  const uint16_t* dstPixels = static_cast<const Surface&>(dst).Pixels();
  const RunPlan plan = kind == 0 ? RunPlan{} : PlanRuns(src, s, alpha, a, dstPixels, kind, op);
  // A keyed image without a key pixel is copied row by row, as a plain blit.
  if (kind == 0 || (plan.runs && plan.runs->allSolid && !plan.solidFn)) {
    CopyRows(dst.Row(sp.dy) + sp.dx, dst.Pitch(), s->Row(sp.sy) + sp.sx, s->Pitch(), sp.w, sp.h);
    return Z_OK;
  }
  const RowFn fn = kRowTable[kind];
  if (!plan.runs) {
    for (int j = 0; j < sp.h; ++j) {
      fn(dst.Row(sp.dy + j) + sp.dx, s->Row(sp.sy + j) + sp.sx,
         a ? a->Row(sp.ay + j) + sp.ax : nullptr, sp.w, op);
    }
    return Z_OK;
  }
  if (plan.solidFn)
    DrawRunRows<false>(dst, sp, *s, a, plan, fn, op);
  else
    DrawRunRows<true>(dst, sp, *s, a, plan, fn, op);
  return Z_OK;
}

// floor and ceiling of a / b for b > 0
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows [lo, hi) to the k with 0 <= a + k * b < limit.
void NarrowLinear(int64_t a, int64_t b, int64_t limit, int64_t* lo, int64_t* hi) {
  if (b == 0) {
    if (a < 0 || a >= limit) *hi = *lo;
  } else if (b > 0) {
    *lo = std::max(*lo, CeilDiv(-a, b));
    *hi = std::min(*hi, CeilDiv(limit - a, b));
  } else {
    const int64_t c = -b;
    *hi = std::min(*hi, FloorDiv(a, c) + 1);
    *lo = std::max(*lo, FloorDiv(a - limit, c) + 1);
  }
}

ZRESULT StretchImpl(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                    const Surface* alpha, const Rect* alphaRect, uint32_t flags,
                    const BlitFx* fx) {
  if (!dst.IsValid() || !src.IsValid() || (alpha && !alpha->IsValid())) return Z_E_INVALIDARG;
  Rect sr = Intersect(srcRect ? *srcRect : src.Bounds(), src.Bounds());
  Rect ar;
  if (alpha) {
    ar = Intersect(alphaRect ? *alphaRect : alpha->Bounds(), alpha->Bounds());
    const int w = std::min(sr.Width(), ar.Width()), h = std::min(sr.Height(), ar.Height());
    sr = Rect::XYWH(sr.left, sr.top, w, h);
    ar = Rect::XYWH(ar.left, ar.top, w, h);
  }
  if (sr.IsEmpty()) return Z_OK;
  PixelOp op;
  unsigned kind = 0;
  if (!SetupOp(src, flags, fx, alpha != nullptr, &op, &kind)) return Z_OK;
  detail::SampleMap m;
  const bool rotate = (flags & kBlitRotate) != 0;
  if (!detail::MakeSampleMap(dstRect, sr.Width(), sr.Height(), rotate, fx ? fx->rotation : 0, &m))
    return Z_OK;
  const Rect area = Intersect(m.box, dst.Clip());
  if (area.IsEmpty()) return Z_OK;

  const Surface* s = &src;
  const Surface* a = alpha;
  std::unique_ptr<Surface> srcCopy, alphaCopy;  // made only for overlapping blits
  if (Overlaps(dst, area, src, sr)) {
    if (!CopyArea(src, sr, &srcCopy)) return Z_E_OUTOFMEMORY;
    s = &*srcCopy;
    sr = srcCopy->Bounds();
  }
  if (alpha && Overlaps(dst, area, *alpha, ar)) {
    if (!CopyArea(*alpha, ar, &alphaCopy)) return Z_E_OUTOFMEMORY;
    a = &*alphaCopy;
    ar = alphaCopy->Bounds();
  }

  const RowFn fn = kRowTable[kind];
  const bool turned = m.dvdx != 0 || m.dudy != 0;
  const RunPlan plan =
      turned || kind == 0
          ? RunPlan{}
          : PlanRuns(src, s, alpha, a, static_cast<const Surface&>(dst).Pixels(), kind, op);
  uint16_t sbuf[kChunk];
  uint16_t abuf[kChunk];
  const int64_t areaW = area.Width();
  if (!turned) {
    // Not turned (or a half turn): every row reads the same source columns,
    // so they are worked out once.
    const int64_t kx = area.left - m.box.left;
    int64_t lo = 0, hi = areaW;
    NarrowLinear(m.u0 + kx * m.dudx, m.dudx, m.uLimit, &lo, &hi);
    if (lo >= hi) return Z_OK;
    const int n = int(hi - lo);
    int32_t stackCols[2048];
    std::vector<int32_t> heapCols;
    int32_t* cols = stackCols;
    if (n > 2048) {
      heapCols.resize(size_t(n));
      cols = heapCols.data();
    }
    const int64_t u = m.u0 + (kx + lo) * m.dudx;
    for (int i = 0; i < n; ++i) cols[i] = int32_t((u + i * m.dudx) >> 16);
    int64_t prevRow = -1;
    uint16_t* prevDst = nullptr;
    for (int y = area.top; y < area.bottom; ++y) {
      const int64_t v = m.v0 + (y - m.box.top) * m.dvdy;
      if (v < 0 || v >= m.vLimit) continue;
      const int64_t sy = v >> 16;
      uint16_t* drow = dst.Row(y) + area.left + lo;
      const uint16_t* srow = s->Row(sr.top + int(sy)) + sr.left;
      if (kind == 0) {
        if (sy == prevRow) {
          std::memcpy(drow, prevDst, sizeof(uint16_t) * size_t(n));  // a repeated row
        } else {
          for (int i = 0; i < n; ++i) drow[i] = srow[cols[i]];
        }
        prevRow = sy;
        prevDst = drow;
        continue;
      }
      const uint16_t* arow = a ? a->Row(ar.top + int(sy)) + ar.left : nullptr;
      // Draws destination columns [i0, i1) of the row with a kernel, the
      // source (and mask) pixels gathered a chunk at a time.
      const auto drawCols = [&](int i0, int i1, RowFn f, const PixelOp& o, bool withMask) {
        for (int done = i0; done < i1; done += kChunk) {
          const int cnt = std::min(kChunk, i1 - done);
          const int32_t* c = cols + done;
          if (!f) {
            for (int i = 0; i < cnt; ++i) drow[done + i] = srow[c[i]];
            continue;
          }
          for (int i = 0; i < cnt; ++i) sbuf[i] = srow[c[i]];
          if (withMask)
            for (int i = 0; i < cnt; ++i) abuf[i] = arow[c[i]];
          f(drow + done, sbuf, abuf, cnt, o);
        }
      };
      if (!plan.runs) {
        drawCols(0, n, fn, op, arow != nullptr);
        continue;
      }
      // The run [x0, x1) of the source row covers the destination columns
      // whose source column lies in it; columns run one way along the row.
      const int base = a ? ar.left : sr.left;
      const int listRow = (a ? ar.top : sr.top) + int(sy);
      const auto firstCol = [&](int x) {  // first column at or past source column x
        return int((m.dudx >= 0 ? std::lower_bound(cols, cols + n, x)
                                : std::partition_point(cols, cols + n,
                                                       [x](int32_t c) { return c >= x; })) -
                   cols);
      };
      ForRunsInRow(*plan.runs, listRow, base, base + sr.Width(), [&](int x0, int x1, bool mixed) {
        int i0 = firstCol(x0 - base), i1 = firstCol(x1 - base);
        if (m.dudx < 0) std::swap(i0, i1);
        if (i0 >= i1) return;
        if (mixed)
          drawCols(i0, i1, fn, op, arow != nullptr);
        else
          drawCols(i0, i1, plan.solidFn, plan.solidOp, false);
      });
    }
    return Z_OK;
  }
  for (int y = area.top; y < area.bottom; ++y) {
    const int64_t ky = y - m.box.top, kx = area.left - m.box.left;
    int64_t u = m.u0 + kx * m.dudx + ky * m.dudy;
    int64_t v = m.v0 + kx * m.dvdx + ky * m.dvdy;
    int64_t lo = 0, hi = areaW;
    NarrowLinear(u, m.dudx, m.uLimit, &lo, &hi);
    NarrowLinear(v, m.dvdx, m.vLimit, &lo, &hi);
    if (lo >= hi) continue;
    u += lo * m.dudx;
    v += lo * m.dvdx;
    uint16_t* drow = dst.Row(y) + area.left + lo;
    const int n = int(hi - lo);
    for (int done = 0; done < n; done += kChunk) {
      const int cnt = std::min(kChunk, n - done);
      for (int i = 0; i < cnt; ++i) {
        const int sx = int(u >> 16), sy = int(v >> 16);
        sbuf[i] = s->Row(sr.top + sy)[sr.left + sx];
        if (a) abuf[i] = a->Row(ar.top + sy)[ar.left + sx];
        u += m.dudx;
        v += m.dvdx;
      }
      fn(drow + done, sbuf, abuf, cnt, op);
    }
  }
  return Z_OK;
}

}  // namespace

// ---------------------------------------------------------------------------

ZRESULT Blit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect, uint32_t flags,
             const BlitFx* fx) {
  return BlitImpl(dst, x, y, src, srcRect, nullptr, nullptr, flags, fx);
}

ZRESULT AlphaBlit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                  const Surface& alpha, const Rect* alphaRect, uint32_t flags,
                  const BlitFx* fx) {
  return BlitImpl(dst, x, y, src, srcRect, &alpha, alphaRect, flags, fx);
}

ZRESULT StretchBlit(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                    uint32_t flags, const BlitFx* fx) {
  return StretchImpl(dst, dstRect, src, srcRect, nullptr, nullptr, flags, fx);
}

ZRESULT StretchAlphaBlit(Surface& dst, const Rect& dstRect, const Surface& src,
                         const Rect* srcRect, const Surface& alpha, const Rect* alphaRect,
                         uint32_t flags, const BlitFx* fx) {
  return StretchImpl(dst, dstRect, src, srcRect, &alpha, alphaRect, flags, fx);
}

void FillRect(Surface& dst, const Rect* r, uint16_t color, uint32_t opacity) {
  if (!dst.IsValid() || opacity == 0) return;
  if (opacity >= 255) {
    dst.Fill(color, r);
    return;
  }
  const Rect area = r ? Intersect(*r, dst.Clip()) : dst.Clip();
  if (area.IsEmpty()) return;
  const int16_t w = int16_t(Weight(opacity));
  const int n = area.Width();
  for (int y = area.top; y < area.bottom; ++y) {
    uint16_t* __restrict d = dst.Row(y) + area.left;
    for (int i = 0; i < n; ++i) d[i] = BlendPx(color, d[i], w);
  }
}

namespace {
inline void PlotBlend(Surface& dst, int x, int y, uint16_t color, int16_t w) {
  uint16_t& d = dst.Row(y)[x];
  d = w >= 256 ? color : BlendPx(color, d, w);
}
}  // namespace

void DrawLine(Surface& dst, int x0, int y0, int x1, int y1, uint16_t color, uint32_t opacity) {
  if (!dst.IsValid() || opacity == 0) return;
  const int16_t w = int16_t(Weight(std::min<uint32_t>(opacity, 255)));
  const Rect& c = dst.Clip();
  if (c.IsEmpty()) return;
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady;          // steps; n + 1 pixels
  const int64_t minor = xMajor ? ady : adx;
  const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
  const int smaj = xMajor ? sx : sy, smin = xMajor ? sy : sx;
  const int64_t cLo = xMajor ? c.left : c.top, cHi = xMajor ? c.right : c.bottom;
  const int64_t mLo = xMajor ? c.top : c.left, mHi = xMajor ? c.bottom : c.right;
  // steps i with the major coordinate inside the clip
  int64_t lo = 0, hi = n + 1;
  if (smaj > 0) {
    lo = std::max(lo, cLo - major0);
    hi = std::min(hi, cHi - major0);
  } else {
    lo = std::max(lo, major0 - (cHi - 1));
    hi = std::min(hi, major0 - cLo + 1);
  }
  for (int64_t i = lo; i < hi; ++i) {
    const int64_t off =
        n == 0 ? 0 : int64_t((__int128(2) * i * minor + n) / (__int128(2) * n));
    const int64_t mj = major0 + smaj * i, mn = minor0 + smin * off;
    if (mn < mLo || mn >= mHi) continue;
    if (xMajor)
      PlotBlend(dst, int(mj), int(mn), color, w);
    else
      PlotBlend(dst, int(mn), int(mj), color, w);
  }
}

void DrawRectOutline(Surface& dst, const Rect& r, uint16_t color, uint32_t opacity) {
  if (r.IsEmpty()) return;
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  const Rect top{r.left, r.top, r.right, r.top + 1};
  FillRect(dst, &top, color, opacity);
  if (h > 1) {
    const Rect bottom{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dst, &bottom, color, opacity);
  }
  if (h > 2) {
    const Rect left{r.left, r.top + 1, r.left + 1, r.bottom - 1};
    FillRect(dst, &left, color, opacity);
    if (w > 1) {
      const Rect right{r.right - 1, r.top + 1, r.right, r.bottom - 1};
      FillRect(dst, &right, color, opacity);
    }
  }
}

bool ReadPixel(const Surface& s, int x, int y, uint16_t* out) {
  if (!s.IsValid() || x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return false;
  *out = s.Row(y)[x];
  return true;
}

void WritePixel(Surface& s, int x, int y, uint16_t color) { s.SetPixel(x, y, color); }

}  // namespace plat
