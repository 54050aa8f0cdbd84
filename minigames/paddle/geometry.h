// Units, directions and integer geometry of the paddle game.
//
// Field coordinates: 64 units per pixel; the field is 30720 x 40960 units,
// x to the right and y down, drawn 48 pixels below the window's top (a field
// point (x, y) is pixel (x >> 6, (y + 3072) >> 6)). Directions are angle
// indices of 402 steps to the turn in -201..200: 0 straight up, positive
// turning right, -201 straight down. A tick is 48 time units.
#pragma once

#include <cstdint>

namespace caromix {

constexpr int kUnitsPerPixel = 64;
constexpr int kFieldWidth = 30720;
constexpr int kFieldHeight = 40960;
constexpr int kFieldTopPixels = 48;
constexpr int kDrawOffsetY = 3072;  // field y to window y, in units
constexpr int kTickTime = 48;
constexpr int kAngleSteps = 402;

// The direction tables, 204 entries each (202 and 203 are 0); an index
// outside 0..203 reads 0.
int SinTable(int i);
int CosTable(int i);

// Brings an angle index into -201..200.
int NormalizeAngle(int a);
// Direction components of a normalised or raw angle index: sx with the sign
// of the angle, cy = cos (cy > 0 is upwards).
int DirSin(int a);
int DirCos(int a);

// All values shifted right by 3 first; an end point within the radius, or the
// centre within r of the line and between the ends (both included).
bool CircleTouchesHSegment(int cx, int cy, int r, int x1, int x2, int y);
// The same for the vertical segment x, y1..y2.
bool CircleTouchesVSegment(int cx, int cy, int r, int x, int y1, int y2);
// Centre inside the box (edges included), or touching the top, right, bottom
// or left edge.
bool CircleTouchesBox(int cx, int cy, int r, int left, int top, int right, int bottom);
bool CirclesOverlap(int x1, int y1, int r1, int x2, int y2, int r2);
// Touching edges do not overlap.
bool BoxesOverlap(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2);
// The point at angle a on the circle, and the reversed angle.
void PointOnCircle(int cx, int cy, int r, int a, int* px, int* py, int* reversed);

}  // namespace caromix
