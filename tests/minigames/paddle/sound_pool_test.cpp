// The sound pool over a silent speaker: a sound that plays is not started
// again, a channel taken by another sound is let go, music switches stop the
// old piece, and ids no package holds are not kept.
#include "paddle_fixture.h"

namespace {

using paddletest::PaddleTest;

class SoundPool : public PaddleTest {
 protected:
  // Every test reaches the same pool through Instance(), so whatever one test changes is still
  // there in the next; the test that swaps the preload list puts the paddle list back before it
  // ends.
  CSoundPool& pool = CSoundPool::Instance();
};

TEST_F(SoundPool, PreloadsThePaddleIdsOnce) {
  pool.PreloadAll();
  // The paddle list holds thirteen effect ids in a row, 65600 to 65612, three more effects from
  // 66800 to 66802, and two music pieces, 66200 and 66201.
  for (uint32_t id = 65600; id <= 65612; ++id) EXPECT_NE(pool.FindSound(id), nullptr) << id;
  for (uint32_t id : {66800u, 66801u, 66802u}) EXPECT_NE(pool.FindSound(id), nullptr) << id;
  for (uint32_t id : {66200u, 66201u}) EXPECT_NE(pool.FindMusic(id), nullptr) << id;
  EXPECT_TRUE(pool.IsPreloaded());
}

TEST_F(SoundPool, AnotherGameLoadsItsOwnList) {
  // The first list holds the sounds and the second the music, as the FindSound and FindMusic
  // checks below show, so the paddle ids stay unloaded.
  pool.SetPreloadList(SoundPreloadList{{66800}, {66201}});
  pool.PreloadAll();
  EXPECT_NE(pool.FindSound(66800), nullptr);
  EXPECT_EQ(pool.FindSound(65600), nullptr);
  EXPECT_NE(pool.FindMusic(66201), nullptr);
  EXPECT_EQ(pool.FindMusic(66200), nullptr);
  pool.SetPreloadList(PaddleSoundPreloadList());
}

TEST_F(SoundPool, ASoundThatPlaysIsNotStartedAgain) {
  pool.PreloadAll();
  pool.PlaySound(66800);
  // Played() returns the starts since its last call and then empties, so a single 66800 here shows
  // that the second call, made while the sound still played, started nothing.
  pool.PlaySound(66800);
  EXPECT_EQ(Played(), std::vector<uint32_t>{66800});
  // Finishing the sound's channel on the speaker ends it as if the clip had run out, so the next
  // PlaySound starts a fresh playback.
  speaker_.finish(pool.FindSound(66800)->GetChannel());
  pool.PlaySound(66800);
  EXPECT_EQ(Played(), std::vector<uint32_t>{66800});
}

TEST_F(SoundPool, AChannelTakenByAnotherSoundIsLetGo) {
  ASSERT_EQ(speaker_.open(22050, 16, 1, 1, 1), Z_OK);  // one effect channel
  pool.PreloadAll();
  CSoundChannel* a = pool.FindSound(65600);
  pool.PlaySound(65600);
  ASSERT_EQ(a->GetChannel(), 0);
  pool.PlaySound(65601);  // takes channel 0
  plat::Channel* ch = speaker_.channel(0);
  // Channel 0 now plays 65601's clip, so 65600 no longer owns it and must leave it alone from here
  // on.
  ASSERT_EQ(ch->playingObject(), pool.FindSound(65601)->GetClip());
  ch->volume(33);

  a->SetVolume(10);
  EXPECT_EQ(ch->volume(), 33) << "the volume is only stored";
  EXPECT_EQ(a->GetVolume(), 10);
  // The pool let go of the taken channel, so 65600 reports no channel (-1) rather than channel 0.
  EXPECT_EQ(a->GetChannel(), -1);
  a->Stop();
  EXPECT_TRUE(ch->playing()) << "the other sound goes on";
  EXPECT_FALSE(a->IsPlaying());
  // With no channel, pausing has nothing to act on and fails.
  EXPECT_EQ(a->Pause(), ZE_FAIL);
  // Empties the list of starts so the next check sees only what Play(1) starts.
  Played();
  a->Play(1);
  EXPECT_EQ(Played(), std::vector<uint32_t>{65600}) << "a new playback";
}

TEST_F(SoundPool, MusicSwitchesStopTheOldPiece) {
  pool.PreloadAll();
  pool.PlayMusic(66201, 50, 0);
  // The same id again only changes the music channel's volume, from 50 to 40.
  pool.PlayMusic(66201, 40, 0);
  EXPECT_EQ(Played(), std::vector<uint32_t>{66201}) << "the same music is not restarted";
  EXPECT_EQ(speaker_.channel(plat::kMusicChannel)->volume(), 40);
  pool.PlayMusic(66200, 50, 0);
  EXPECT_EQ(Played(), std::vector<uint32_t>{66200});
  EXPECT_FALSE(pool.FindMusic(66201)->IsPlaying());
  EXPECT_EQ(pool.GetCurrentMusic(), 66200u);

  // StopMusic keeps 66200 as the current id, yet PlayMusic below starts it again, so a repeated id
  // is skipped only while that piece plays.
  pool.StopMusic();
  EXPECT_FALSE(pool.FindMusic(66200)->IsPlaying());
  EXPECT_EQ(pool.GetCurrentMusic(), 66200u);
  pool.PlayMusic(66200, 50, 0);
  EXPECT_EQ(Played(), std::vector<uint32_t>{66200}) << "stopped music starts again";
}

TEST_F(SoundPool, PausedMusicResumesInsteadOfRestarting) {
  pool.PreloadAll();
  pool.PlayMusic(66201, 50, 0);
  pool.PauseCurrentMusic();
  EXPECT_FALSE(pool.FindMusic(66201)->IsPlaying());
  Played();
  // A paused piece is resumed: it plays again and Played() shows no new start.
  pool.PlayMusicById(66201, 50, 0);
  EXPECT_TRUE(pool.FindMusic(66201)->IsPlaying());
  EXPECT_TRUE(Played().empty());
}

TEST_F(SoundPool, FadeStepsLowerTheVolumeThenStop) {
  pool.PreloadAll();
  CMusicChannel* m = pool.FindMusic(66200);
  // With speed 20 and each step asked for, the volume goes from 50 to 30 to 10, and the third step
  // ends playback.
  m->SetFadeSpeed(20);
  pool.PlayMusic(66200, 50, 0);
  m->StepFade();
  EXPECT_EQ(m->GetVolume(), 50) << "no fade was asked for";
  m->BeginFadeOut();
  m->StepFade();
  EXPECT_EQ(m->GetVolume(), 30);
  m->BeginFadeOut();
  m->StepFade();
  m->BeginFadeOut();
  m->StepFade();
  EXPECT_FALSE(m->IsPlaying());
}

TEST_F(SoundPool, IdsNoPackageHoldsAreNotKept) {
  // An id no package holds is not loaded, is not kept, and PlaySound on it starts nothing.
  EXPECT_FALSE(pool.LoadSound(12345));
  EXPECT_EQ(pool.FindSound(12345), nullptr);
  pool.PlaySound(12345);
  EXPECT_FALSE(pool.LoadMusic(1));
  pool.PlayMusic(1, 50, 0);
  EXPECT_TRUE(Played().empty());
  // A bare channel also refuses that id.
  EXPECT_EQ(CSoundChannel().SetResource(12345), ZE_FAIL);
}

TEST_F(SoundPool, NoSpeakerPlaysNothing) {
  pool.PreloadAll();
  // With no speaker, play calls start nothing; the speaker is put back so later tests can play.
  g_pSpeaker = nullptr;
  pool.PlaySound(66800);
  pool.PlayMusic(66200, 50, 0);
  EXPECT_FALSE(pool.FindSound(66800)->IsPlaying());
  g_pSpeaker = &speaker_;
}

TEST_F(SoundPool, ChannelsLoadFromTheirDescription) {
  CSoundChannel s;
  // The "brick_hit" section gives id 65605 and volume 36; a section that does not exist gives
  // Z_E_INVALIDARG.
  EXPECT_EQ(s.LoadFromDescription("brick_hit"), Z_OK);
  EXPECT_EQ(s.GetId(), 65605u);
  EXPECT_EQ(s.GetVolume(), 36);
  EXPECT_EQ(s.LoadFromDescription("no_such_section"), Z_E_INVALIDARG);
}

}  // namespace
