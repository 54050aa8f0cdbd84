#include "minigames/bubble/sounds.h"

// Builds once, on first use, the list of every field sound id from first to last, plus both
// musics.
const SoundPreloadList& BubbleSoundPreloadList() {
  static const SoundPreloadList list = [] {
    SoundPreloadList l;
    for (uint32_t id = kBubbleFirstSound; id <= kBubbleLastSound; ++id) l.sounds.push_back(id);
    l.musics = {kBubbleGameMusic, kBubbleMenuMusic};
    return l;
  }();
  return list;
}
