/*
 * Tests SoundClip and MusicClip loading. A clip is expected to keep its own copy of the bytes, a
 * failed load clears whatever was loaded before, and files are read by path, with a missing path,
 * a folder or null reported as ZE_NOFILE. plays() is expected to derive a play count from loop and
 * maxplaybacks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/sound/fixtures/sound_data.h"
#include "platform/sound/sound.h"

namespace plat {
namespace {

TEST(Clip, KeepsItsOwnCopySoTheCallerMayFreeTheBlock) {
  std::vector<uint8_t> block = sound_data::MakeWaveMs(100);
  const std::vector<uint8_t> original = block;
  SoundClip clip;
  ASSERT_EQ(clip.load(block.data(), block.size()), Z_OK);
  // The caller's block is overwritten and then freed. data() can still match `original` only if
  // load took a copy rather than keeping this pointer.
  std::fill(block.begin(), block.end(), 0xEE);
  block.clear();
  block.shrink_to_fit();
  ASSERT_TRUE(clip.loaded());
  EXPECT_EQ(clip.format(), ClipFormat::Wave);
  EXPECT_EQ(clip.durationMs(), 100u);
  EXPECT_EQ(std::vector<uint8_t>(clip.data(), clip.data() + clip.size()), original);

  // Loading it again from its own data is safe.
  ASSERT_EQ(clip.load(clip.data(), clip.size()), Z_OK);
  // For the bytes to match, load must read its source before it lets go of the buffer that source
  // points into.
  EXPECT_EQ(std::vector<uint8_t>(clip.data(), clip.data() + clip.size()), original);
}

TEST(Clip, FailedLoadLeavesItUnloaded) {
  const std::vector<uint8_t> wave = sound_data::MakeWaveMs(50);
  const std::vector<uint8_t> module = sound_data::MakeModule();
  SoundClip sound;
  ASSERT_EQ(sound.load(wave.data(), wave.size()), Z_OK);
  // The rejected load also drops the wave loaded just before, as the next two checks show.
  EXPECT_EQ(sound.load(module.data(), module.size()), Z_E_INVALIDARG);  // effects are WAV only
  EXPECT_FALSE(sound.loaded());
  EXPECT_EQ(sound.size(), 0u);
  // A null pointer with a size, or a real pointer with size 0, both count as invalid.
  EXPECT_EQ(sound.load(nullptr, 100), Z_E_INVALIDARG);
  EXPECT_EQ(sound.load(wave.data(), 0), Z_E_INVALIDARG);

  // MusicClip takes the module that SoundClip refused. A module reports duration 0 because no
  // length is taken from it.
  MusicClip music;
  EXPECT_EQ(music.load(module.data(), module.size()), Z_OK);
  EXPECT_EQ(music.format(), ClipFormat::Module);
  EXPECT_EQ(music.durationMs(), 0u);
}

TEST(Clip, LoadsFilesAndReportsMissingOnes) {
  // mkdtemp fills in the XXXXXX in place, so `dir` then holds the name of the folder it made.
  char dir[] = "/tmp/zeph_clip_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/tune.mod";
  const std::vector<uint8_t> module = sound_data::MakeModule();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(module.data(), 1, module.size(), f);
  std::fclose(f);

  MusicClip music;
  EXPECT_EQ(music.loadFile(path.c_str()), Z_OK);
  EXPECT_EQ(music.size(), module.size());
  // The failed load also unloads the module loaded two lines above.
  EXPECT_EQ(music.loadFile((std::string(dir) + "/missing.mod").c_str()), ZE_NOFILE);
  EXPECT_FALSE(music.loaded());
  EXPECT_EQ(music.loadFile(dir), ZE_NOFILE);  // a folder
  EXPECT_EQ(music.loadFile(nullptr), ZE_NOFILE);

  std::remove(path.c_str());
  rmdir(dir);
}

// Default is 1, a positive maxplaybacks is taken as given, and 0 or a negative value falls back to
// 1. loop gives -1, which the speaker tests play until stopped.
TEST(Clip, PlaysCountsFromLoopAndMaxPlaybacks) {
  SoundClip clip;
  EXPECT_EQ(clip.plays(), 1);
  clip.maxplaybacks(3);
  EXPECT_EQ(clip.plays(), 3);
  clip.maxplaybacks(0);
  EXPECT_EQ(clip.plays(), 1);
  clip.maxplaybacks(-5);
  EXPECT_EQ(clip.plays(), 1);
  clip.loop(true);
  EXPECT_EQ(clip.plays(), -1);
}

}  // namespace
}  // namespace plat
