// Pieces shared by the fast blitters (blit.cpp) and the reference blitter
// (blit_reference.cpp): the mapping of destination pixels to source pixels
// for stretched and rotated blits, so that both sample exactly alike; and the
// run lists the fast blitters keep inside a surface. Internal to the kit; not
// for callers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit/surface.h"

namespace plat::detail {

// Source position of destination pixel (x, y), in 16.16 fixed point and
// relative to the source rectangle's top-left corner:
//   U = u0 + (x - box.left) * dudx + (y - box.top) * dudy
//   V = v0 + (x - box.left) * dvdx + (y - box.top) * dvdy
// The pixel is covered when 0 <= U < uLimit and 0 <= V < vLimit, and then
// takes the source pixel (U >> 16, V >> 16) of the rectangle.
struct SampleMap {
  Rect box;  // destination pixels that may be covered (not yet clipped)
  int64_t u0 = 0, v0 = 0;
  int64_t dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
  int64_t uLimit = 0, vLimit = 0;
};

// Builds the map that stretches a srcW x srcH rectangle into dstRect and,
// with `rotate`, turns it by `hundredths` of a degree (clockwise on screen)
// around dstRect's centre. False when there is nothing to draw (empty
// rectangles, absurd sizes).
bool MakeSampleMap(const Rect& dstRect, int srcW, int srcH, bool rotate, int32_t hundredths,
                   SampleMap* out);

// A surface's pixels as runs, row by row, so that a blit's cost follows the
// pixels it draws. For a colour key, pixels are transparent (the key) or
// opaque; for an alpha mask, transparent (alpha 0), opaque (255) or partial.
// A row's runs leave out transparent stretches and mark each run as solid
// (every pixel opaque: copied or blended whole) or mixed (drawn pixel by
// pixel, keys and alphas tested). Short stretches go into mixed runs: a run
// costs more to start than a few pixels cost to test. Runs are sorted and
// do not touch each other.
struct Run {
  uint16_t x;
  uint16_t len;  // top bit: mixed
};
constexpr uint16_t kRunMixed = 0x8000;
constexpr int kMaxRunWidth = 0x7FFF;  // wider surfaces keep no runs

struct RunList {
  uint64_t version = ~uint64_t(0);  // the surface version the runs describe
  uint64_t askedAt = ~uint64_t(0);  // the version a blit last asked about
  uint16_t key = 0;                 // keyed lists: the colour key
  int firstRow = 0, endRow = 0;     // the rows that have runs lie in [firstRow, endRow)
  bool allSolid = false;            // every row is one solid run across the surface
  std::vector<uint32_t> rowStart;   // height + 1 offsets into runs
  std::vector<Run> runs;
  // Per row: its one solid run, {0, 0} for a row without runs, or kRowOfRuns
  // as the length when the row has several or a mixed one (then see runs).
  std::vector<Run> rowRun;
};
constexpr uint16_t kRowOfRuns = 0xFFFF;

struct RunCache {
  RunList keyed, alpha;
};

// The runs of a surface's pixels under its colour key (`alpha` false) or as
// an alpha mask (`alpha` true), or null when the blit should test every
// pixel: a surface too wide or narrow for runs, or pixels that have changed
// since the last blit asked (the lists are made on the second blit of the
// same pixels, so that a surface redrawn between blits never pays for them).
const RunList* RunsOf(const Surface& s, bool alpha);

// True when the surface's current runs (as RunsOf) show nothing to draw.
bool NothingToDraw(const Surface& s, bool alpha);

// Cosine and sine of an angle in hundredths of a degree; exact for the
// multiples of 90 degrees.
void AngleCosSin(int32_t hundredths, double* c, double* s);

}  // namespace plat::detail
