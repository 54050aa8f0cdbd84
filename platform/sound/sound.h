// The sound library: a speaker that mixes short effects on numbered channels
// and one music stream, and the sound and music clips it plays.
//
// Ownership
// - A clip (SoundClip, MusicClip) belongs to whoever created it. It keeps its
//   own copy of the data it was loaded from, so the caller may free its block
//   right after load(). A clip can be created and loaded without a speaker.
// - The speaker owns its channels. channel(i) returns a pointer that stays
//   valid for the speaker's whole life; while the speaker is closed, or for an
//   index it does not have, channel(i) is null. Ask for the channel each time
//   rather than keeping the pointer across an open or close.
// - A speaker never owns a clip. While a speaker has played a clip it keeps
//   whatever its driver made of it (decoded sample data, a stream); when the
//   clip is destroyed or loaded again, every speaker that played it first stops
//   the channels that play it and drops that data. So a clip may die at any
//   time, before or after the speaker.
//
// Threads
// - The window thread and the game thread both play sounds; they call the
//   speaker, its channels and the clips only under the application lock (one
//   caller at a time). The speaker takes no lock of its own for that.
// - The mixing itself runs on the audio driver's own thread, which never calls
//   back into this interface.
//
// Volumes are 0..64 everywhere. A channel's loudness is its own volume scaled
// by the speaker's overall sound volume (effects) or music volume (the music
// stream). Values outside 0..64 are taken as the nearest end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/system/types.h"

namespace plat {

constexpr int kMaxVolume = 64;

// The flag every caller passes to playSound()/playMusic(); the speaker accepts
// any value and keeps no meaning in it.
constexpr uint32_t kPlayFlags = 0x10000000u;

// The index of the music stream's channel. Effects use 0..effect channels-1.
constexpr int kMusicChannel = 1000;

class Clip;

// Something that keeps state about clips (a speaker). The clip tells it when
// that state must go: the clip is being destroyed, or loaded again.
class ClipUser {
 public:
  ClipUser() = default;
  ClipUser(const ClipUser&) = delete;
  ClipUser& operator=(const ClipUser&) = delete;

 protected:
  // Only detaches from the clips; derived classes call releaseClips() from
  // their own destructor while their state still exists.
  virtual ~ClipUser();

  // Records that this user holds state about `clip` (idempotent).
  void attachClip(Clip& clip);
  // clipGone() for every attached clip, then detaches from all of them.
  void releaseClips();
  // The clip's data is about to go: stop using it and drop what was made of it.
  // Called from the clip (its destructor or a new load) or from releaseClips().
  virtual void clipGone(const Clip& clip) = 0;

 private:
  friend class Clip;
  std::vector<Clip*> clips_;
};

enum class ClipFormat {
  None,    // not loaded
  Wave,    // RIFF WAVE, PCM or float samples
  Ogg,     // Ogg Vorbis stream (music only)
  Module,  // tracker module: MOD, XM, S3M or IT (music only)
};

// Data common to effects and music: the bytes, their format, and how a play of
// them runs (loop, number of playbacks).
class Clip {
 public:
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
  virtual ~Clip();

  // Loads from memory, keeping a copy. 0 on success; Z_E_INVALIDARG for no
  // data or data in a format this kind of clip does not play; Z_E_OUTOFMEMORY.
  // On failure the clip is left unloaded.
  ZRESULT load(const void* data, size_t size);
  // Loads a whole file (native path). ZE_NOFILE when it cannot be read or
  // is larger than kMaxFileBytes, else as load().
  ZRESULT loadFile(const char* path);
  // Six minutes of CD-quality sound as a WAV file (10 MB a minute); the
  // suite's own effects and music are a few hundred kilobytes.
  static constexpr uint64_t kMaxFileBytes = 64 << 20;
  // Drops the data (speakers that played it stop it first).
  void unload();

  bool loaded() const { return format_ != ClipFormat::None; }
  ClipFormat format() const { return format_; }
  const uint8_t* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }
  // Length of one playback in milliseconds; 0 when the format does not say
  // (tracker modules, Ogg streams).
  uint32_t durationMs() const { return durationMs_; }

