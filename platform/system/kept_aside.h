// What the name of a file kept aside adds to the name it had: a damaged
// file is moved aside, never overwritten or removed, and its new name says
// so. The readers of these names (the notices that merge what is said of
// files kept aside) find them by these parts.
#pragma once

namespace plat {

// A damaged or odd file of the suite's own (a saved game, a report, the kept
// notices; MoveAsideAsBroken, files.h): "<name>" followed by this, then
// ".1", ".2", ... when that is taken.
constexpr char kBrokenSuffix[] = ".broken";

// A damaged registry database (registry.h): "<file>" followed by this and
// the local time it was found, "YYYYMMDD-HHMMSS" ("-2", "-3", ... after it
// when that name is taken).
constexpr char kCorruptInfix[] = ".corrupt-";

}  // namespace plat
