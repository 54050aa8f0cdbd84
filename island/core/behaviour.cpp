/*
 * Loads a behaviour's event mask and section, and removes people with the count floored at zero.
 */
#include "island/core/behaviour.h"

#include <cstdio>

#include "framework/core/ino_file.h"

int CBehaviour::Load(CInoSection* section) {
  if (section == nullptr) return 0;
  m_nEventMask = 0;
  int count = section->GetStoredCount("event_count");
  for (int i = 1; i <= count; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "%d_event", i);
    m_nEventMask |= section->GetHex(key, 0);
  }
  m_pSection = section;
  return 1;
}

int CBehaviour::RemovePeople(int n) {
  m_nHumanCount -= n;
  if (m_nHumanCount >= 0) return 0;
  // With 3 people, removing 5 leaves 0 and answers 2.
  int shortfall = -m_nHumanCount;
  m_nHumanCount = 0;
  return shortfall;
}
