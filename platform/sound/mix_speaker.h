// The part of a speaker that is the same for every driver: channel states
// (which clip, paused, volume, start order), the choice of a channel for a new
// effect, suspend and resume, the speaker's volumes and the bookkeeping of the
// clips a driver has prepared. A driver supplies the device hooks below; it
// sees only plain commands (start, stop, hold, volume) and answers whether a
// voice still sounds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/sound/sound.h"

namespace plat {

constexpr int kMaxEffectChannels = 64;
constexpr int kDefaultEffectChannels = 16;
constexpr int kMaxMixVolume = 128;  // a driver's full-scale volume

// Clamps a volume to 0..64.
int ClampVolume(int volume);
// A channel volume and the speaker's overall volume (both 0..64, clamped)
// as the driver's 0..128 volume.
int MixVolume(int channelVolume, int speakerVolume);

class MixSpeaker : public Speaker, private ClipUser {
 public:
  MixSpeaker();
  // Drivers call close() in their own destructor, while their hooks still work.
  ~MixSpeaker() override;

  ZRESULT open(int32_t rate, int32_t bits, int32_t stereo, int32_t musicStreams,
               int32_t effectChannels) override;
  void close() override;
  bool isOpen() const override { return open_; }
  void suspend() override;
  void resume() override;
  bool suspended() const { return suspended_; }

  int playSound(SoundClip* sound, uint32_t flags = kPlayFlags) override;
  int playMusic(MusicClip* music, uint32_t flags = kPlayFlags) override;
  Channel* channel(int index) override;
  int channelCount() const override { return open_ ? effectCount_ : 0; }

  int volumeSounds() const override { return soundVolume_; }
  void volumeSounds(int v) override;
  int volumeMusics() const override { return musicVolume_; }
  void volumeMusics(int v) override;

  void pauseSounds() override;
  void unpauseSounds() override;
  void stopSounds() override;
  void pauseMusic() override;
  void unpauseMusic() override;
  void stopMusic() override;

 protected:
  // ---- device hooks; `index` is an effect channel or kMusicChannel ----
  // Opens the output with `outputChannels` (1 or 2) and `effectChannels`
  // mixing channels; 0 on success.
  virtual ZRESULT deviceOpen(int32_t rate, int32_t bits, int outputChannels, int effectChannels) = 0;
  virtual void deviceClose() = 0;
  // Starts `clip` on the voice at driver volume `mix` (0..128), running
  // `plays` times (-1: until stopped); `held` starts it paused. Replaces
  // whatever the voice played. False when the data cannot be played.
  virtual bool deviceStart(int index, const Clip& clip, int plays, int mix, bool held) = 0;
  // True while the voice's last start has not finished (held counts as not
  // finished) and was not stopped.
  virtual bool deviceActive(int index) = 0;
  virtual void deviceStop(int index) = 0;
  virtual void deviceHold(int index, bool held) = 0;
  virtual void deviceVolume(int index, int mix) = 0;
  // Drop whatever was made of `clip`; no voice plays it any more.
  virtual void deviceForget(const Clip& clip) = 0;

  // Called for every call that changes something: the operation's name, the
  // clip and channel it concerns (null / -1 when none), its arguments and its
  // result. Nothing by default; a recording driver keeps them.
  virtual void note(const char* op, const Clip* clip, int channel,
                    std::initializer_list<int32_t> values, int32_t result);

 private:
  struct Voice {
    const Clip* clip = nullptr;  // identity: the clip last started here
    bool started = false;        // started and not stopped or seen finished
    bool paused = false;         // paused by the caller (not by suspend)
    int volume = kMaxVolume;
    uint64_t order = 0;          // start order, to find the oldest
  };
  class VoiceChannel;
  friend class VoiceChannel;

  Voice* voice(int index);
  bool live(int index);  // started and still sounding (refreshes `started`)
  bool voicePlaying(int index);
  bool voicePaused(int index);
  void pauseVoice(int index);
  void resumeVoice(int index);
  void stopVoice(int index);
  void setVoiceVolume(int index, int volume);
  int mixFor(int index);
  int pickEffectVoice();
  bool startVoice(int index, Clip& clip);
  void clipGone(const Clip& clip) override;

  bool open_ = false;
  bool suspended_ = false;
  bool musicOn_ = false;
  int effectCount_ = 0;
  int soundVolume_ = kMaxVolume;
  int musicVolume_ = kMaxVolume;
  uint64_t startCounter_ = 0;
  std::vector<Voice> effects_;
  Voice music_;
  std::vector<std::unique_ptr<VoiceChannel>> channels_;  // kMaxEffectChannels + music
};

}  // namespace plat
