// A speaker without sound: channels behave as on a real speaker, time passes
// only when told to, and every call that changes something is written to a
// log that tests read.
//
// Time: a voice plays until it is stopped, until finish() ends it, or until
// enough time has passed for its data (WAV clips know their length; modules
// and Ogg streams play until stopped). Time passes through advance(), or
// follows a millisecond clock given to setClock(); without either it stands
// still, which keeps programs that run with this speaker deterministic.
//
// Threads: as for any speaker (sound.h); the test controls below belong to the
// same single caller.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <cstdio>
#include <vector>

#include "platform/sound/mix_speaker.h"

namespace plat {

// One logged call: its name ("open", "playSound", "channel.stop", ...), the
// clip and channel it concerns (null / -1 when none), its arguments, its result.
struct SpeakerCall {
  std::string op;
  const Clip* clip = nullptr;
  int channel = -1;
  std::vector<int32_t> values;
  int32_t result = 0;
};

class NullSpeaker final : public MixSpeaker {
 public:
  NullSpeaker();
  ~NullSpeaker() override;

  // ---- controls ----
  // open() with this bit depth fails with Z_E_FAIL (a device that refuses it).
  void failOpenWithBits(int32_t bits) { failBits_.insert(bits); }
  // Lets `ms` milliseconds of playing time pass (held voices do not advance).
  void advance(uint32_t ms);
  // Follow a millisecond clock instead (each call catches up with it); an
  // empty function stops following it.
  void setClock(std::function<uint32_t()> clock);
  // Ends the current play of a voice (effect channel or kMusicChannel) now.
  void finish(int index);

  // ---- what a test can look at ----
  struct Format {
    int32_t rate = 0;
    int32_t bits = 0;
    int outputChannels = 0;
    int effectChannels = 0;
  };
  // The format of the last successful open.
  const Format& format() const { return format_; }
  // The driver volume (0..128) last given to a voice.
  int mixVolume(int index) const;
  // True while the voice is held (paused or suspended).
  bool held(int index) const;
  // Clips the device holds prepared data for.
  size_t preparedClips() const { return prepared_.size(); }

  const std::deque<SpeakerCall>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // Number of logged calls with this name.
  size_t count(const std::string& op) const;
  // Also writes every logged call as one line to `out` (null: stop), for
  // whole-program tests that read what a headless run played. The stream is
  // not owned.
  void setTrace(std::FILE* out) { trace_ = out; }
  // The log keeps at most this many calls, dropping the oldest (100000 by default).
  void setCallLimit(size_t limit);

 protected:
  ZRESULT deviceOpen(int32_t rate, int32_t bits, int outputChannels, int effectChannels) override;
  void deviceClose() override;
  bool deviceStart(int index, const Clip& clip, int plays, int mix, bool held) override;
  bool deviceActive(int index) override;
  void deviceStop(int index) override;
  void deviceHold(int index, bool held) override;
  void deviceVolume(int index, int mix) override;
  void deviceForget(const Clip& clip) override;
  void note(const char* op, const Clip* clip, int channel, std::initializer_list<int32_t> values,
            int32_t result) override;

 private:
  std::FILE* trace_ = nullptr;
  struct Voice {
    bool active = false;
    bool held = false;
    uint64_t elapsedMs = 0;
    uint64_t lengthMs = 0;  // 0: until stopped
    int mix = 0;
  };
  Voice* find(int index);  // null for an index the speaker never has
  const Voice* find(int index) const;
  void sync();

  std::set<int32_t> failBits_;
  Format format_;
  std::vector<Voice> voices_;  // kMaxEffectChannels + the music stream
  std::set<const Clip*> prepared_;
  std::function<uint32_t()> clock_;
  uint32_t clockLast_ = 0;
  std::deque<SpeakerCall> calls_;
  size_t callLimit_ = 100000;
};

}  // namespace plat
