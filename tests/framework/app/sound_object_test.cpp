/*
 * Tests the per-object sound and music handles, the shared data cache and the keyed bank, all
 * against a null speaker and packages written to a temporary folder. The fixture builds a package,
 * opens the speaker and points the globals `g_pSoundPackList` and `g_pSpeaker` at them; every
 * object under test loads through those globals, so a test can cut either one off to see how the
 * objects behave without it. Loaded data is shared through `g_SoundDataCache` and
 * `g_MusicDataCache`, keyed by id with a reference count. An object keeps a channel index, and the
 * tests check that it stops claiming a channel once another clip plays there.
 */
#include "framework/app/sound_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/pack_test_util.h"
#include "platform/null/null_speaker.h"
#include "platform/sound/fixtures/sound_data.h"

using testutil::BuildPack;
using testutil::PackItem;
using testutil::TempDir;
using testutil::Wide;

namespace {

// Ids of the test package (range 100..300).
constexpr uint32_t kClick = 100, kBeep = 101, kMissing = 150, kNotSound = 160;
// All ids sit inside the 100..300 range the comment above gives, so only the range itself decides
// which package is asked.
constexpr uint32_t kTuneA = 200, kTuneB = 201, kLast = 300;
// Lies outside the range of this package and of the second one added later, so no package is asked
// for it at all.
constexpr uint32_t kOutsideEveryPack = 5000;

// Wraps raw bytes as a package item of type "SND" under the given id; the payload may be a wave, a
// module or plain text, so the loader's own checks decide what it is.
PackItem Item(uint32_t id, testutil::Bytes data) {
  PackItem it;
  it.id = id;
  it.data = std::move(data);
  it.type = u"SND";
  return it;
}

// Each test gets a fresh package file, pack list and null speaker, but the caches are globals that
// outlive every object, so they are emptied in TearDown.
class SoundObjectTest : public ::testing::Test {
 protected:
  // The package is written and added before the globals are set, so no object can load from a
  // half-built list.
  void SetUp() override {
    const std::string path =
        dir.Write("sounds.pak", BuildPack({Item(kClick, sound_data::MakeWaveMs(200)),
                                           Item(kBeep, sound_data::MakeWaveMs(300)),
                                           Item(kNotSound, testutil::ToBytes("not a sound at all")),
                                           Item(kTuneA, sound_data::MakeModule()),
                                           Item(kTuneB, sound_data::MakeModule()),
                                           Item(kLast, sound_data::MakeWaveMs(10))}));
    // A negative result means the pack was not added, and then every id would fail to load.
    ASSERT_GE(packs.AddPack(Wide(path).c_str()), 0);
    OpenSpeaker(4);
    g_pSoundPackList = &packs;
    g_pSpeaker = &speaker;
  }
  // The globals go back to null so no later test reaches this fixture's members after they are
  // destroyed. The caches are cleared because effect entries stay in them even at refcount 0.
  void TearDown() override {
    g_pSoundPackList = nullptr;
    g_pSpeaker = nullptr;
    g_SoundDataCache.Clear();
    g_MusicDataCache.Clear();
  }
  // The last argument is the channel count; the channel-stealing test reopens the speaker with 2
  // so that two effects fill it.
  void OpenSpeaker(int channels) { ASSERT_EQ(speaker.open(22050, 16, 1, 1, channels), Z_OK); }

