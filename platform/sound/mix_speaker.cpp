/*
 * Keeps each voice's state (clip, started, paused, volume, start order) for a fixed set of effect
 * voices plus one music voice, and forwards each change to the device* calls. VoiceChannel objects
 * are thin views that call back into the speaker by index; they are made once in the constructor
 * and handed out by channel() only while open. Every query goes through live(), which first brings
 * the started flag into line with the device. suspend holds playing voices without marking them
 * paused, so resume releases those voices while voices the user paused stay paused.
 */
#include "platform/sound/mix_speaker.h"

#include <algorithm>

namespace plat {

int ClampVolume(int volume) { return std::clamp(volume, 0, kMaxVolume); }

int MixVolume(int channelVolume, int speakerVolume) {
  // Multiplying before dividing keeps precision: a channel at half of kMaxVolume with a speaker at
  // kMaxVolume gives half of kMaxMixVolume. Integer division truncates.
  return ClampVolume(channelVolume) * ClampVolume(speakerVolume) * kMaxMixVolume /
         (kMaxVolume * kMaxVolume);
}

// A channel object: a view on one voice of its speaker.
class MixSpeaker::VoiceChannel final : public Channel {
 public:
  // Points back at the speaker that owns it through channels_; kMusicChannel selects the music
  // voice.
  VoiceChannel(MixSpeaker* speaker, int index) : speaker_(speaker), index_(index) {}

  bool playing() const override { return speaker_->voicePlaying(index_); }
  bool paused() const override { return speaker_->voicePaused(index_); }
  void pause() override {
    speaker_->pauseVoice(index_);
    note("channel.pause", {});
  }
  void resume() override {
    speaker_->resumeVoice(index_);
    note("channel.resume", {});
  }
  void stop() override {
    speaker_->stopVoice(index_);
    note("channel.stop", {});
  }
  // Reads the stored volume, not the device's.
  int volume() const override { return speaker_->voice(index_)->volume; }
  void volume(int v) override {
    speaker_->setVoiceVolume(index_, v);
    note("channel.volume", {v});
  }
  const Clip* playingObject() const override {
    // nullptr while the speaker is closed.
    return speaker_->open_ ? speaker_->voice(index_)->clip : nullptr;
  }

 private:
  void note(const char* op, std::initializer_list<int32_t> values) {
    speaker_->note(op, speaker_->voice(index_)->clip, index_, values, 0);
  }

