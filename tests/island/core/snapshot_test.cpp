// Island snapshots: the masked 200-byte header, the JPEG after it, and the
// file's name when the island is complete.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "island/core/boss_ai.h"
#include "island/core/game_clock.h"
#include "island/core/island_app.h"
#include "island/core/mailbox.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/snapshot.h"
#include "platform/system/bytes.h"
#include "platform/system/files.h"
#include "platform/system/text.h"
#include "temp_home.h"
#include "world_fixture.h"

namespace {

// Holds one decoded JPEG: the width, the height, the samples per pixel, and the pixel rows packed
// top to bottom with no padding.
struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> rgb;
};

// libjpeg gets back only a pointer to mgr. Because mgr is the first member, that pointer can be
// cast back to the whole struct to reach the jump buffer.
struct DecodeError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Decodes the whole stream into out and returns false if libjpeg reports any error. out may
// already be partly filled by then.
bool DecodeJpeg(const uint8_t* data, size_t size, Decoded& out) {
  jpeg_decompress_struct cinfo;
  DecodeError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // A lambda with no captures converts to the plain function pointer that libjpeg expects. The
  // default error_exit would end the process, so this one jumps back to the setjmp below instead.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1); };
  // setjmp returns 0 when it is first armed and 1 when error_exit jumps back, so the error path
  // frees the decoder and reports failure.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.components = cinfo.output_components;
  // The buffer holds the full image. For example, 480×640 with 3 components needs 921600 bytes.
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * out.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each row starts at scanline × width × components, so the rows lie one after another in the
    // buffer.
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * out.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Copies size raw bytes, embedded NULs included, so tests can compare both the padding and the
// terminator.
std::string Field(const uint8_t* header, int offset, int size) {
  return std::string(reinterpret_cast<const char*>(header + offset), static_cast<size_t>(size));
}

// Header offsets checked here: name at 12 (16 bytes), id at 28 (64), tower level at 92, pollution
// at 100, happiness at 104, time text at 166 (20), JPEG length at 192.
TEST(SnapshotHeader, TextsAreCutAndFilledAndTheSumChecksOut) {
  struct Case {
    const char* name;
    std::string expectedName;  // 16 bytes
  } cases[] = {
      {"Twenty characters!!!", "Twenty character"},
      {"Maple", std::string("Maple\0AAAAAAAAAA", 16)},
  };
  // The first case is a 20-character name, which is cut to its first 16 bytes with no NUL. The
  // second is "Maple", followed by one NUL and then 'A' fill bytes up to 16.
  for (const Case& c : cases) {
    ZSnapshotInfo info;
    info.name = c.name;
    // The 70-character id ends up as 63 'x' plus a NUL in its 64-byte field.
    info.id = std::string(70, 'x');
    // The numbers are stored with 1000000000 added: -250 becomes 999999750 and 7 becomes
    // 1000000007. A tower level of -1 is stored as its 32-bit pattern, 0xFFFFFFFF.
    info.pollution = -250;
    info.happiness = 7;
    info.towerLevel = -1;
    info.writtenAt = FormatSnapshotTime(0);
    uint8_t header[kSnapshotHeaderSize];
    BuildSnapshotHeader(info, 1234, header);
    // The built header must not show the magic in the clear. Only UnmaskSnapshotHeader restores
    // it, and it returns true only when the checksum matches.
    EXPECT_NE(std::memcmp(header, "ZHWS", 4), 0) << "masked";
    ASSERT_TRUE(UnmaskSnapshotHeader(header)) << c.name;
    EXPECT_EQ(Field(header, 0, 4), "ZHWS");
    EXPECT_EQ(plat::Le32(header + 4), 1u);
    EXPECT_EQ(Field(header, 12, 16), c.expectedName);
    EXPECT_EQ(Field(header, 28, 64), std::string(63, 'x') + std::string(1, '\0'));
    EXPECT_EQ(plat::Le32(header + 92), 0xFFFFFFFFu);
    EXPECT_EQ(plat::Le32(header + 100), 999999750u);
    EXPECT_EQ(plat::Le32(header + 104), 1000000007u);
    EXPECT_EQ(Field(header, 166, 20), std::string("01.01.1970 00:00:00") + std::string(1, '\0'));
    EXPECT_EQ(plat::Le32(header + 192), 1234u);
  }
}

TEST(SnapshotHeader, ATamperedByteFailsTheSum) {
  uint8_t header[kSnapshotHeaderSize];
  BuildSnapshotHeader(ZSnapshotInfo{}, 10, header);
  // Flipping one bit at offset 120 after building makes the checksum test fail.
  header[120] ^= 1;
  EXPECT_FALSE(UnmaskSnapshotHeader(header));
}

TEST(SnapshotJpeg, APictureEncodesAsBaselineRgbOfItsSize) {
  // The surface is 480 wide and 640 high, and the decoded JPEG must keep that size and have three
  // components.
  plat::Surface picture(480, 640);
  picture.Fill(plat::To565(0xF08020));
  std::vector<uint8_t> jpeg;
  ASSERT_EQ(EncodeSnapshotJpeg(picture, jpeg), 0);
  Decoded d;
  ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), d));
  EXPECT_EQ(d.width, 480);
  EXPECT_EQ(d.height, 640);
  EXPECT_EQ(d.components, 3);
  // The samples of 0xF08020 in RGB565 are (0xF0, 0x80, 0x20); JPEG keeps them close.
  EXPECT_NEAR(d.rgb[0], 0xF0, 6);
  EXPECT_NEAR(d.rgb[1], 0x80, 6);
  EXPECT_NEAR(d.rgb[2], 0x20, 6);
  std::vector<uint8_t> none;
  // A default-constructed surface has nothing to encode, so the encoder returns ZE_FAIL.
  EXPECT_EQ(EncodeSnapshotJpeg(plat::Surface(), none), ZE_FAIL);
}