  // Loop: play until stopped. Takes effect at the next play.
  void loop(bool on) { loop_ = on; }
  bool loop() const { return loop_; }
  // How many times a play that does not loop runs through the data, back to
  // back (values below 1 count as 1). Takes effect at the next play.
  void maxplaybacks(int n) { maxPlaybacks_ = n; }
  int maxplaybacks() const { return maxPlaybacks_; }
  // Playbacks one play makes: -1 for a loop, else at least 1.
  int plays() const;

  bool isMusic() const { return music_; }

 protected:
  explicit Clip(bool music) : music_(music) {}

 private:
  friend class ClipUser;
  void notifyUsers();

  const bool music_;
  ClipFormat format_ = ClipFormat::None;
  std::vector<uint8_t> data_;
  uint32_t durationMs_ = 0;
  bool loop_ = false;
  int maxPlaybacks_ = 1;
  std::vector<ClipUser*> users_;
};

// A sound effect: WAV data, played on one of the speaker's effect channels.
class SoundClip final : public Clip {
 public:
  SoundClip() : Clip(false) {}
};

// A music piece: a tracker module, an Ogg stream or WAV data, played on the
// speaker's single music stream.
class MusicClip final : public Clip {
 public:
  MusicClip() : Clip(true) {}
};

// One channel of a speaker. Owned by the speaker; see the top of this file.
class Channel {
 public:
  virtual ~Channel() = default;

  // Started and neither finished, stopped nor paused. A paused channel does
  // not count as playing; a speaker that is suspended does not change it.
  virtual bool playing() const = 0;
  // Paused by pause() (or the speaker's pauseSounds()/pauseMusic()).
  virtual bool paused() const = 0;
  // Each does nothing when it does not apply (pause of a channel that does not
  // play, resume of one that is not paused, ...).
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  // The channel's own volume, 0..64. A new play on the channel starts at 64.
  virtual int volume() const = 0;
  virtual void volume(int v) = 0;
  // The clip last started on this channel: kept after it finished or was
  // stopped, replaced when another clip starts here, null when none or when the
  // clip has since been destroyed or reloaded. Callers compare it with their
  // own clip to learn whether the channel is still theirs.
  virtual const Clip* playingObject() const = 0;
};

// The sound output. One per application; see the top of this file for
// ownership and threads.
class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  virtual ~Speaker() = default;

  // Opens the output: sample rate in Hz, bits per sample (8 or 16), stereo
  // when `stereo` is exactly 1, `musicStreams` music streams (0 turns music
  // off; there is at most one) and `effectChannels` effect channels (0 or less
  // gives 16; at most 64). 0 on success, a failure code otherwise (the speaker
  // then stays closed). Opening an open speaker closes it first.
  virtual ZRESULT open(int32_t rate, int32_t bits, int32_t stereo, int32_t musicStreams,
                       int32_t effectChannels) = 0;
  // Stops everything and releases the output. Volumes are kept.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Holds all output (another program takes the device) and lets it go on;
  // channel states, pauses included, are kept.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  // Starts `sound` on a free effect channel, or, when all are busy, on the one
  // whose sound started first (a paused channel is taken only when every
  // channel is paused). The channel starts at volume 64. Returns its index;
  // negative when closed, for an unloaded clip, or when the driver cannot play
  // the data.
  virtual int playSound(SoundClip* sound, uint32_t flags = kPlayFlags) = 0;
  // Starts `music` on the music stream, replacing whatever played there.
  // Returns kMusicChannel, or a negative value as for playSound().
  virtual int playMusic(MusicClip* music, uint32_t flags = kPlayFlags) = 0;
  // Effect channel 0..n-1 or kMusicChannel; null when closed or out of range.
  virtual Channel* channel(int index) = 0;
  virtual int channelCount() const = 0;  // effect channels while open, else 0

  // The speaker's overall volumes, 0..64 (64 at construction).
  virtual int volumeSounds() const = 0;
  virtual void volumeSounds(int v) = 0;
  virtual int volumeMusics() const = 0;
  virtual void volumeMusics(int v) = 0;

  // Pause every playing effect channel / resume every paused one / stop all.
  virtual void pauseSounds() = 0;
  virtual void unpauseSounds() = 0;
  virtual void stopSounds() = 0;
  // The same for the music stream.
  virtual void pauseMusic() = 0;
  virtual void unpauseMusic() = 0;
  virtual void stopMusic() = 0;
};

}  // namespace plat