  MixSpeaker* speaker_;
  int index_;
};

// effects_ is sized to the maximum whatever count open() picks. The music view is pushed last,
// which channel() relies on through back().
MixSpeaker::MixSpeaker() : effects_(kMaxEffectChannels) {
  for (int i = 0; i < kMaxEffectChannels; ++i) channels_.push_back(std::make_unique<VoiceChannel>(this, i));
  channels_.push_back(std::make_unique<VoiceChannel>(this, kMusicChannel));
}

MixSpeaker::~MixSpeaker() = default;

void MixSpeaker::note(const char*, const Clip*, int, std::initializer_list<int32_t>, int32_t) {}

MixSpeaker::Voice* MixSpeaker::voice(int index) {
  // kMusicChannel maps to music_; any other index is used on effects_ without a range check.
  return index == kMusicChannel ? &music_ : &effects_[static_cast<size_t>(index)];
}

bool MixSpeaker::live(int index) {
  Voice* v = voice(index);
  if (!open_ || !v->started) return false;
  // Finds voices that the device has finished and clears them, so that a finished voice becomes
  // free for pickEffectVoice.
  if (!deviceActive(index)) {
    v->started = false;
    v->paused = false;
  }
  return v->started;
}

bool MixSpeaker::voicePlaying(int index) { return live(index) && !voice(index)->paused; }
bool MixSpeaker::voicePaused(int index) { return live(index) && voice(index)->paused; }

void MixSpeaker::pauseVoice(int index) {
  if (!voicePlaying(index)) return;
  voice(index)->paused = true;
  // While suspended, suspend() already holds the device, so only the flag changes; resume() then
  // skips this voice because it is no longer playing.
  if (!suspended_) deviceHold(index, true);
}

void MixSpeaker::resumeVoice(int index) {
  if (!voicePaused(index)) return;
  voice(index)->paused = false;
  // While suspended, only the flag changes; resume() releases the voice, since it now counts as
  // playing.
  if (!suspended_) deviceHold(index, false);
}

void MixSpeaker::stopVoice(int index) {
  if (!live(index)) return;
  deviceStop(index);
  Voice* v = voice(index);
  v->started = false;
  v->paused = false;
}

void MixSpeaker::setVoiceVolume(int index, int volume) {
  voice(index)->volume = ClampVolume(volume);
  // The volume is kept while closed, and open() sends it to the device.
  if (open_) deviceVolume(index, mixFor(index));
}

int MixSpeaker::mixFor(int index) {
  return MixVolume(voice(index)->volume, index == kMusicChannel ? musicVolume_ : soundVolume_);
}

int MixSpeaker::pickEffectVoice() {
  // Only the voices opened are searched, not kMaxEffectChannels.
  for (int i = 0; i < effectCount_; ++i) {
    if (!live(i)) return i;
  }
  // Every channel is busy: take the one that started first, sparing paused
  // channels while any channel still sounds.
  int oldest = -1, oldestAny = 0;
  for (int i = 0; i < effectCount_; ++i) {
    const Voice& v = effects_[static_cast<size_t>(i)];
    if (v.order < effects_[static_cast<size_t>(oldestAny)].order) oldestAny = i;
    if (!v.paused && (oldest < 0 || v.order < effects_[static_cast<size_t>(oldest)].order)) oldest = i;
  }
  // With start orders 5 (paused), 7 and 9, the result is the voice with 7; if all three were
  // paused, it would be the one with 5.
  return oldest >= 0 ? oldest : oldestAny;
}

bool MixSpeaker::startVoice(int index, Clip& clip) {
  if (live(index)) deviceStop(index);
  attachClip(clip);
  Voice* v = voice(index);
  *v = Voice{};
  // Higher orders start later; the counter increases even when the device start fails.
  v->order = ++startCounter_;
  // Passing suspended_ lets a voice started during a suspend begin held.
  if (!deviceStart(index, clip, clip.plays(), mixFor(index), suspended_)) return false;
  v->clip = &clip;
  v->started = true;
  return true;
}

void MixSpeaker::clipGone(const Clip& clip) {
  auto drop = [&](int index) {
    Voice* v = voice(index);
    if (v->clip != &clip) return;
    // The device is told only for a voice that is started while open; the clip pointer is cleared
    // in every case.
    if (v->started && open_) deviceStop(index);
    v->clip = nullptr;
    v->started = false;
    v->paused = false;
  };
  for (int i = 0; i < kMaxEffectChannels; ++i) drop(i);
  drop(kMusicChannel);
  if (open_) deviceForget(clip);
}

// ---- Speaker ----------------------------------------------------------------

ZRESULT MixSpeaker::open(int32_t rate, int32_t bits, int32_t stereo, int32_t musicStreams,
                         int32_t effectChannels) {
  if (open_) close();
  // 0 or less selects kDefaultEffectChannels; larger counts are capped at kMaxEffectChannels.
  const int effects = effectChannels <= 0 ? kDefaultEffectChannels
                                          : std::min<int32_t>(effectChannels, kMaxEffectChannels);
  ZRESULT r = Z_E_INVALIDARG;
  // An out-of-range rate or a bit depth other than 8 or 16 returns Z_E_INVALIDARG without touching
  // the device. stereo == 1 means two channels; any other value means mono.
  if (rate >= 1000 && rate <= 384000 && (bits == 8 || bits == 16)) {
    r = deviceOpen(rate, bits, stereo == 1 ? 2 : 1, effects);
  }
  if (r == Z_OK) {
    open_ = true;
    suspended_ = false;
    musicOn_ = musicStreams > 0;
    effectCount_ = effects;
    std::fill(effects_.begin(), effects_.end(), Voice{});
    music_ = Voice{};
    // Pushes the volumes stored while closed to the newly opened device.
    for (int i = 0; i < effectCount_; ++i) deviceVolume(i, mixFor(i));
    if (musicOn_) deviceVolume(kMusicChannel, mixFor(kMusicChannel));
  }
  // Noted whatever the outcome, with the result.
  note("open", nullptr, -1, {rate, bits, stereo, musicStreams, effectChannels}, r);
  return r;
}

void MixSpeaker::close() {
  if (open_) {
    // Voices are stopped before their clips and the device are released.
    for (int i = 0; i < effectCount_; ++i) stopVoice(i);
    stopVoice(kMusicChannel);
    releaseClips();
    deviceClose();
    open_ = false;
    suspended_ = false;
    effectCount_ = 0;
    std::fill(effects_.begin(), effects_.end(), Voice{});
    music_ = Voice{};
  }
  note("close", nullptr, -1, {}, 0);
}

void MixSpeaker::suspend() {
  if (open_ && !suspended_) {
    suspended_ = true;
    for (int i = 0; i < effectCount_; ++i) {
      // Paused voices are already held on the device, so only the playing ones are held here.
      if (voicePlaying(i)) deviceHold(i, true);
    }
    if (voicePlaying(kMusicChannel)) deviceHold(kMusicChannel, true);
  }
  note("suspend", nullptr, -1, {}, 0);
}

void MixSpeaker::resume() {
  if (open_ && suspended_) {
    suspended_ = false;
    for (int i = 0; i < effectCount_; ++i) {
      if (voicePlaying(i)) deviceHold(i, false);
    }
    if (voicePlaying(kMusicChannel)) deviceHold(kMusicChannel, false);
  }
  note("resume", nullptr, -1, {}, 0);
}

int MixSpeaker::playSound(SoundClip* sound, uint32_t flags) {
  // Stays -1 when closed, when the clip is null or not loaded, or when the device start fails.
  int result = -1;
  if (open_ && sound && sound->loaded()) {
    const int index = pickEffectVoice();
    if (startVoice(index, *sound)) result = index;
  }
  note("playSound", sound, result, {static_cast<int32_t>(flags)}, result);
  return result;
}

int MixSpeaker::playMusic(MusicClip* music, uint32_t flags) {
  int result = -1;
  // Music plays only when open() was given musicStreams > 0.
  if (open_ && musicOn_ && music && music->loaded() && startVoice(kMusicChannel, *music)) {
    result = kMusicChannel;
  }
  note("playMusic", music, result, {static_cast<int32_t>(flags)}, result);
  return result;
}

Channel* MixSpeaker::channel(int index) {
  if (!open_) return nullptr;
  // Indices at or above effectCount_ but below kMaxEffectChannels give nullptr.
  if (index >= 0 && index < effectCount_) return channels_[static_cast<size_t>(index)].get();
  if (index == kMusicChannel && musicOn_) return channels_.back().get();
  return nullptr;
}

void MixSpeaker::volumeSounds(int v) {
  // Stored even while closed; open() applies it.
  soundVolume_ = ClampVolume(v);
  if (open_) {
    for (int i = 0; i < effectCount_; ++i) deviceVolume(i, mixFor(i));
  }
  note("volumeSounds", nullptr, -1, {v}, soundVolume_);
}

void MixSpeaker::volumeMusics(int v) {
  musicVolume_ = ClampVolume(v);
  if (open_ && musicOn_) deviceVolume(kMusicChannel, mixFor(kMusicChannel));
  note("volumeMusics", nullptr, -1, {v}, musicVolume_);
}

void MixSpeaker::pauseSounds() {
  for (int i = 0; i < effectCount_; ++i) pauseVoice(i);
  note("pauseSounds", nullptr, -1, {}, 0);
}

void MixSpeaker::unpauseSounds() {
  for (int i = 0; i < effectCount_; ++i) resumeVoice(i);
  note("unpauseSounds", nullptr, -1, {}, 0);
}

void MixSpeaker::stopSounds() {
  for (int i = 0; i < effectCount_; ++i) stopVoice(i);
  note("stopSounds", nullptr, -1, {}, 0);
}

void MixSpeaker::pauseMusic() {
  pauseVoice(kMusicChannel);
  note("pauseMusic", music_.clip, kMusicChannel, {}, 0);
}

void MixSpeaker::unpauseMusic() {
  resumeVoice(kMusicChannel);
  note("unpauseMusic", music_.clip, kMusicChannel, {}, 0);
}

void MixSpeaker::stopMusic() {
  stopVoice(kMusicChannel);
  note("stopMusic", music_.clip, kMusicChannel, {}, 0);
}

}  // namespace plat