// A world with a tower whose energy says whether it is complete, in a
// fresh home with a saved game.
class WorldSnapshot : public ::testing::Test {
 protected:
  // Sets up a saved game in the temporary home. The island name is "Maple", and a sys_time_sec
  // value is present. Later tests remove one of these to reach the fallback paths.
  void SetUp() override {
    SetProgramFolder(CWideString(plat::Utf8ToUtf16(home_.path() + "/prog/").c_str()));
    UserStore().SetScramble(1);
    ASSERT_GE(UserStore().NewDocument(1), 0);
    UserStore().AddSection(0, "main", 256);
    UserStore().FindSection("main")->SetString("island_name", u"Maple");
    UserStore().AddSection(0, "game_physics", 256);
    UserStore().FindSection("game_physics")->SetUInt("sys_time_sec", 12345);
    world_ = std::make_unique<CIslandWorld>();
    // The tower's repair steps are 0, 50 and 100. The tests use energy 10 for an incomplete
    // island, 60 for level 2 and 100 for a completed island.
    tower_ = new world_test::TestItem("gravity_tower", nullptr);
    tower_->SetRect(0, 18, 20, 30);
    tower_->m_dEnergy = 10;
    tower_->fixed_repair_step.Add(0);
    tower_->fixed_repair_step.Add(50);
    tower_->fixed_repair_step.Add(100);
    ASSERT_EQ(world_->PlaceItem(tower_), 0);
    world_->SetFixedItems(nullptr, tower_);
  }
  // The world is released before the stores are reset and the program folder is cleared.
  void TearDown() override {
    world_.reset();
    ResetAllStores();
    SetProgramFolder(CWideString());
  }
  // Snapshots are numbered files under the program folder's Data directory. File 0 holds the game
  // in progress.
  std::string DataFile(int n) const { return home_.path() + "/prog/Data/Zephyrholm." + std::to_string(n); }

  std::vector<uint8_t> Read(int n) const {
    std::vector<uint8_t> bytes;
    // Reads at most 64 MiB. If the file is missing, the result is an empty vector.
    plat::ReadWholeFile(DataFile(n), bytes, 64 << 20);
    return bytes;
  }

  island_test::TempHome home_;
  std::unique_ptr<CIslandWorld> world_;
  world_test::TestItem* tower_ = nullptr;
};

TEST_F(WorldSnapshot, TheFileHoldsTheHeaderAndA480WidePicture) {
  tower_->m_dEnergy = 60;
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  std::vector<uint8_t> file = Read(0);
  ASSERT_GT(file.size(), static_cast<size_t>(kSnapshotHeaderSize));
  uint8_t header[kSnapshotHeaderSize];
  std::memcpy(header, file.data(), sizeof header);
  ASSERT_TRUE(UnmaskSnapshotHeader(header));
  EXPECT_EQ(Field(header, 12, 6), std::string("Maple\0", 6));
  EXPECT_EQ(Field(header, 28, 3), std::string("ID\0", 3));
  EXPECT_EQ(plat::Le32(header + 92), 2u);  // the tower's level
  EXPECT_EQ(plat::Le32(header + 136), 0xDEF0u);
  // The length field at 192 equals exactly the number of JPEG bytes that follow the header.
  EXPECT_EQ(plat::Le32(header + 192), file.size() - kSnapshotHeaderSize);
  Decoded d;
  ASSERT_TRUE(DecodeJpeg(file.data() + kSnapshotHeaderSize, file.size() - kSnapshotHeaderSize, d));
  EXPECT_EQ(d.width, 480);
  EXPECT_EQ(d.height, 640);
}

