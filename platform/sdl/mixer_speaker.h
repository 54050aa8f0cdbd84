// The speaker of a run: SDL2_mixer when sound output works, else the null
// speaker.
#pragma once

#include <memory>

#include "platform/sound/sound.h"

namespace plat {

// The null speaker when ZEPH_AUDIO=null, or when SDL's audio cannot start or
// open any device (one line on stderr says so); else the SDL2_mixer speaker.
// The speaker comes closed; the caller opens it. Call from the main thread.
// A program that wants sounds to end on the null speaker gives it its tick
// clock (NullSpeaker::setClock); otherwise its time stands still.
std::unique_ptr<Speaker> CreateSpeaker();

// The SDL2_mixer speaker without probing the device first. Effects are mixed
// on SDL_mixer's channels (one per effect channel); music is SDL_mixer's single
// music stream, kMusicChannel. Clips are decoded from their own data when first
// played and kept until the clip goes or the speaker closes.
std::unique_ptr<Speaker> CreateMixerSpeaker();

}  // namespace plat
