/*
 * Runs MixSpeaker's device hooks on SDL_mixer. Effect channel indexes are SDL_mixer channel
 * numbers, and kMusicChannel is its single music stream. Clips are decoded on first start and
 * cached by Clip address until deviceForget or deviceClose frees them. started_ remembers which
 * chunk each channel last began, so deviceActive can tell a channel still playing that clip.
 * CreateSpeaker first probes an output device and falls back to NullSpeaker when none opens.
 */
#include "platform/sdl/mixer_speaker.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/null/null_speaker.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sound/mix_speaker.h"

namespace plat {

namespace {

// The buffer size in sample frames, used for both the mixer and the probe.
constexpr int kMixChunkFrames = 1024;

class MixerSpeaker final : public MixSpeaker {
 public:
  MixerSpeaker() = default;
  ~MixerSpeaker() override { close(); }

 protected:
  ZRESULT deviceOpen(int32_t rate, int32_t bits, int outputChannels, int effectChannels) override {
    if (InitSdlSubSystem(SDL_INIT_AUDIO) != 0) return Z_E_FAIL;
    Mix_Init(MIX_INIT_MOD | MIX_INIT_OGG);  // what is missing just fails at load
    // Only 16 bits gives signed native-order samples; any other value gets unsigned 8-bit.
    const Uint16 format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    if (Mix_OpenAudio(rate, format, outputChannels, kMixChunkFrames) != 0) {
      // Undoes Mix_Init and the subsystem so a later open starts from nothing.
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return Z_E_FAIL;
    }
    Mix_AllocateChannels(effectChannels);
    // Indexes go straight into started_, so effect indexes must be below effectChannels.
    started_.assign(static_cast<size_t>(effectChannels), nullptr);
    currentMusic_ = nullptr;
    return Z_OK;
  }

