// The speaker's channel model, shared by every driver, exercised through the
// null speaker.
#include "platform/null/null_speaker.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/sound/fixtures/sound_data.h"

namespace plat {
namespace {

// Builds a loaded effect of the given length. It uses EXPECT because gtest's ASSERT cannot be used
// in a function that returns a value. The unique_ptr lets a test destroy the clip while it still
// plays.
std::unique_ptr<SoundClip> Effect(uint32_t ms) {
  auto clip = std::make_unique<SoundClip>();
  const std::vector<uint8_t> data = sound_data::MakeWaveMs(ms);
  EXPECT_EQ(clip->load(data.data(), data.size()), Z_OK);
  return clip;
}

std::unique_ptr<MusicClip> Module() {
  auto clip = std::make_unique<MusicClip>();
  const std::vector<uint8_t> data = sound_data::MakeModule();
  EXPECT_EQ(clip->load(data.data(), data.size()), Z_OK);
  return clip;
}

// Each test gets its own NullSpeaker. Open uses 22050 Hz, 16 bits, stereo flag 1, one music stream
// and 4 effect channels unless told otherwise.
class SpeakerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here returns only from Open, not from the calling test.
  void Open(int effects = 4) { ASSERT_EQ(speaker.open(22050, 16, 1, 1, effects), Z_OK); }
  NullSpeaker speaker;
};

TEST_F(SpeakerTest, OpenChecksItsArgumentsAndSetsTheFormat) {
  // Unsupported bit depths such as 12 and a rate of 0 are refused, and a refused open leaves no
  // channels.
  EXPECT_NE(speaker.open(22050, 12, 1, 1, 16), Z_OK);
  EXPECT_NE(speaker.open(0, 16, 1, 1, 16), Z_OK);
  EXPECT_FALSE(speaker.isOpen());
  EXPECT_EQ(speaker.channel(0), nullptr);

  // Output is stereo only for a stereo argument of exactly 1. An effect count of 0 means 16, and
  // 500 is capped. channelCount counts effect channels only, and the music channel is reached
  // through kMusicChannel only when music is 1.
  const struct {
    int32_t stereo, music, effects;
    int outputChannels, channels;
    bool musicChannel;
  } cases[] = {
      {1, 1, 16, 2, 16, true},
      {2, 1, 16, 1, 16, true},  // stereo only when exactly 1
      {0, 1, 0, 1, 16, true},   // 0 effect channels: the default
      {1, 1, 500, 2, kMaxEffectChannels, true},
      {1, 0, 8, 2, 8, false},   // no music stream
  };
  for (const auto& c : cases) {
    // Each pass opens an already open speaker with no close between, and the new format replaces
    // the old.
    ASSERT_EQ(speaker.open(44100, 8, c.stereo, c.music, c.effects), Z_OK);
    EXPECT_EQ(speaker.format().rate, 44100);
    EXPECT_EQ(speaker.format().bits, 8);
    EXPECT_EQ(speaker.format().outputChannels, c.outputChannels);
    EXPECT_EQ(speaker.channelCount(), c.channels);
    EXPECT_NE(speaker.channel(c.channels - 1), nullptr);
    EXPECT_EQ(speaker.channel(c.channels), nullptr);
    EXPECT_EQ(speaker.channel(-1), nullptr);
    EXPECT_EQ(speaker.channel(kMusicChannel) != nullptr, c.musicChannel);
  }
  speaker.close();
  EXPECT_FALSE(speaker.isOpen());
  EXPECT_EQ(speaker.channelCount(), 0);
}

TEST_F(SpeakerTest, DeviceRefusing16BitsStillOpensWith8) {
  // The null device refuses 16-bit output, and open reports the failure instead of switching
  // depth. The caller opens again with 8 bits.
  speaker.failOpenWithBits(16);
  EXPECT_NE(speaker.open(22050, 16, 1, 1, 16), Z_OK);
  EXPECT_FALSE(speaker.isOpen());
  EXPECT_EQ(speaker.open(22050, 8, 1, 1, 16), Z_OK);
  EXPECT_EQ(speaker.format().bits, 8);
}

TEST_F(SpeakerTest, EffectPlaysForItsLengthAndTheChannelRemembersIt) {
  Open();
  auto clip = Effect(100);
  // With every channel free, the first one, 0, is taken. It starts at full volume, 64.
  const int ch = speaker.playSound(clip.get());
  ASSERT_EQ(ch, 0);
  Channel* c = speaker.channel(ch);
  EXPECT_TRUE(c->playing());
  EXPECT_FALSE(c->paused());
  EXPECT_EQ(c->playingObject(), clip.get());
  EXPECT_EQ(c->volume(), 64);
  // A 100 ms clip still plays at 99 ms and ends at exactly 100 ms.
  speaker.advance(99);
  EXPECT_TRUE(c->playing());
  speaker.advance(1);
  EXPECT_FALSE(c->playing());
  EXPECT_EQ(c->playingObject(), clip.get());  // still the last clip played here

  // Three plays of 100 ms each: it sounds through 299 ms and ends at 300 ms.
  clip->maxplaybacks(3);
  ASSERT_EQ(speaker.playSound(clip.get()), 0);
  speaker.advance(299);
  EXPECT_TRUE(c->playing());
  speaker.advance(1);
  EXPECT_FALSE(c->playing());

  clip->loop(true);
  // Looping gives plays() of -1, so time never ends it. Only finish stops it.
  ASSERT_EQ(speaker.playSound(clip.get()), 0);
  speaker.advance(1000000);
  EXPECT_TRUE(c->playing());
  speaker.finish(0);
  EXPECT_FALSE(c->playing());
}

TEST_F(SpeakerTest, NothingPlaysWithoutALoadedClipOrWhenClosed) {
  auto clip = Effect(100);
  // Without an open, playSound returns a negative value instead of a channel.
  EXPECT_LT(speaker.playSound(clip.get()), 0);  // closed
  Open();
  SoundClip empty;
  EXPECT_LT(speaker.playSound(&empty), 0);
  EXPECT_LT(speaker.playSound(nullptr), 0);
  EXPECT_LT(speaker.playMusic(nullptr), 0);
  // Reopening with music 0 leaves no music channel, so even a loaded module cannot play.
  ASSERT_EQ(speaker.open(22050, 16, 1, 0, 4), Z_OK);  // no music stream
  auto music = Module();
  EXPECT_LT(speaker.playMusic(music.get()), 0);
}

// Channel choice: a free channel first. When all are busy, the oldest start still sounding,
// passing over paused ones. When all are paused, the oldest start of all.
TEST_F(SpeakerTest, BusyChannelsAreTakenOverOldestFirstSparingPausedOnes) {
  Open(3);
  auto a = Effect(1000), b = Effect(1000), c = Effect(1000), d = Effect(1000), e = Effect(1000);
  ASSERT_EQ(speaker.playSound(a.get()), 0);
  ASSERT_EQ(speaker.playSound(b.get()), 1);
  ASSERT_EQ(speaker.playSound(c.get()), 2);
  // a is now the oldest start, but paused, so it is spared in the next step.
  speaker.channel(0)->pause();

  // All busy: the oldest that still sounds is b on channel 1.
  ASSERT_EQ(speaker.playSound(d.get()), 1);
  EXPECT_EQ(speaker.channel(1)->playingObject(), d.get());
  EXPECT_TRUE(speaker.channel(0)->paused());
  EXPECT_EQ(speaker.channel(0)->playingObject(), a.get());

  // A finished channel is free again.
  speaker.finish(2);
  EXPECT_EQ(speaker.playSound(e.get()), 2);

  // Every channel paused: the oldest one is taken.
  speaker.channel(1)->pause();
  speaker.channel(2)->pause();
  // a on channel 0 is the oldest start among three paused channels. Taking the channel unpauses it
  // and resets its volume to 64.
  EXPECT_EQ(speaker.playSound(b.get()), 0);
  EXPECT_TRUE(speaker.channel(0)->playing());
  EXPECT_EQ(speaker.channel(0)->volume(), 64);
}

TEST_F(SpeakerTest, PauseHoldsTimeAndSuspendKeepsTheCallersPauses) {
  Open();
  auto a = Effect(100), b = Effect(100);
  ASSERT_EQ(speaker.playSound(a.get()), 0);
  ASSERT_EQ(speaker.playSound(b.get()), 1);
  Channel* ca = speaker.channel(0);
  Channel* cb = speaker.channel(1);

  ca->resume();  // not paused: nothing
  EXPECT_TRUE(ca->playing());
  ca->pause();
  EXPECT_FALSE(ca->playing());
  EXPECT_TRUE(ca->paused());
  // held(i) tells whether channel i's clock stands still, whether through its own pause or the
  // speaker's suspension.
  EXPECT_TRUE(speaker.held(0));
  // Only b gains time here: 50 of its 100 ms.
  speaker.advance(50);

  speaker.suspend();
  EXPECT_TRUE(speaker.held(1));
  EXPECT_TRUE(cb->playing());  // suspension is not a pause of the channel
  // Every channel is held, so these 500 ms count for none of them.
  speaker.advance(500);
  auto c = Effect(100);
  ASSERT_EQ(speaker.playSound(c.get()), 2);
  EXPECT_TRUE(speaker.held(2));  // started during suspension: held until resume
  // ca is not paused any more, but it stays held until the speaker resumes.
  ca->resume();                  // the caller's resume waits for the speaker's
  EXPECT_TRUE(ca->playing());
  EXPECT_TRUE(speaker.held(0));
  ca->pause();

  // Resuming the speaker releases only channels that are not paused on their own: ca stays paused
  // and held.
  speaker.resume();
  EXPECT_TRUE(ca->paused());
  EXPECT_TRUE(speaker.held(0));
  EXPECT_FALSE(speaker.held(1));
  EXPECT_FALSE(speaker.held(2));
  speaker.advance(50);
  // b had 50 ms before the suspension and 50 after, which reaches its 100 ms. c has only 50 and
  // plays on.
  EXPECT_FALSE(cb->playing());  // 50 before and 50 after the suspension
  EXPECT_TRUE(speaker.channel(2)->playing());

  ca->resume();
  EXPECT_FALSE(speaker.held(0));
  speaker.advance(99);
  // ca was paused before any time passed, so after resuming it still needs its full 100 ms.
  EXPECT_TRUE(ca->playing());  // no time passed for it while paused
  speaker.advance(1);
  EXPECT_FALSE(ca->playing());
  EXPECT_FALSE(ca->paused());

  // Pausing a channel that is not playing does nothing, so paused() stays false.
  ca->pause();  // not playing: nothing
  EXPECT_FALSE(ca->paused());
}

// Every case equals channel × speaker / 32 once the channel volume is clamped to 0..64. For
// example, 30 × 64 / 32 = 60, and 100 becomes 64, giving 128.
TEST(MixVolume, ScalesTheChannelByTheSpeakerToTheDriversRange) {
  const struct {
    int channel, speaker, mix;
  } cases[] = {{64, 64, 128}, {30, 64, 60}, {64, 32, 64}, {32, 32, 32},
               {0, 64, 0},    {64, 0, 0},   {100, 64, 128}, {-5, 64, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(MixVolume(c.channel, c.speaker), c.mix) << c.channel << " " << c.speaker;
  }
  EXPECT_EQ(ClampVolume(65), 64);
  EXPECT_EQ(ClampVolume(-1), 0);
}

TEST_F(SpeakerTest, VolumesAreClampedAndReappliedToTheChannels) {
  Open();
  auto a = Effect(100);
  auto m = Module();
  ASSERT_EQ(speaker.playSound(a.get()), 0);
  ASSERT_EQ(speaker.playMusic(m.get()), kMusicChannel);
  speaker.channel(0)->volume(30);
  // Channel volume 30 at sound volume 64 gives 30 × 64 / 32 = 60.
  EXPECT_EQ(speaker.mixVolume(0), 60);
  speaker.volumeSounds(32);
  // After the sound volume drops to 32, the mix is 30 × 32 / 32 = 30. The music channel keeps 128
  // because it follows the separate music volume.
  EXPECT_EQ(speaker.mixVolume(0), 30);
  EXPECT_EQ(speaker.mixVolume(kMusicChannel), 128);
  // 200 is stored clamped, as 64.
  speaker.volumeMusics(200);
  EXPECT_EQ(speaker.volumeMusics(), 64);
  speaker.volumeSounds(-3);
  EXPECT_EQ(speaker.volumeSounds(), 0);
  EXPECT_EQ(speaker.mixVolume(0), 0);
  speaker.channel(kMusicChannel)->volume(99);
  // A channel volume is clamped to 64 as well.
  EXPECT_EQ(speaker.channel(kMusicChannel)->volume(), 64);

  // Volumes outlive a close and apply at the next open.
  speaker.close();
  // The music volume is set while closed and kept for the next open. After reopening, the music
  // channel mixes at 64 × 16 / 32 = 32.
  speaker.volumeMusics(16);
  Open();
  EXPECT_EQ(speaker.volumeSounds(), 0);
  EXPECT_EQ(speaker.mixVolume(kMusicChannel), 32);
}

TEST_F(SpeakerTest, SpeakerWideCallsKeepEffectsAndMusicApart) {
  Open();
  auto a = Effect(100), b = Effect(100);
  auto m = Module();
  ASSERT_EQ(speaker.playSound(a.get()), 0);
  ASSERT_EQ(speaker.playSound(b.get()), 1);
  ASSERT_EQ(speaker.playMusic(m.get()), kMusicChannel);
  Channel* music = speaker.channel(kMusicChannel);

  // Pausing and stopping effects leaves the music channel alone, and the music calls leave the
  // effect channels alone.
  speaker.pauseSounds();
  EXPECT_TRUE(speaker.channel(0)->paused());
  EXPECT_TRUE(speaker.channel(1)->paused());
  EXPECT_TRUE(music->playing());
  speaker.unpauseSounds();
  EXPECT_TRUE(speaker.channel(0)->playing());

  speaker.pauseMusic();
  EXPECT_TRUE(music->paused());
  EXPECT_TRUE(speaker.channel(1)->playing());
  speaker.unpauseMusic();
  EXPECT_TRUE(music->playing());

  speaker.stopSounds();
  EXPECT_FALSE(speaker.channel(0)->playing());
  EXPECT_FALSE(speaker.channel(1)->playing());
  EXPECT_TRUE(music->playing());
  speaker.stopMusic();
  EXPECT_FALSE(music->playing());
  // Like finished effects, a stopped music channel still names the last clip it played.
  EXPECT_EQ(music->playingObject(), m.get());
}

TEST_F(SpeakerTest, OneMusicStreamANewPieceReplacesTheOld) {
  Open();
  auto first = Module(), second = Module();
  ASSERT_EQ(speaker.playMusic(first.get()), kMusicChannel);
  Channel* music = speaker.channel(kMusicChannel);
  // A module has no length, so time never ends it.
  speaker.advance(1000000);
  EXPECT_TRUE(music->playing());  // a module plays until stopped
  // There is one music channel. A second piece takes it over, and it keeps playing.
  ASSERT_EQ(speaker.playMusic(second.get()), kMusicChannel);
  EXPECT_EQ(music->playingObject(), second.get());
  EXPECT_TRUE(music->playing());

  auto wave = std::make_unique<MusicClip>();
  const std::vector<uint8_t> data = sound_data::MakeWaveMs(200);
  ASSERT_EQ(wave->load(data.data(), data.size()), Z_OK);
  ASSERT_EQ(speaker.playMusic(wave.get()), kMusicChannel);
  // A wave played as music does end, after its 200 ms.
  speaker.advance(200);
  EXPECT_FALSE(music->playing());
}

TEST_F(SpeakerTest, AClipThatGoesAwayStopsWhereverItPlays) {
  Open();
  auto keep = Effect(1000);
  auto gone = Effect(1000);
  auto music = Module();
  ASSERT_EQ(speaker.playSound(gone.get()), 0);
  ASSERT_EQ(speaker.playSound(keep.get()), 1);
  ASSERT_EQ(speaker.playSound(gone.get()), 2);
  ASSERT_EQ(speaker.playMusic(music.get()), kMusicChannel);
  // Clips are counted once each: gone (on two channels), keep and the module make 3.
  EXPECT_EQ(speaker.preparedClips(), 3u);

  // Destroying a clip stops and clears every channel it played on, 0 and 2 here, and drops its
  // count. keep on channel 1 plays on.
  gone.reset();
  EXPECT_FALSE(speaker.channel(0)->playing());
  EXPECT_EQ(speaker.channel(0)->playingObject(), nullptr);
  EXPECT_EQ(speaker.channel(2)->playingObject(), nullptr);
  EXPECT_TRUE(speaker.channel(1)->playing());
  EXPECT_EQ(speaker.preparedClips(), 2u);

  // Loading new data into a clip is the same as a new clip.
  const std::vector<uint8_t> other = sound_data::MakeModule();
  // Reloading counts as a new clip: the music channel is cleared and the count falls to 1.
  ASSERT_EQ(music->load(other.data(), other.size()), Z_OK);
  EXPECT_FALSE(speaker.channel(kMusicChannel)->playing());
  EXPECT_EQ(speaker.channel(kMusicChannel)->playingObject(), nullptr);
  EXPECT_EQ(speaker.preparedClips(), 1u);
}

TEST_F(SpeakerTest, CloseForgetsChannelsAndClipsOutliveOrPredeceaseTheSpeaker) {
  auto early = Effect(100);
  auto late = Effect(100);
  {
    // A speaker of its own, so that it can be destroyed while the clips it played still exist.
    NullSpeaker local;
    ASSERT_EQ(local.open(22050, 16, 1, 1, 4), Z_OK);
    ASSERT_EQ(local.playSound(early.get()), 0);
    ASSERT_EQ(local.playSound(late.get()), 1);
    Channel* kept = local.channel(0);
    // close empties the prepared clips. A Channel pointer taken before close still answers
    // queries, and the reopened speaker's channels start empty.
    local.close();
    EXPECT_EQ(local.preparedClips(), 0u);
    EXPECT_FALSE(kept->playing());            // a kept pointer stays safe to ask
    EXPECT_EQ(kept->playingObject(), nullptr);
    ASSERT_EQ(local.open(22050, 16, 1, 1, 4), Z_OK);
    EXPECT_EQ(local.channel(0)->playingObject(), nullptr);
    ASSERT_EQ(local.playSound(late.get()), 0);
    // Destroying a clip the reopened speaker never played must leave that speaker working.
    early.reset();  // a clip the speaker no longer holds
  }
  // late was playing on `local` when `local` was destroyed. Destroying the clip afterwards must
  // still be fine.
  late.reset();  // after the speaker that played it is gone
}

TEST_F(SpeakerTest, NullSpeakerLogsWhatChangesState) {
  auto clip = Effect(100);
  Open();
  // Logged calls are the open, the play, the volume change, the stop and volumeMusics, 5 in all.
  // playing() is not logged.
  const int ch = speaker.playSound(clip.get(), kPlayFlags);
  speaker.channel(ch)->playing();  // queries are not logged
  speaker.channel(ch)->volume(30);
  speaker.channel(ch)->stop();
  speaker.volumeMusics(70);

  // `calls` refers to the live log, so the checks after setCallLimit and clearCalls see it change.
  const auto& calls = speaker.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].op, "open");
  EXPECT_EQ(calls[0].values, (std::vector<int32_t>{22050, 16, 1, 1, 4}));
  EXPECT_EQ(calls[0].result, Z_OK);
  EXPECT_EQ(calls[1].op, "playSound");
  EXPECT_EQ(calls[1].clip, clip.get());
  EXPECT_EQ(calls[1].channel, 0);
  EXPECT_EQ(calls[1].values, (std::vector<int32_t>{int32_t(kPlayFlags)}));
  EXPECT_EQ(calls[2].op, "channel.volume");
  EXPECT_EQ(calls[2].values, (std::vector<int32_t>{30}));
  EXPECT_EQ(calls[3].op, "channel.stop");
  EXPECT_EQ(calls[3].clip, clip.get());
  EXPECT_EQ(calls[4].op, "volumeMusics");
  // The logged result is the clamped music volume, 64, not the 70 asked for.
  EXPECT_EQ(calls[4].result, 64);
  EXPECT_EQ(speaker.count("channel.stop"), 1u);

  // The limit takes effect at once, keeping the newest 2 entries, channel.stop and volumeMusics.
  // Each new call then pushes out the oldest.
  speaker.setCallLimit(2);
  EXPECT_EQ(calls.front().op, "channel.stop");
  speaker.stopSounds();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back().op, "stopSounds");
  speaker.clearCalls();
  EXPECT_TRUE(calls.empty());
}

TEST_F(SpeakerTest, NullSpeakerCanFollowAClock) {
  // Starts 256 ms before the 32-bit clock wraps, so the 300 ms clip ends after the wrap.
  uint32_t now = 0xFFFFFF00u;  // wraps during the test
  // The clock reads `now` by reference, so raising `now` alone moves time; no advance is called.
  // It is set before Open.
  speaker.setClock([&] { return now; });
  Open();
  auto clip = Effect(300);
  ASSERT_EQ(speaker.playSound(clip.get()), 0);
  now += 299;
  EXPECT_TRUE(speaker.channel(0)->playing());
  // 300 ms after the start: the clock has wrapped, and the clip still ends on time.
  now += 1;
  EXPECT_FALSE(speaker.channel(0)->playing());
}

}  // namespace
}  // namespace plat
