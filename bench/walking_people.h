// The island's people as the benchmarks keep them walking: the idle ones
// sent on to a free cell, those that walk counted, and the check that the
// people a case names do walk. The people's own AI sends them too, has them
// rest, talk and work, and may take one into a building or off the island:
// the world's list is read each time.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "island/core/human.h"
#include "island/core/island_world.h"
#include "platform/system/random.h"

namespace bench {

template <class F>
void ForEachPerson(const CIslandWorld& world, F&& f) {
  const CPointerArray<CMapItem*>& people = world.GetWalkingPeople();
  for (int i = 0; i < people.GetSize(); ++i)
    if (auto* p = dynamic_cast<CHuman*>(people[i])) f(*p);
}

// A free cell drawn at random (the last one drawn after 100 taken ones).
inline ZCell RandomFreeCell(const CIslandWorld& world) {
  ZCell cell;
  for (int tries = 0; tries < 100; ++tries) {
    cell = ZCell{plat::Rand() % kGridColumns, plat::Rand() % kGridRows};
    if (world.IsCellFreeFor(cell.column, cell.row, nullptr)) break;
  }
  return cell;
}

// Sends the persons that stand idle on to a free cell.
inline void SendIdleOn(const CIslandWorld& world) {
  ForEachPerson(world, [&world](CHuman& p) {
    if (p.m_nWalkState != kWalkIdle) return;
    const ZCell to = RandomFreeCell(world);
    p.WalkTo(to.column, to.row);
  });
}

inline int CountWalking(const CIslandWorld& world) {
  int walking = 0;
  ForEachPerson(world, [&walking](CHuman& p) { walking += p.m_nWalkState == kWalkMoving; });
  return walking;
}

// The persons placed, each with its first cell, and how many of them have
// stood on another cell at one of the counts so far.
class MoveCount {
 public:
  void Placed(const CMapItem& person) { unmoved_[&person] = person.map_xy; }
  int Count(const CIslandWorld& world) {
    std::unordered_set<const CMapItem*> present;
    ForEachPerson(world, [&present](CHuman& p) { present.insert(&p); });
    for (auto it = unmoved_.begin(); it != unmoved_.end();) {
      if (present.count(it->first) == 0) {
        it = unmoved_.erase(it);  // gone into a building or off the island
      } else if (!(it->second == it->first->map_xy)) {
        ++moved_;
        it = unmoved_.erase(it);
      } else {
        ++it;
      }
    }
    return moved_;
  }

 private:
  std::unordered_map<const CMapItem*, ZCell> unmoved_;  // on their first cell so far
  int moved_ = 0;
};

// Empty when every person asked for was placed and three in four of them
// walked to another cell; else what went wrong, for the case's error.
inline std::string PeopleDidNotWalk(int asked, int placed, int moved) {
  if (placed >= asked && moved * 4 >= asked * 3) return {};
  return std::to_string(placed) + " of " + std::to_string(asked) + " persons placed, " + std::to_string(moved) +
         " walked to another cell";
}

}  // namespace bench
