// The SDL2_mixer speaker on SDL's dummy audio driver: real mixing at real
// speed, no sound card needed.
#include "platform/sdl/mixer_speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "platform/null/null_speaker.h"
#include "platform/sound/fixtures/sound_data.h"

namespace plat {
namespace {

// Polls until `done` holds, for at most five seconds.
bool WaitFor(const std::function<bool()>& done) {
  // The deadline is fixed once on the steady clock, so changes to the wall clock cannot stretch or
  // cut the five seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // A 5 ms sleep between checks keeps the loop from spinning while the mixer plays in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class MixerSpeakerTest : public ::testing::Test {
 protected:
  // Runs before any test in the suite opens a speaker, so SDL picks the dummy driver and needs no
  // sound card; the final 1 overwrites any driver already set.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  void SetUp() override {
    speaker = CreateMixerSpeaker();
    // The last argument is the channel count, as the reopen test shows by reading back 4 after
    // passing 4.
    ASSERT_EQ(speaker->open(22050, 16, 1, 1, 16), Z_OK);
  }

  template <typename C>
  static std::unique_ptr<C> Load(const std::vector<uint8_t>& data) {
    auto clip = std::make_unique<C>();
    // EXPECT instead of ASSERT, because ASSERT macros may only appear in functions returning void.
    EXPECT_EQ(clip->load(data.data(), data.size()), Z_OK);
    return clip;
  }

  std::unique_ptr<Speaker> speaker;
};

TEST_F(MixerSpeakerTest, EffectPlaysToItsEndAndKeepsItsIdentity) {
  auto clip = Load<SoundClip>(sound_data::MakeWaveMs(400));
  // playSound returns the channel index it used, negative when it cannot play.
  const int ch = speaker->playSound(clip.get());
  ASSERT_GE(ch, 0);
  Channel* c = speaker->channel(ch);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->playing());
  EXPECT_EQ(c->playingObject(), clip.get());
  EXPECT_TRUE(WaitFor([&] { return !c->playing(); }));
  // Once playback has ended, the channel still reports the clip it last played.
  EXPECT_EQ(c->playingObject(), clip.get());
}

TEST_F(MixerSpeakerTest, PauseResumeStopAndSuspend) {
  auto clip = Load<SoundClip>(sound_data::MakeWaveMs(100));
  clip->loop(true);
  const int ch = speaker->playSound(clip.get());
  ASSERT_GE(ch, 0);
  Channel* c = speaker->channel(ch);
  c->pause();
  EXPECT_TRUE(c->paused());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The pause holds across 150 ms, longer than the 100 ms clip, so it is not just the clip ending.
  EXPECT_TRUE(c->paused());
  speaker->suspend();
  c->resume();
  // The channel is resumed while the whole speaker is suspended; it is playing once the speaker
  // resumes.
  speaker->resume();
  EXPECT_TRUE(c->playing());
  c->volume(10);
  EXPECT_EQ(c->volume(), 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // 250 ms is more than two lengths of the 100 ms clip, so it is still playing only because it
  // loops.
  EXPECT_TRUE(c->playing());  // looping
  c->stop();
  EXPECT_FALSE(c->playing());
}

TEST_F(MixerSpeakerTest, DestroyingAPlayingClipStopsItsChannel) {
  auto clip = Load<SoundClip>(sound_data::MakeWaveMs(2000));
  auto other = Load<SoundClip>(sound_data::MakeWaveMs(2000));
  const int ch = speaker->playSound(clip.get());
  const int ch2 = speaker->playSound(other.get());
  ASSERT_GE(ch, 0);
  ASSERT_GE(ch2, 0);
  // Destroying one clip stops only the channel playing it and clears its object, while the second
  // clip goes on.
  clip.reset();
  EXPECT_FALSE(speaker->channel(ch)->playing());
  EXPECT_EQ(speaker->channel(ch)->playingObject(), nullptr);
  EXPECT_TRUE(speaker->channel(ch2)->playing());
}

TEST_F(MixerSpeakerTest, MusicStreamsModulesAndWave) {
  auto module = Load<MusicClip>(sound_data::MakeModule(25));  // half a second
  ASSERT_EQ(speaker->playMusic(module.get()), kMusicChannel);
  Channel* music = speaker->channel(kMusicChannel);
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->playing());
  EXPECT_EQ(music->playingObject(), module.get());
  EXPECT_TRUE(WaitFor([&] { return !music->playing(); }));  // the tune is short

  auto wave = Load<MusicClip>(sound_data::MakeWaveMs(3000));
  ASSERT_EQ(speaker->playMusic(wave.get()), kMusicChannel);
  music->pause();
  EXPECT_TRUE(music->paused());
  EXPECT_FALSE(music->playing());
  // A new piece replaces a paused one and sounds at once.
  ASSERT_EQ(speaker->playMusic(module.get()), kMusicChannel);
  EXPECT_TRUE(music->playing());
  EXPECT_EQ(music->playingObject(), module.get());
  // Destroying the clips, the playing module last, leaves the music channel silent.
  wave.reset();
  module.reset();
  EXPECT_FALSE(music->playing());
}

TEST_F(MixerSpeakerTest, ReopensWith8BitsAndDataItCannotDecodeFailsToPlay) {
  speaker->close();
  // After close there are no channels, so channel(0) gives null.
  EXPECT_EQ(speaker->channel(0), nullptr);
  ASSERT_EQ(speaker->open(22050, 8, 1, 1, 4), Z_OK);
  EXPECT_EQ(speaker->channelCount(), 4);
  auto clip = Load<SoundClip>(sound_data::MakeWave(8000, 8, 1, 800));
  EXPECT_GE(speaker->playSound(clip.get()), 0);

  // Looks like an Ogg stream but is not one: the driver refuses it.
  auto fake = Load<MusicClip>(sound_data::MakeOggHeader());
  // A clip that loads yet cannot be decoded makes playMusic return a negative value.
  EXPECT_LT(speaker->playMusic(fake.get()), 0);
}

TEST(CreateSpeaker, NullWhenAskedFor) {
  setenv("ZEPH_AUDIO", "null", 1);
  std::unique_ptr<Speaker> s = CreateSpeaker();
  // Removed at once so the forced null choice cannot reach later tests.
  unsetenv("ZEPH_AUDIO");
  EXPECT_NE(dynamic_cast<NullSpeaker*>(s.get()), nullptr);
}

TEST(CreateSpeaker, MixerWhenAnOutputOpens) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // With ZEPH_AUDIO unset, CreateSpeaker makes the mixer speaker, because the dummy driver lets an
  // output open.
  unsetenv("ZEPH_AUDIO");
  std::unique_ptr<Speaker> s = CreateSpeaker();
  EXPECT_EQ(dynamic_cast<NullSpeaker*>(s.get()), nullptr);
  EXPECT_EQ(s->open(22050, 16, 1, 1, 16), Z_OK);
}

}  // namespace
}  // namespace plat