  TempDir dir;
  CResPackList packs;
  plat::NullSpeaker speaker;
};

// Two objects with one id share one cache entry. A plain effect unload only drops the count, and
// the object keeps its id. When the last music user goes, the music entry leaves the cache, but
// the effect entry stays with refcount 0 and its data.
TEST_F(SoundObjectTest, SharedIdIsReadOnceEffectDataStaysMusicDataLeavesWithItsLastUser) {
  {
    CSoundObject a, b;
    ASSERT_EQ(a.LoadSound(kClick, false), Z_OK);
    ASSERT_EQ(b.LoadSound(kClick, false), Z_OK);
    ASSERT_NE(a.GetSoundEntry(), nullptr);
    EXPECT_EQ(a.GetSoundEntry(), b.GetSoundEntry());
    EXPECT_EQ(g_SoundDataCache.GetCount(), 1);
    const CSoundDataEntry* entry = g_SoundDataCache.Find(kClick);
    EXPECT_EQ(entry->refCount, 2);
    EXPECT_EQ(entry->reserved, 0u);

    EXPECT_EQ(a.UnloadSound(false), Z_OK);
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(a.GetSoundEntry(), nullptr);
    EXPECT_FALSE(a.IsSoundLoaded());
    EXPECT_EQ(a.GetSoundId(), kClick);  // remembered for a later load

    ASSERT_EQ(a.LoadMusic(kTuneA, false), Z_OK);
    ASSERT_EQ(b.LoadMusic(kTuneA, false), Z_OK);
    EXPECT_EQ(g_MusicDataCache.Find(kTuneA)->refCount, 2);
    EXPECT_EQ(a.UnloadMusic(true), Z_OK);
    EXPECT_EQ(g_MusicDataCache.Find(kTuneA)->refCount, 1);
  }  // b's destructor: the effect keeps its data, the music frees it
  const CSoundDataEntry* entry = g_SoundDataCache.Find(kClick);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->refCount, 0);
  EXPECT_NE(entry->data, nullptr);
  EXPECT_EQ(g_MusicDataCache.Find(kTuneA), nullptr);

  // A later user takes the cached block as it is.
  CSoundObject c;
  ASSERT_EQ(c.LoadSound(kClick, false), Z_OK);
  EXPECT_EQ(c.GetSoundEntry(), entry);
  EXPECT_EQ(entry->refCount, 1);
}

// Passing true only stores the id: nothing is read and nothing can play. A later load with id 0
// loads that stored id. An object that never had an id treats id 0 as nothing to do.
TEST_F(SoundObjectTest, RememberedIdPlaysOnlyAfterALoad) {
  CSoundObject s;
  EXPECT_EQ(s.LoadSound(kClick, true), Z_OK);
  EXPECT_FALSE(s.IsSoundLoaded());
  EXPECT_EQ(g_SoundDataCache.GetCount(), 0);
  EXPECT_EQ(s.PlaySound(1, 30), ZE_FAIL);
  EXPECT_EQ(s.GetSoundChannel(), -1);
  EXPECT_EQ(speaker.count("playSound"), 0u);

  EXPECT_EQ(s.LoadSound(0, false), Z_OK);
  EXPECT_TRUE(s.IsSoundLoaded());
  EXPECT_EQ(s.PlaySound(1, 30), Z_OK);
  EXPECT_TRUE(s.IsSoundPlaying());
  EXPECT_EQ(speaker.channel(s.GetSoundChannel())->volume(), 30);

  CSoundObject none;
  EXPECT_EQ(none.LoadSound(0, false), Z_OK);  // no id at all: nothing to do
  EXPECT_EQ(none.PlaySound(1, 30), ZE_FAIL);
}