  void deviceClose() override {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    // Halting above comes first, so no chunk or music is freed while playing.
    for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
    for (auto& entry : musics_) Mix_FreeMusic(entry.second);
    chunks_.clear();
    musics_.clear();
    started_.clear();
    currentMusic_ = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool deviceStart(int index, const Clip& clip, int plays, int mix, bool held) override {
    if (index == kMusicChannel) {
      Mix_Music* music = musicFor(clip);
      if (!music) return false;
      // A held start plays at volume 0 until paused, then gets its real volume back for when it
      // resumes.
      Mix_VolumeMusic(held ? 0 : mix);
      if (Mix_PlayMusic(music, plays < 0 ? -1 : plays) != 0) return false;
      currentMusic_ = music;
      if (held) {
        Mix_PauseMusic();
        Mix_VolumeMusic(mix);
      } else {
        // Resuming is needed because a pause from an earlier hold persists.
        Mix_ResumeMusic();  // the stream may have been left paused
      }
      return true;
    }
    Mix_Chunk* chunk = chunkFor(clip);
    if (!chunk) return false;
    Mix_Volume(index, held ? 0 : mix);
    // Mix_PlayChannel's loops argument counts repeats: plays 3 gives loops 2, three plays in all,
    // and a negative plays loops forever.
    if (Mix_PlayChannel(index, chunk, plays < 0 ? -1 : plays - 1) < 0) return false;
    started_[static_cast<size_t>(index)] = chunk;
    if (held) {
      Mix_Pause(index);
      Mix_Volume(index, mix);
    } else {
      Mix_Resume(index);
    }
    return true;
  }

  bool deviceActive(int index) override {
    if (index == kMusicChannel) return currentMusic_ && Mix_PlayingMusic();
    Mix_Chunk* chunk = started_[static_cast<size_t>(index)];
    // True only while the channel plays the very chunk this speaker started there. After
    // deviceForget the entry is null, so the result is false.
    return chunk && Mix_Playing(index) && Mix_GetChunk(index) == chunk;
  }

  void deviceStop(int index) override {
    if (index == kMusicChannel) {
      Mix_HaltMusic();
    } else {
      Mix_HaltChannel(index);
    }
  }

  void deviceHold(int index, bool held) override {
    if (index == kMusicChannel) {
      held ? Mix_PauseMusic() : Mix_ResumeMusic();
    } else {
      held ? Mix_Pause(index) : Mix_Resume(index);
    }
  }

  void deviceVolume(int index, int mix) override {
    if (index == kMusicChannel) {
      Mix_VolumeMusic(mix);
    } else {
      Mix_Volume(index, mix);
    }
  }

  void deviceForget(const Clip& clip) override {
    auto c = chunks_.find(&clip);
    if (c != chunks_.end()) {
      Mix_FreeChunk(c->second);  // halts the channels that play it
      // Clears freed pointers so deviceActive never compares against them.
      for (Mix_Chunk*& s : started_) {
        if (s == c->second) s = nullptr;
      }
      chunks_.erase(c);
    }
    auto m = musics_.find(&clip);
    if (m != musics_.end()) {
      // The stream is halted before its music is freed if it is the one playing.
      if (currentMusic_ == m->second) {
        Mix_HaltMusic();
        currentMusic_ = nullptr;
      }
      Mix_FreeMusic(m->second);
      musics_.erase(m);
    }
  }

 private:
  static SDL_RWops* ReadClip(const Clip& clip) {
    // SDL_RWFromConstMem takes an int size, so larger or unloaded clips yield null and the start
    // fails.
    if (!clip.loaded() || clip.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return SDL_RWFromConstMem(clip.data(), static_cast<int>(clip.size()));
  }

  Mix_Chunk* chunkFor(const Clip& clip) {
    auto it = chunks_.find(&clip);
    if (it != chunks_.end()) return it->second;
    SDL_RWops* rw = ReadClip(clip);
    // The loader closes rw itself. Failed loads are not cached, so each start tries again.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (chunk) chunks_.emplace(&clip, chunk);
    return chunk;
  }

  // The stream reads the clip's data while it plays; the clip outlives it
  // because the clip tells us (deviceForget) before its data goes.
  Mix_Music* musicFor(const Clip& clip) {
    auto it = musics_.find(&clip);
    if (it != musics_.end()) return it->second;
    Mix_MusicType type = MUS_NONE;
    switch (clip.format()) {
      case ClipFormat::Module: type = MUS_MOD; break;
      case ClipFormat::Ogg: type = MUS_OGG; break;
      case ClipFormat::Wave: type = MUS_WAV; break;
      case ClipFormat::None: return nullptr;
    }
    SDL_RWops* rw = ReadClip(clip);
    // With freesrc 1 the music owns rw and closes it when freed.
    Mix_Music* music = rw ? Mix_LoadMUSType_RW(rw, type, 1) : nullptr;
    if (music) musics_.emplace(&clip, music);
    return music;
  }

  std::unordered_map<const Clip*, Mix_Chunk*> chunks_;
  std::unordered_map<const Clip*, Mix_Music*> musics_;
  std::vector<Mix_Chunk*> started_;  // the chunk last started on each channel
  Mix_Music* currentMusic_ = nullptr;
};

// True when SDL's audio starts and some output device opens.
bool AudioWorks() {
  // Opens the default device accepting any format change, then closes it and the subsystem at
  // once: only whether a device opens matters.
  if (InitSdlSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kMixChunkFrames;
  SDL_AudioSpec have;
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return device != 0;
}

}  // namespace

std::unique_ptr<Speaker> CreateMixerSpeaker() { return std::make_unique<MixerSpeaker>(); }

namespace {

std::unique_ptr<Speaker> SilentSpeaker() {
  auto speaker = std::make_unique<NullSpeaker>();
  speaker->setCallLimit(256);  // nobody reads the log of a whole run
  // ZEPH_AUDIO_LOG=path: every call is written there (whole-program tests).
  static std::FILE* trace = nullptr;
  const char* logPath = std::getenv("ZEPH_AUDIO_LOG");
  if (!trace && logPath && *logPath) trace = std::fopen(logPath, "a");
  if (trace) speaker->setTrace(trace);
  return speaker;
}

}  // namespace

std::unique_ptr<Speaker> CreateSpeaker() {
  const char* choice = std::getenv("ZEPH_AUDIO");
  // Only the exact lower-case "null" selects silence here.
  if (choice && std::strcmp(choice, "null") == 0) return SilentSpeaker();
  if (!AudioWorks()) {
    // SDL_GetError gives the reason the probe failed.
    std::fprintf(stderr, "no sound output (%s); playing silently\n", SDL_GetError());
    return SilentSpeaker();
  }
  return CreateMixerSpeaker();
}

}  // namespace plat
