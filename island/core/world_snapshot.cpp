// CIslandWorld::WriteSnapshot: the island's picture and state record in
// "Data/Zephyrholm.<n>" of the program folder (format in snapshot.h).
#include <ctime>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/snapshot.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

namespace {

// Reads a wide string from the section and converts it to ANSI; a null section or a missing key
// gives the fallback instead.
std::string AnsiValue(const CInoSection* section, const char* key, const char* fallback) {
  CWideString text;
  if (section == nullptr || !section->GetString(key, text)) return fallback;
  return plat::WideToAnsi(std::u16string_view(text.c_str()));
}

// A resource missing from the table counts as 0.
uint32_t Stock(const CResourceTable& table, const char* name) {
  const CResource* r = table.FindByName(name);
  return r != nullptr ? r->count : 0;
}

}  // namespace

ZRESULT CIslandWorld::WriteSnapshot() {
  // Before the program has its folder there is nowhere to write.
  if (GetProgramFolder().IsEmpty()) return ZE_FAIL;
  const std::string folder = GetProgramFolder().ToUtf8() + "Data";
  plat::CreateDirectories(folder);
  const std::string current = folder + "/Zephyrholm.0";
  // Without a saved game time in the user store's game_physics section, an earlier file 0 is
  // deleted rather than left behind, and nothing is written.
  if (CGameClock::HasNoSavedTime(UserStore().FindSection("game_physics"))) {
    plat::DeleteFile(current);
    return ZE_FAIL;
  }

  // A window of zero or negative size still yields a 480 by 640 picture.
  const int width = m_rcWindow.Width() > 0 ? m_rcWindow.Width() : 480;
  const int height = m_rcWindow.Height() > 0 ? m_rcWindow.Height() : 640;
  CImageSurface picture;
  if (!picture.Create(width, height)) return ZE_FAIL;
  DrawWorld(picture);

  ZSnapshotInfo info;
  const CInoSection* main = UserStore().FindSection("main");
  // Without a main section the name is "Island"; with one but no island_name key it is "Player".
  // The id falls back to "ID" either way, since AnsiValue accepts a null section.
  info.name = main != nullptr ? AnsiValue(main, "island_name", "Player") : "Island";
  info.id = AnsiValue(main, "island_id", "ID");
  info.startTime = AnsiValue(main, "start_time", "");
  // A finished tower is marked by -1 in place of a level.
  info.towerLevel = IsTowerComplete() ? -1 : GetTowerLevel();
  info.days = g_GameClock.GetDaysSinceStart();
  info.pollution = ComputePollution();
  info.happiness = ComputeHappiness();
  info.economy = ComputeEconomy();
  info.people = static_cast<uint32_t>(GetHumanCount());
  info.buildings = static_cast<uint32_t>(GetBuildingCount());
  info.gold = Stock(m_Resources, "gold");
  info.wood = Stock(m_Resources, "wood");
  info.water = Stock(m_Resources, "water");
  info.brick = Stock(m_Resources, "brick");
  {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, false);
    // The key is opened read-only here; the result is 0xDEF0 whether the key is closed or the
    // value absent.
    info.gameNum = key.IsOpen() ? key.GetDWord(u"game_num", 0xDEF0) : 0xDEF0;
  }
  info.writtenAt = FormatSnapshotTime(static_cast<int64_t>(std::time(nullptr)));
  // A failed write returns before the tower branch, so no number is given out for it.
  if (WriteSnapshotFile(current, info, picture) != 0) return ZE_FAIL;

  if (IsTowerComplete()) {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    uint32_t number = key.GetDWord(u"game_num", 0xDEF0);
    // The first finished game with no stored game_num starts numbering at 1 and stores it.
    if (number == 0xDEF0) {
      number = 1;
      key.SetDWord(u"game_num", number);
    }
    // An existing file of that number stays; file 0 then stays too.
    plat::MoveWithoutReplacing(current, folder + "/Zephyrholm." + std::to_string(number));
    // game_num2 is set to the number whatever the move did, since its result is not checked.
    key.SetDWord(u"game_num2", number);
  }
  return 0;
}