// Each failure stage gives its own code: no package covers the id, the package covers it but lacks
// the item, or the item does not decode as an effect. In every case the cache stays empty and play
// fails.
TEST_F(SoundObjectTest, LoadFailuresLeaveNothingBehind) {
  const struct {
    const char* name;
    uint32_t id;
    ZRESULT result;
  } cases[] = {
      {"id outside every package", kOutsideEveryPack, ZE_FAIL},
      {"id in range but not in the package", kMissing, Z_E_OUTOFMEMORY},
      {"item that is no sound", kNotSound, Z_E_INVALIDARG},  // its block is freed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSoundObject s;
    EXPECT_EQ(s.LoadSound(c.id, false), c.result);
    EXPECT_FALSE(s.IsSoundLoaded());
    EXPECT_EQ(g_SoundDataCache.GetCount(), 0);
    EXPECT_EQ(s.PlaySound(1, 30), ZE_FAIL);
  }
  // Loading a module as an effect fails, but the music this object already holds stays loaded.
  CSoundObject m;
  EXPECT_EQ(m.LoadMusic(kClick, false), Z_OK);  // WAV also serves as music
  EXPECT_EQ(m.LoadSound(kTuneA, false), Z_E_INVALIDARG);  // a module is no effect
  EXPECT_TRUE(m.IsMusicLoaded());  // a failed effect load leaves the music alone

  // With no pack list the load fails, yet the id is still stored, so a later load with id 0 can
  // retry it.
  g_pSoundPackList = nullptr;
  CSoundObject lost;
  EXPECT_EQ(lost.LoadSound(kClick, false), ZE_FAIL);
  EXPECT_EQ(lost.GetSoundId(), kClick);
}

