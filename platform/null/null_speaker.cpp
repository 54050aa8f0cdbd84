/*
 * Simulates a sound device under MixSpeaker, which calls the device* hooks and note(). Each effect
 * channel has one Voice, and a final extra Voice is the music stream. A Voice records whether it
 * is playing or held, its volume, and how long it has played. Time enters only through advance(),
 * or through sync(), which the hooks call to catch up with an optional clock. note() writes each
 * call to an optional trace stream and to a bounded deque.
 */
#include "platform/null/null_speaker.h"

#include <algorithm>

namespace plat {

// One slot per effect channel plus one at the end for kMusicChannel.
NullSpeaker::NullSpeaker() : voices_(kMaxEffectChannels + 1) {}

NullSpeaker::~NullSpeaker() { close(); }

NullSpeaker::Voice* NullSpeaker::find(int index) {
  // kMusicChannel is matched before the range check, so it can lie outside 0..kMaxEffectChannels-1
  // and still map to the last slot.
  if (index == kMusicChannel) return &voices_[kMaxEffectChannels];
  if (index < 0 || index >= kMaxEffectChannels) return nullptr;
  return &voices_[static_cast<size_t>(index)];
}

const NullSpeaker::Voice* NullSpeaker::find(int index) const {
  // The const overload reuses the non-const lookup; the lookup only returns a pointer and changes
  // nothing.
  return const_cast<NullSpeaker*>(this)->find(index);
}

void NullSpeaker::advance(uint32_t ms) {
  for (Voice& v : voices_) {
    // Held voices and voices with lengthMs 0 (play until stopped) do not age. Example: a 250 ms
    // voice advanced by 100 three times reaches 300 ms elapsed and stops on the third call.
    if (!v.active || v.held || v.lengthMs == 0) continue;
    v.elapsedMs += ms;
    if (v.elapsedMs >= v.lengthMs) v.active = false;
  }
}

void NullSpeaker::setClock(std::function<uint32_t()> clock) {
  clock_ = std::move(clock);
  // Takes the current reading as the starting point, so time before the clock was set is never
  // charged to any voice.
  if (clock_) clockLast_ = clock_();
}

void NullSpeaker::sync() {
  if (!clock_) return;
  const uint32_t now = clock_();
  // Unsigned subtraction gives the right difference across a wrap: last 0xFFFFFFF0 and now 0x10
  // give 0x20, which is 32 ms.
  const uint32_t passed = now - clockLast_;  // wraps like any tick count
  clockLast_ = now;
  if (passed) advance(passed);
}

// An index that find() rejects is ignored.
void NullSpeaker::finish(int index) {
  if (Voice* v = find(index)) v->active = false;
}

int NullSpeaker::mixVolume(int index) const {
  const Voice* v = find(index);
  return v ? v->mix : 0;
}

bool NullSpeaker::held(int index) const {
  const Voice* v = find(index);
  return v && v->active && v->held;
}

size_t NullSpeaker::count(const std::string& op) const {
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const SpeakerCall& c) { return c.op == op; }));
}

void NullSpeaker::setCallLimit(size_t limit) {
  // Lowering the limit discards the oldest entries at once. A limit of 0 empties the log and makes
  // note() stop recording, while tracing continues.
  callLimit_ = limit;
  while (calls_.size() > callLimit_) calls_.pop_front();
}

ZRESULT NullSpeaker::deviceOpen(int32_t rate, int32_t bits, int outputChannels, int effectChannels) {
  // Refuses the open before touching state, so the format and voices from the last successful open
  // stay as they were.
  if (failBits_.count(bits)) return Z_E_FAIL;
  format_ = Format{rate, bits, outputChannels, effectChannels};
  std::fill(voices_.begin(), voices_.end(), Voice{});
  return Z_OK;
}

void NullSpeaker::deviceClose() {
  // Closing also forgets every prepared clip; opening resets only the voices.
  std::fill(voices_.begin(), voices_.end(), Voice{});
  prepared_.clear();
}

// The index must be one that find() maps to a voice; this hook and the other device hooks
// dereference the result directly.
bool NullSpeaker::deviceStart(int index, const Clip& clip, int plays, int mix, bool held) {
  // Catches up first, so time that has already passed goes to the voices that were playing and the
  // new voice starts at zero.
  sync();
  // Clips are keyed by address, so starting the same clip again adds nothing to preparedClips().
  prepared_.insert(&clip);
  Voice& v = *find(index);
  v = Voice{};
  v.active = true;
  v.held = held;
  v.mix = mix;
  // Only WAV clips with a positive play count get a length. plays <= 0 and other formats keep 0,
  // which means they play until stopped. Example: a clip reporting 0 ms played 3 times lasts 3 ms.
  if (plays > 0 && clip.format() == ClipFormat::Wave) {
    // Even a clip shorter than a millisecond takes one to play.
    v.lengthMs = uint64_t(std::max<uint32_t>(clip.durationMs(), 1)) * static_cast<uint64_t>(plays);
  }
  return true;
}

bool NullSpeaker::deviceActive(int index) {
  // Syncs so the answer takes into account any time passed on the followed clock.
  sync();
  return find(index)->active;
}

void NullSpeaker::deviceStop(int index) {
  sync();
  find(index)->active = false;
}

void NullSpeaker::deviceHold(int index, bool held) {
  sync();
  find(index)->held = held;
}

// No sync is needed here because the volume does not depend on time.
void NullSpeaker::deviceVolume(int index, int mix) { find(index)->mix = mix; }

void NullSpeaker::deviceForget(const Clip& clip) { prepared_.erase(&clip); }

void NullSpeaker::note(const char* op, const Clip* clip, int channel,
                       std::initializer_list<int32_t> values, int32_t result) {
  // Each call is flushed as soon as it is written, so a reader of the stream sees it even if the
  // program stops abruptly.
  if (trace_) {
    std::fprintf(trace_, "speaker: %s", op);
    if (channel >= 0) std::fprintf(trace_, " channel=%d", channel);
    if (clip) std::fprintf(trace_, " clip=%zu bytes", clip->size());
    for (int32_t v : values) std::fprintf(trace_, " %d", v);
    std::fprintf(trace_, " -> %d\n", result);
    std::fflush(trace_);
  }
  if (callLimit_ == 0) return;
  // Drops the oldest entry first, so the deque never grows past callLimit_.
  if (calls_.size() >= callLimit_) calls_.pop_front();
  calls_.push_back(SpeakerCall{op, clip, channel, std::vector<int32_t>(values), result});
}

}  // namespace plat
