// The bubble game's sounds and musics, played by their resource ids through
// the program's sound pool (minigames/shell/sound_pool.h), all at volume 64:
// sounds once, musics looping.
#pragma once

#include <cstdint>

#include "minigames/shell/sound_pool.h"

constexpr int kBubbleVolume = 64;
constexpr uint32_t kBubbleFirstSound = 30500;  // field sounds: see CBubbleField
constexpr uint32_t kBubbleLastSound = 30512;
constexpr uint32_t kBubbleLoseSound = 30509;
constexpr uint32_t kBubbleClickSound = 30510;
constexpr uint32_t kBubbleWinSound = 30511;
constexpr uint32_t kBubbleGameMusic = 31000;
constexpr uint32_t kBubbleMenuMusic = 31001;

// Sounds 30500..30512 in order, then the musics 31000 and 31001 (30506 is
// loaded but never played).
const SoundPreloadList& BubbleSoundPreloadList();

// One sound of the pool at the game's volume.
inline void PlayBubbleSound(uint32_t id) { CSoundPool::Instance().PlaySound(id, kBubbleVolume, 1); }