// An object that changes its id goes to the package of the new id: a second
// package holds ids the first one's range does not cover.
TEST_F(SoundObjectTest, NewIdInAnotherPackageLoadsFromThatPackage) {
  // These ids lie outside the first package's range, so they can only come from this package.
  constexpr uint32_t kHorn = 900, kBell = 901;
  const std::string path = dir.Write("more.pak", BuildPack({Item(kHorn, sound_data::MakeWaveMs(100)),
                                                           Item(kBell, sound_data::MakeModule())}));
  ASSERT_GE(packs.AddPack(Wide(path).c_str()), 0);

  CSoundObject s;
  ASSERT_EQ(s.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(s.UnloadSound(false), Z_OK);
  EXPECT_EQ(s.LoadSound(kHorn, false), Z_OK);
  EXPECT_TRUE(s.IsSoundLoaded());
  EXPECT_EQ(s.GetSoundEntry(), g_SoundDataCache.Find(kHorn));
  // And back again, through a remembered id.
  ASSERT_EQ(s.UnloadSound(false), Z_OK);
  EXPECT_EQ(s.LoadSound(kBeep, true), Z_OK);
  EXPECT_EQ(s.LoadSound(0, false), Z_OK);
  EXPECT_EQ(s.GetSoundEntry(), g_SoundDataCache.Find(kBeep));

  CSoundObject m;
  ASSERT_EQ(m.LoadMusic(kTuneA, false), Z_OK);
  ASSERT_EQ(m.UnloadMusic(true), Z_OK);
  EXPECT_EQ(m.LoadMusic(kBell, false), Z_OK);
  EXPECT_TRUE(m.IsMusicLoaded());
}

// With two channels both taken, the intruder's play takes mine's channel. From then on mine
// reports no channel and not playing, keeps its volume of 30, and its volume change never reaches
// the intruder's channel.
TEST_F(SoundObjectTest, ChannelTakenOverByAnotherSoundIsNotOursAnyMore) {
  OpenSpeaker(2);
  CSoundObject mine, filler, intruder;
  ASSERT_EQ(mine.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(filler.LoadSound(kBeep, false), Z_OK);
  ASSERT_EQ(intruder.LoadSound(kLast, false), Z_OK);
  ASSERT_EQ(mine.PlaySound(1, 30), Z_OK);
  ASSERT_EQ(filler.PlaySound(1, 30), Z_OK);
  const int taken = mine.GetSoundChannel();
  ASSERT_EQ(intruder.PlaySound(0, 40), Z_OK);  // both busy: takes the oldest, mine
  ASSERT_EQ(intruder.GetSoundChannel(), taken);

  EXPECT_FALSE(mine.IsSoundPlaying());
  EXPECT_EQ(mine.GetSoundChannel(), -1);
  EXPECT_EQ(mine.GetSoundVolume(), 30);
  mine.SetSoundVolume(10);
  EXPECT_EQ(mine.StopSound(), ZE_FAIL);  // no channel any more
  EXPECT_EQ(mine.PauseSound(), ZE_FAIL);
  EXPECT_TRUE(intruder.IsSoundPlaying());
  EXPECT_EQ(speaker.channel(taken)->volume(), 40);

  // The same when the loss is found by the stop itself.
  CSoundObject other;
  ASSERT_EQ(other.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(other.PlaySound(1, 64), Z_OK);  // takes filler's channel
  EXPECT_EQ(filler.StopSound(), Z_OK);
  EXPECT_TRUE(other.IsSoundPlaying());

  // Playing again starts on a channel of its own.
  EXPECT_EQ(mine.PlaySound(1, 30), Z_OK);
  EXPECT_TRUE(mine.IsSoundPlaying());
  EXPECT_EQ(speaker.channel(mine.GetSoundChannel())->playingObject(), mine.GetSoundClip());
}

// Music has the single channel `kMusicChannel`. When menu takes it, island's volume change, stop
// and playing check no longer touch it. Playing a paused stream resumes it without a new playMusic
// call, so the count stays 2, and the new volume 64 is applied.
TEST_F(SoundObjectTest, MusicChannelIsCheckedLikeAnEffectChannel) {
  CSoundObject island, menu;
  ASSERT_EQ(island.LoadMusic(kTuneA, false), Z_OK);
  ASSERT_EQ(menu.LoadMusic(kTuneB, false), Z_OK);
  ASSERT_EQ(island.PlayMusic(0, 64), Z_OK);
  EXPECT_EQ(island.GetMusicChannel(), plat::kMusicChannel);
  ASSERT_EQ(menu.PlayMusic(0, 50), Z_OK);  // the one stream changes hands

  EXPECT_FALSE(island.IsMusicPlaying());
  island.SetMusicVolume(20);
  EXPECT_EQ(speaker.channel(plat::kMusicChannel)->volume(), 50);
  EXPECT_EQ(island.StopMusic(), ZE_FAIL);
  EXPECT_TRUE(menu.IsMusicPlaying());

  EXPECT_EQ(menu.PauseMusic(), Z_OK);
  EXPECT_FALSE(menu.IsMusicPlaying());
  EXPECT_EQ(menu.PlayMusic(0, 64), Z_OK);  // resumes the paused stream
  EXPECT_EQ(speaker.count("playMusic"), 2u);
  EXPECT_TRUE(menu.IsMusicPlaying());
  EXPECT_EQ(menu.GetMusicVolume(), 64);
}

// A first argument of 0 loops, so the clip still plays after advancing 10000. Resume fails unless
// paused. While paused the volume is read back from the channel, and PlaySound resumes on the same
// channel with the new volume and no second playSound call.
TEST_F(SoundObjectTest, PauseResumeAndTheChannelTable) {
  CSoundObject s;
  EXPECT_EQ(s.StopSound(), ZE_FAIL);  // no channel
  EXPECT_EQ(s.PauseSound(), ZE_FAIL);
  EXPECT_EQ(s.ResumeSound(), ZE_FAIL);
  ASSERT_EQ(s.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(s.PlaySound(0, 30), Z_OK);  // loops
  const int ch = s.GetSoundChannel();
  speaker.advance(10000);
  EXPECT_TRUE(s.IsSoundPlaying());

  EXPECT_EQ(s.ResumeSound(), ZE_FAIL);  // not paused
  EXPECT_EQ(s.PauseSound(), Z_OK);
  EXPECT_FALSE(s.IsSoundPlaying());
  speaker.channel(ch)->volume(5);
  EXPECT_EQ(s.GetSoundVolume(), 5);  // read back from the channel
  s.SetSoundVolume(30);
  EXPECT_EQ(s.PlaySound(0, 45), Z_OK);  // resumes: same channel
  EXPECT_EQ(s.GetSoundChannel(), ch);
  EXPECT_EQ(speaker.count("playSound"), 1u);
  EXPECT_EQ(speaker.channel(ch)->volume(), 45);

  // Without a speaker nothing reaches a channel and the index is kept.
  g_pSpeaker = nullptr;
  EXPECT_FALSE(s.IsSoundPlaying());
  EXPECT_EQ(s.PauseSound(), ZE_FAIL);
  s.SetSoundVolume(12);
  EXPECT_EQ(s.GetSoundVolume(), 12);
  EXPECT_EQ(s.GetSoundChannel(), ch);
  EXPECT_EQ(s.StopSound(), Z_OK);
  EXPECT_EQ(s.GetSoundChannel(), -1);
  EXPECT_TRUE(speaker.channel(ch)->playing());
  EXPECT_EQ(s.PlaySound(1, 30), ZE_FAIL);
  g_pSpeaker = &speaker;

  // Unloading stops it; a later load with id 0 restores it.
  ASSERT_EQ(s.PlaySound(1, 30), Z_OK);
  const int again = s.GetSoundChannel();
  EXPECT_EQ(s.UnloadSound(false), Z_OK);
  EXPECT_FALSE(speaker.channel(again)->playing());
  EXPECT_EQ(s.LoadSound(0, false), Z_OK);
  EXPECT_EQ(s.PlaySound(1, 30), Z_OK);
}

// Loading a new id into a loaded object only stores the id. Unload with true then releases the
// entry actually held (kClick) and removes it from the cache, while b's kBeep entry keeps its
// single reference.
TEST_F(SoundObjectTest, UnloadFreesTheEntryItLoadedEvenAfterTheIdChanged) {
  CSoundObject a, b;
  ASSERT_EQ(a.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(a.LoadSound(kBeep, false), Z_OK);  // stored, not reloaded
  EXPECT_EQ(a.GetSoundId(), kBeep);
  EXPECT_EQ(a.GetSoundEntry()->id, kClick);
  ASSERT_EQ(b.LoadSound(kBeep, false), Z_OK);
  EXPECT_EQ(a.UnloadSound(true), Z_OK);
  EXPECT_EQ(g_SoundDataCache.Find(kClick), nullptr);
  EXPECT_EQ(g_SoundDataCache.Find(kBeep), b.GetSoundEntry());
  EXPECT_EQ(b.GetSoundEntry()->refCount, 1);
}

// A file load bypasses the cache and has no id. It drops the cached entry this object held
// (refcount 1 to 0), and a missing file gives ZE_NOFILE with nothing loaded.
TEST_F(SoundObjectTest, FilesLoadWithoutCacheOrId) {
  CSoundObject s;
  EXPECT_EQ(s.LoadSoundFile(nullptr), Z_OK);
  EXPECT_FALSE(s.IsSoundLoaded());
  const std::string path = dir.Write("beep.wav", sound_data::MakeWaveMs(50));
  ASSERT_EQ(s.LoadSound(kClick, false), Z_OK);
  ASSERT_EQ(s.LoadSoundFile(Wide(path).c_str()), Z_OK);  // replaces the loaded effect
  EXPECT_TRUE(s.IsSoundLoaded());
  EXPECT_EQ(s.GetSoundEntry(), nullptr);
  EXPECT_EQ(g_SoundDataCache.Find(kClick)->refCount, 0);
  EXPECT_EQ(s.PlaySound(1, 30), Z_OK);
  EXPECT_EQ(s.LoadMusicFile(Wide(dir.path() + "/none.mod").c_str()), ZE_NOFILE);
  EXPECT_FALSE(s.IsMusicLoaded());
}

// The cache orders ids as unsigned, so 0x80000000 and 0xFFFFFFF0 come after 300. It ignores a
// duplicate id, a null entry and id 0. Remove with false hands the entry back unfreed. After
// removing 50 and 300, the order 7, 0x80000000, 0xFFFFFFF0 puts 0x80000000 at index 1. The entries
// not left in the cache are freed here by hand.
TEST(SoundDataCache, KeepsIdsSortedAsUnsignedAndEachOnce) {
  CSoundDataCache cache;
  auto entry = [](uint32_t id) {
    return new CSoundDataEntry{id, 0, std::malloc(4), 4, 0};
  };
  const uint32_t ids[] = {50, 0x80000000u, 7, 0xFFFFFFF0u, 300};
  for (uint32_t id : ids) cache.Insert(entry(id), id);
  ASSERT_EQ(cache.GetCount(), 5);
  const uint32_t sorted[] = {7, 50, 300, 0x80000000u, 0xFFFFFFF0u};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.FindIndex(sorted[i]), i);
  EXPECT_EQ(cache.FindIndex(0), -1);
  EXPECT_EQ(cache.FindIndex(8), -1);

  CSoundDataEntry* first = cache.Find(50);
  CSoundDataEntry* second = entry(50);
  cache.Insert(second, 50);  // already there: the first stays
  EXPECT_EQ(cache.Find(50), first);
  cache.Insert(nullptr, 60);
  cache.Insert(second, 0);
  EXPECT_EQ(cache.GetCount(), 5);

  cache.Remove(50, false);  // the caller takes the entry
  EXPECT_EQ(cache.Find(50), nullptr);
  cache.Remove(50, true);  // absent: nothing
  cache.Remove(0, true);
  EXPECT_EQ(cache.GetCount(), 4);
  cache.Remove(300, true);
  EXPECT_EQ(cache.FindIndex(0x80000000u), 1);
  for (CSoundDataEntry* e : {first, second}) {
    std::free(e->data);
    delete e;
  }
}  // the rest is freed by the destructor

// Reuses the fixture, so the bank's objects load through the same globals and package.
class SoundBankTest : public SoundObjectTest {};

// A bank key that is missing or empty fails. At speaker music volume 5, playing a key that already
// plays goes on without a new playMusic call. Switching keys stops and unloads the previous one
// and frees its music data. Below 5, or with no speaker, the call still returns Z_OK but unloads
// the music and plays nothing, so the playMusic count stays 2.
TEST_F(SoundBankTest, MusicPlaysOnlyFromMusicVolume5) {
  CSoundBank bank;
  EXPECT_EQ(bank.PlayMusic(1, 0, true, true), ZE_FAIL);  // empty
  ASSERT_NE(bank.AddMusic(1, kTuneA, true, 64), nullptr);
  ASSERT_NE(bank.AddMusic(2, kTuneB, true, 64), nullptr);
  EXPECT_EQ(bank.PlayMusic(9, 0, true, true), ZE_FAIL);  // no such key

  speaker.volumeMusics(5);
  EXPECT_EQ(bank.PlayMusic(1, 0, true, true), Z_OK);
  CSoundObject* a = bank.FindMusic(1);
  CSoundObject* b = bank.FindMusic(2);
  EXPECT_TRUE(a->IsMusicPlaying());
  EXPECT_EQ(speaker.channel(plat::kMusicChannel)->volume(), 64);
  EXPECT_EQ(bank.PlayMusic(1, 0, true, true), Z_OK);  // already playing: goes on
  EXPECT_EQ(speaker.count("playMusic"), 1u);

  EXPECT_EQ(bank.PlayMusic(2, 0, true, true), Z_OK);
  EXPECT_FALSE(a->IsMusicLoaded());  // stopped and unloaded, its data freed
  EXPECT_EQ(g_MusicDataCache.Find(kTuneA), nullptr);
  EXPECT_TRUE(b->IsMusicPlaying());

  speaker.volumeMusics(4);
  EXPECT_EQ(bank.PlayMusic(2, 0, true, true), Z_OK);
  EXPECT_FALSE(b->IsMusicLoaded());
  EXPECT_FALSE(speaker.channel(plat::kMusicChannel)->playing());
  EXPECT_EQ(bank.PlayMusic(1, 0, true, true), Z_OK);
  EXPECT_FALSE(a->IsMusicLoaded());
  EXPECT_EQ(speaker.count("playMusic"), 2u);

  g_pSpeaker = nullptr;
  EXPECT_EQ(bank.PlayMusic(1, 0, true, true), Z_OK);  // no speaker: nothing plays
  EXPECT_FALSE(a->IsMusicLoaded());
}

// Sections give the id from "soundRCID" and the volume from "sound_vol". An empty section gives id
// 0 and volume 64. A null section adds nothing. A failed load adds nothing unless the last
// argument asks only to remember the id, and then the object is kept under its key.
TEST_F(SoundBankTest, SoundsFromSectionsPlayStopAndUnload) {
  CInoFile store;
  const int doc = store.NewDocument(0);
  CInoSection* click = store.GetSection(store.AddSection(doc, "click", 64));
  ASSERT_NE(click, nullptr);
  click->SetUInt("soundRCID", kClick);
  click->SetInt("sound_vol", 30);
  CInoSection* empty = store.GetSection(store.AddSection(doc, "empty", 64));
  CInoSection* broken = store.GetSection(store.AddSection(doc, "broken", 64));
  broken->SetUInt("soundRCID", kOutsideEveryPack);

  CSoundBank bank;
  EXPECT_EQ(bank.AddSoundFromSection(1, nullptr, false), nullptr);
  CSoundObject* c = bank.AddSoundFromSection(1, click, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetSoundId(), kClick);
  EXPECT_EQ(c->GetSoundVolume(), 30);
  CSoundObject* e = bank.AddSoundFromSection(2, empty, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetSoundId(), 0u);
  EXPECT_EQ(e->GetSoundVolume(), 64);
  EXPECT_EQ(bank.AddSoundFromSection(3, broken, false), nullptr);  // load failed
  CSoundObject* remembered = bank.AddSoundFromSection(3, broken, true);  // only remembered
  EXPECT_NE(remembered, nullptr);
  EXPECT_EQ(bank.FindSound(3), remembered);
  EXPECT_EQ(bank.GetSoundCount(), 3);
  EXPECT_EQ(bank.AddMusicFromSection(1, nullptr, false), nullptr);

  // Playing another key with the last flag false stops and unloads the playing beep, yet its
  // effect data stays cached. Stopping with true also unloads but keeps the id.
  ASSERT_NE(bank.AddSound(4, kBeep, true, 64), nullptr);
  EXPECT_EQ(bank.PlaySound(4, 1, true, true), Z_OK);
  CSoundObject* beep = bank.FindSound(4);
  EXPECT_TRUE(beep->IsSoundPlaying());
  EXPECT_EQ(bank.PlaySound(1, 1, true, false), Z_OK);  // stops and unloads the beep
  EXPECT_FALSE(beep->IsSoundLoaded());
  EXPECT_NE(g_SoundDataCache.Find(kBeep), nullptr);  // effect data stays
  EXPECT_TRUE(c->IsSoundPlaying());

  EXPECT_EQ(bank.StopSound(9, true), ZE_FAIL);
  EXPECT_EQ(bank.StopSound(1, true), Z_OK);
  EXPECT_FALSE(c->IsSoundLoaded());
  EXPECT_EQ(c->GetSoundId(), kClick);

  // UnloadAll keeps all four objects in the bank; only DeleteAllSounds removes them, after which
  // lookups return null.
  bank.UnloadAll();
  EXPECT_EQ(bank.GetSoundCount(), 4);
  bank.DeleteAllSounds();
  EXPECT_EQ(bank.GetSoundCount(), 0);
  EXPECT_EQ(bank.FindSound(1), nullptr);
}

}  // namespace