TEST_F(WorldSnapshot, ACompletedIslandMovesToItsGameNumberAndANewGameWritesFileZeroAgain) {
  {
    // The key is opened for writing in its own block, so it is closed before WriteSnapshot reads
    // game_num.
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    key.SetDWord(u"game_num", 7);
  }
  tower_->m_dEnergy = 100;
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  // When the island is complete, the picture goes to the file named after game_num instead of file
  // 0, and game_num is copied to game_num2.
  EXPECT_FALSE(plat::FileExists(DataFile(0)));
  ASSERT_TRUE(plat::FileExists(DataFile(7)));
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, false);
  EXPECT_EQ(key.GetDWord(u"game_num2", 0), 7u);

  // A second complete island of the same number leaves both files alone.
  const std::vector<uint8_t> first = Read(7);
  // Once game_num2 already matches game_num, a complete island is written to file 0 again, and
  // file 7 stays byte for byte the same.
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  EXPECT_TRUE(plat::FileExists(DataFile(0)));
  EXPECT_EQ(Read(7), first);

  // An incomplete island also writes file 0.
  tower_->m_dEnergy = 10;
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  EXPECT_TRUE(plat::FileExists(DataFile(0)));
}

// With no game_num stored, the completed game is numbered 1, and both registry values are set to
// 1.
TEST_F(WorldSnapshot, WithoutGameNumTheFirstGameIsOne) {
  tower_->m_dEnergy = 100;
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  EXPECT_TRUE(plat::FileExists(DataFile(1)));
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, false);
  EXPECT_EQ(key.GetDWord(u"game_num", 0), 1u);
  EXPECT_EQ(key.GetDWord(u"game_num2", 0), 1u);
}

TEST_F(WorldSnapshot, TheBossEndsACompletedIslandWithItsPictureAndTheGameOverCommand) {
  CInoFile texts;
  texts.NewDocument(0);
  CMailbox inbox, outbox;
  inbox.Load(&UserStore(), "messages");
  outbox.Load(&texts, "boss_outbox");
  auto* boss = new CBossAi(&texts);
  boss->SetMailboxes(&inbox, &outbox);
  world_->SetBoss(boss);
  // A 480×640 root window receives the boss's pending command. While the island is incomplete,
  // Update posts nothing and writes no file.
  CBaseWnd root;
  root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  boss->Update();
  EXPECT_EQ(root.m_nPendingCommand, kWndNoCommand);
  EXPECT_FALSE(plat::FileExists(DataFile(1)));
  tower_->m_dEnergy = 100;
  boss->Update();
  EXPECT_EQ(root.m_nPendingCommand, kCmdGameOver);
  EXPECT_TRUE(plat::FileExists(DataFile(1)));
  // The world is destroyed while the mailboxes, texts and window declared in this test are still
  // alive.
  world_.reset();
}

// Removing sys_time_sec makes the next write fail, and that failure also removes the file 0
// written before.
TEST_F(WorldSnapshot, AGameNeverSavedDeletesTheFileAndFails) {
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  ASSERT_TRUE(plat::FileExists(DataFile(0)));
  UserStore().FindSection("game_physics")->DeleteKey("sys_time_sec");
  EXPECT_EQ(world_->WriteSnapshot(), ZE_FAIL);
  EXPECT_FALSE(plat::FileExists(DataFile(0)));
}

TEST_F(WorldSnapshot, WithoutSectionMainTheIslandIsCalledIsland) {
  // With the main section gone, the header's name field falls back to "Island".
  UserStore().DeleteSection(UserStore().FindSectionIndex("main"));
  ASSERT_EQ(world_->WriteSnapshot(), 0);
  std::vector<uint8_t> file = Read(0);
  uint8_t header[kSnapshotHeaderSize];
  std::memcpy(header, file.data(), sizeof header);
  ASSERT_TRUE(UnmaskSnapshotHeader(header));
  EXPECT_EQ(Field(header, 12, 7), std::string("Island\0", 7));
}

}  // namespace
