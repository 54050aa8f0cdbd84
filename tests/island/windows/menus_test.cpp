// The main menu and its pages, and the earn window: the strips built from the
// data (skipped keys, missing sections, the catalogue's order), what a tap on
// each button asks for, the windows the menus open and close, and the
// failures that must not leave a button pressed or a window behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/ui/message_box.h"
#include "island/core/island_app.h"
#include "island/windows/about_wnd.h"
#include "island/windows/earn_wnd.h"
#include "island/windows/key_cursor.h"
#include "island/windows/menu_main.h"
#include "tests/island/windows/menus_fixture.h"

namespace {

using menutest::kItem;
using menutest::MenuEnv;
using wndtest::Note;

// Turns a window or section pointer into the integer form that message parameters and GetEntry
// values use, so both sides of a comparison have the same type.
intptr_t P(const void* wnd) { return reinterpret_cast<intptr_t>(wnd); }

// Collects the m_nId of each item in the scroll view, in the view's own item order, so a test can
// check both which buttons exist and where they sit.
std::vector<int32_t> ItemIds(CScrollView& view) {
  std::vector<int32_t> ids;
  for (int i = 0; i < view.GetItemCount(); ++i) ids.push_back(view.GetItemAt(i)->m_nId);
  return ids;
}

// --- the island page ------------------------------------------------------------------

const char* kBuildings = R"(
[main_build]
count=3
1=house
2=ghost
3=mill
[house]
menu_btn=9010
menu_btn_pr=9011
[mill]
menu_btn=9010
menu_btn_pr=9011
)";
// One terrain type with a section. The strip built from it is expected to hold the tree and then
// the repair-all item.
const char* kTerrain = R"(
[main_terrain]
count=1
1=tree
[tree]
menu_btn=9010
menu_btn_pr=9011
)";

// kBuildings lists house, ghost and mill, but only house and mill have sections, so ghost must
// drop out without leaving a hole in the numbering. The repair-all item is appended after the
// types.
TEST(MenuIsland, KeysWithoutSectionsAreSkippedAndTheIdsStayContiguous) {
  MenuEnv env("", kBuildings, kTerrain);
  CMenuIsland page;
  ASSERT_EQ(page.Create(30001, plat::Rect{}, &env.root, 8), Z_OK);
  ASSERT_EQ(page.GetButtonCount(0), 3);
  // Building ids count from 300: house 300 and mill 301. Repair-all takes 302 because ghost used
  // no id.
  EXPECT_EQ(ItemIds(page.View()), (std::vector<int32_t>{300, 301, 302}));
  EXPECT_EQ(page.GetEntry(0, 0), P(BuildingsStore().FindSection("house")));
  EXPECT_EQ(page.GetEntry(0, 1), P(BuildingsStore().FindSection("mill")));
  // The appended item carries the constant kMenuRepairAllEntry rather than a section pointer.
  EXPECT_EQ(page.GetEntry(0, 2), kMenuRepairAllEntry);
  ASSERT_EQ(page.GetButtonCount(1), 2);
  // Terrain ids count from 500, so the tree is 500 and its repair-all is 501.
  EXPECT_EQ(page.GetButton(1, 0)->m_nId, 500);
  EXPECT_EQ(page.GetEntry(1, 1), kMenuRepairAllEntry);
}

// With no buildings or terrain text, MenuEnv makes neither store, so main_build and main_terrain
// are missing. Then not even the repair-all items are added.
TEST(MenuIsland, WithoutTheTypeListsTheStripsStayEmpty) {
  MenuEnv env;
  CMenuIsland page;
  ASSERT_EQ(page.Create(30001, plat::Rect{}, &env.root, 8), Z_OK);
  EXPECT_EQ(page.GetButtonCount(0), 0);
  EXPECT_EQ(page.GetButtonCount(1), 0);
  EXPECT_EQ(page.View().GetItemCount(), 0);
}

TEST(MenuIsland, TypeButtonsAskTheParentForTheirWindow) {
  MenuEnv env("", kBuildings, kTerrain);
  CMenuIsland page;
  ASSERT_EQ(page.Create(30001, plat::Rect{}, &env.root, 8), Z_OK);
  env.Draw();
  env.root.notes.clear();
  // Strip items are 30 wide from x 84. 84 + 30 + 5 = 119 falls in the second item (the mill), and
  // 84 + 60 + 5 = 149 falls in the third (repair all). y 42 + 5 = 47 is inside the strip.
  env.Tap(menutest::kIslandStripX + kItem + 5, menutest::kStripY + 5);      // the mill
  env.Tap(menutest::kIslandStripX + 2 * kItem + 5, menutest::kStripY + 5);  // repair all
  // Each request goes to the parent with the tapped button's pointer as the first parameter and
  // the button's entry as the second.
  EXPECT_EQ(env.Received(WM_OPEN_BUILDING_WND),
            (std::vector<Note>{{WM_OPEN_BUILDING_WND, P(page.GetButton(0, 1)), P(BuildingsStore().FindSection("mill"))},
                               {WM_OPEN_BUILDING_WND, P(page.GetButton(0, 2)), kMenuRepairAllEntry}}));

  // The terrain strip sends its own message.
  env.Tap(20, 90);
  // (20, 90) lies inside menu_island_terrain_btn, whose rect is 4 80 56 34, so it covers x 4–60
  // and y 80–114. The tap switches the page to sub-tab 1.
  ASSERT_EQ(page.GetActiveTab(), 1);
  // After the switch, the view holds the terrain strip's ids instead of the buildings'.
  EXPECT_EQ(ItemIds(page.View()), (std::vector<int32_t>{500, 501}));
  env.Draw();
  // x 84 + 5 hits the first terrain item, the tree.
  env.Tap(menutest::kIslandStripX + 5, menutest::kStripY + 5);
  EXPECT_EQ(env.Received(WM_OPEN_TERRAIN_WND),
            (std::vector<Note>{{WM_OPEN_TERRAIN_WND, P(page.GetButton(1, 0)), P(TerrainStore().FindSection("tree"))}}));
}

TEST(MenuIsland, TheActiveSubTabIsDisabledAndTheOtherSwitchesWithTheSound) {
  MenuEnv env("", kBuildings, kTerrain);
  // Records the speaker's calls so the test can count playSound for btn_press_sound.
  wndtest::SpeakerEnv sound(64, 64);
  CMenuIsland page;
  ASSERT_EQ(page.Create(30001, plat::Rect{}, &env.root, 8), Z_OK);
  // The active sub-tab starts disabled, so tapping it again does nothing.
  EXPECT_EQ(page.BuildingsTab().GetState(), kButtonDisabled);
  EXPECT_EQ(page.TerrainTab().GetState(), kButtonReleased);
  sound.speaker.clearCalls();
  // (20, 50) is inside menu_island_buildings_btn, whose rect is 4 42 56 34. That button is
  // disabled, so there is no switch and no sound.
  env.Tap(20, 50);  // the active one
  EXPECT_EQ(page.GetActiveTab(), 0);
  EXPECT_EQ(sound.speaker.count("playSound"), 0u);
  env.Tap(20, 90);
  EXPECT_EQ(page.GetActiveTab(), 1);
  EXPECT_EQ(page.BuildingsTab().GetState(), kButtonReleased);
  EXPECT_EQ(page.TerrainTab().GetState(), kButtonDisabled);
  // Exactly one sound plays, and it comes from the one real switch.
  EXPECT_EQ(sound.speaker.count("playSound"), 1u);
}

// Each sub-tab's active rect and colour come from the page section. buildings_active_color is 255
// 0 0; the terrain colour is varied. Only when the two colours differ is an outline drawn around
// the active (buildings) rect.
TEST(MenuIsland, TheHighlightIsOutlinedOnlyWhenTheColoursDiffer) {
  struct Case {
    const char* terrainColour;
    bool outlined;
  } cases[] = {{"0 255 0", true}, {"255 0 0", false}};
  for (const Case& c : cases) {
    std::string gui = menutest::MenuGui();
    const std::string from = "terrain_active_color=0 255 0";
    // Swaps the terrain colour in the default gui text. The first case keeps 0 255 0, and the
    // second sets it equal to the buildings colour.
    gui.replace(gui.find(from), from.size(), std::string("terrain_active_color=") + c.terrainColour);
    MenuEnv env("", "", "", gui);
    CBaseWnd bar;
    // The page's rect is 0 0 368 128 relative to its parent. A parent at y 512 therefore places
    // the page at screen y 512, as menu_main does.
    bar.Create(2, plat::Rect{0, 512, 368, 640}, &env.root, 0);
    CMenuIsland page;
    ASSERT_EQ(page.Create(30001, plat::Rect{}, &bar, 8), Z_OK);
    env.Draw();
    // The outline's top edge, left of the sub-tab button.
    const uint16_t pixel = env.frame.GetPixel(3, 512 + 41);
    // (3, 512 + 41) is the top-left corner of buildings_active_rect (3 41 58 36). 0x0000FF in
    // COLORREF byte order is the red 255 0 0, converted to 565 to compare with the frame pixel.
    EXPECT_EQ(pixel == plat::ColorRefTo565(0x0000FF), c.outlined) << c.terrainColour;
  }
}

// --- the menu page ----------------------------------------------------------------------

TEST(MenuMenu, AMissingSectionDropsOnlyItsButton) {
  // The help button's section is renamed, so its lookup fails while the other five are still
  // found.
  std::string gui = menutest::MenuGui();
  const std::string help = "[menu_menu_help_btn]";
  gui.replace(gui.find(help), help.size(), "[menu_menu_help_button]");
  MenuEnv env("", "", "", gui);
  CMenuMenu page;
  ASSERT_EQ(page.Create(30003, plat::Rect{}, &env.root, 8), Z_OK);
  // The ids are not given by position. The five remaining items keep ids 11, 14, 13, 12 and 10 in
  // strip order.
  EXPECT_EQ(ItemIds(page.View()), (std::vector<int32_t>{11, 14, 13, 12, 10}));
}

// Exit is the sixth item (x 28 + 150 + 5 = 183) and intro the second (x 28 + 30 + 5 = 63). Both
// set the pending command on the root at once: no box opens and no sound plays.
TEST(MenuMenu, ExitAndIntroLeaveTheirCommandsAtOnce) {
  struct Case {
    int item;
    int32_t command;
  } cases[] = {{5, kCmdExit}, {1, kCmdIntro}};
  for (const Case& c : cases) {
    MenuEnv env;
    wndtest::SpeakerEnv sound(64, 64);
    CMenuMenu page;
    ASSERT_EQ(page.Create(30003, plat::Rect{}, &env.root, 8), Z_OK);
    env.Draw();
    sound.speaker.clearCalls();
    env.Tap(menutest::kStripX + c.item * kItem + 5, menutest::kStripY + 5);
    EXPECT_EQ(env.root.m_nPendingCommand, c.command);
    EXPECT_EQ(sound.speaker.count("playSound"), 0u) << c.command;
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
}

// New game is the first item (x 33). The tap only remembers and disables the button and opens a
// modal message box. Only its OK sets kCmdNewGame; cancel leaves kWndNoCommand.
TEST(MenuMenu, NewGameAsksFirstAndOnlyOkLeavesTheCommand) {
  struct Case {
    bool ok;
    int32_t command;
  } cases[] = {{false, kWndNoCommand}, {true, kCmdNewGame}};
  for (const Case& c : cases) {
    MenuEnv env;
    CMenuMenu page;
    ASSERT_EQ(page.Create(30003, plat::Rect{}, &env.root, 8), Z_OK);
    env.Draw();
    env.Tap(menutest::kStripX + 5, menutest::kStripY + 5);
    CImageButton* newGame = page.GetRemembered();
    ASSERT_NE(newGame, nullptr);
    EXPECT_EQ(newGame->m_nId, CMenuMenu::kNewGameId);
    EXPECT_EQ(newGame->GetState(), kButtonDisabled);
    auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_nId, CMenuMenu::kNewGameBoxId);
    EXPECT_EQ(env.root.m_nPendingCommand, kWndNoCommand);
    env.Draw();
    // The box's buttons have rects relative to the box, so the box's own left and top are added
    // before tapping.
    const plat::Rect& button = (c.ok ? box->OkButton() : box->CancelButton()).m_rcWindow;
    env.Tap(box->m_rcWindow.left + button.left + 5, box->m_rcWindow.top + button.top + 5);
    env.Draw();
    EXPECT_EQ(env.root.m_nPendingCommand, c.command);
    // Whichever answer is given, the button is released, the page forgets it, and no modal window
    // is left.
    EXPECT_EQ(newGame->GetState(), kButtonReleased);
    EXPECT_EQ(page.GetRemembered(), nullptr);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
}

// About is the fourth item: x 28 + 3 × 30 + 5 = 123. The page owns the about window and keeps its
// button disabled while the window is open.
TEST(MenuMenu, AWindowKeepsItsButtonDisabledUntilItCloses) {
  MenuEnv env;
  CMenuMenu page;
  ASSERT_EQ(page.Create(30003, plat::Rect{}, &env.root, 8), Z_OK);
  env.Draw();
  env.Tap(menutest::kStripX + 3 * kItem + 5, menutest::kStripY + 5);  // about is the fourth
  auto* about = dynamic_cast<CAboutWnd*>(page.GetOpenWindow());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->m_nId, CMenuMenu::kAboutWndId);
  EXPECT_EQ(about->m_pOwner, &page);
  CImageButton* button = page.GetRemembered();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetState(), kButtonDisabled);
  env.Settle();
  // about_wnd sits at 40 100 and its OK rect is 300 350 40 20, so (345, 455) lands inside OK.
  // Closing clears the page's open window and releases the button.
  env.Tap(40 + 305, 100 + 355);  // its OK
  EXPECT_EQ(page.GetOpenWindow(), nullptr);
  EXPECT_EQ(button->GetState(), kButtonReleased);
}

// --- the games page ---------------------------------------------------------------------

const std::string kCatalogue = menutest::Game("tessel", {{"wood", 100}}) +
                               menutest::Game("caromix", {{"brick", 1}}) + menutest::Game("orbello", {{"water", 100}});

// Gold has can_earn_res=0 and is left out. The exchange button, 65537, leads the strip, followed
// by wood, brick and water in the goods' table order.
TEST(MenuGames, EarnedGoodsFollowTheExchangeAndEachOpensItsOwnEarnWindow) {
  MenuEnv env(kCatalogue);
  CMenuGames page;
  page.SetResourceTable(&env.table);
  ASSERT_EQ(page.Create(30002, plat::Rect{}, &env.root, 8), Z_OK);
  EXPECT_EQ(ItemIds(page.View()), (std::vector<int32_t>{65537, 65635, 65636, 65637}));
  const char* goods[] = {"wood", "brick", "water"};
  for (int k = 0; k < 3; ++k) {
    // Entry k is the table's k-th earnable good.
    ASSERT_EQ(page.GetEntries()[k].resource, env.Good(goods[k]));
    env.Draw();
    // Item k + 1 is tapped because the exchange button occupies item 0.
    env.Tap(menutest::kStripX + (k + 1) * kItem + 5, menutest::kStripY + 5);
    CEarnWnd* earn = page.GetEarnWnd();
    ASSERT_NE(earn, nullptr) << goods[k];
    EXPECT_EQ(earn->GetResource(), env.Good(goods[k]));
    EXPECT_EQ(earn->m_nId, CMenuGames::kEarnWndId);
    // While its earn window is open, the good's button stays disabled.
    EXPECT_EQ(page.GetEntries()[k].button->GetState(), kButtonDisabled);
    // Its exit asks the page, which deletes it and releases the button.
    env.Settle();
    // earn_wnd is at 10 52 and its exit rect is 414 10 30 30, so the exit covers screen x 424–454
    // and y 62–92. (430, 67) hits it.
    env.Tap(10 + 420, 52 + 15);
    EXPECT_EQ(page.GetEarnWnd(), nullptr);
    EXPECT_EQ(page.GetEntries()[k].button->GetState(), kButtonReleased);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
}

// With the exchange section renamed, GetExchangeButton is null and the strip starts directly with
// the three goods.
TEST(MenuGames, WithoutTheExchangeSectionOnlyTheGoodsAreListed) {
  std::string gui = menutest::MenuGui();
  const std::string exchange = "[menu_games_exch_wnd_btn]";
  gui.replace(gui.find(exchange), exchange.size(), "[menu_games_exchange]");
  MenuEnv env(kCatalogue, "", "", gui);
  CMenuGames page;
  page.SetResourceTable(&env.table);
  ASSERT_EQ(page.Create(30002, plat::Rect{}, &env.root, 8), Z_OK);
  EXPECT_EQ(page.GetExchangeButton(), nullptr);
  EXPECT_EQ(ItemIds(page.View()), (std::vector<int32_t>{65635, 65636, 65637}));
}

// Renaming earn_wnd makes the earn window's Create fail. The page must then hold no window,
// remember no button, leave the good's button released, and add nothing under the root.
TEST(MenuGames, AnEarnWindowThatCannotBeMadeLeavesNothingBehind) {
  std::string gui = menutest::MenuGui();
  const std::string earn = "[earn_wnd]";
  gui.replace(gui.find(earn), earn.size(), "[earn_window]");
  MenuEnv env(kCatalogue, "", "", gui);
  CMenuGames page;
  page.SetResourceTable(&env.table);
  ASSERT_EQ(page.Create(30002, plat::Rect{}, &env.root, 8), Z_OK);
  // SelectResource still returns 1 for a real good whose window could not be made; only a null
  // good gives 0.
  EXPECT_EQ(page.SelectResource(env.Good("wood")), 1);
  EXPECT_EQ(page.GetEarnWnd(), nullptr);
  EXPECT_EQ(page.GetRemembered(), nullptr);
  EXPECT_EQ(page.GetEntries()[0].button->GetState(), kButtonReleased);
  // The root's single child is the page itself.
  EXPECT_EQ(env.root.m_children.GetSize(), 1);  // only the page
  EXPECT_EQ(page.SelectResource(nullptr), 0);
}

// --- the earn window --------------------------------------------------------------------

struct EarnCase {
  // Catalogue text, appended after Goods() in the addon store.
  std::string catalogue;
  // The good's name, looked up in the goods' table.
  const char* good;
  std::vector<int32_t> earns;  // the entries' amounts in list order
  // The game_exe of each entry in list order, which identifies the game behind it.
  std::vector<std::string> exes;
};

// Entries are the catalogue sections named zeph_game whose type matches and whose res_name equals
// the good. They are ordered by res_earn, highest first, and ties keep the store's order. The
// first case gives b (120) before a and c (50 each).
TEST(EarnWindow, TheCatalogueListsTheGamesPayingTheGoodBestFirst) {
  const EarnCase cases[] = {
      // Equal amounts keep the store's order.
      {menutest::Game("a", {{"wood", 50}}) + menutest::Game("b", {{"wood", 120}}) +
           menutest::Game("c", {{"wood", 50}}),
       "wood", {120, 50, 50}, {"b", "a", "c"}},
      // The type in any case; the section's name exactly; the good's name byte for byte.
      {menutest::Game("a", {{"wood", 5}}, "zephgame") + menutest::Game("b", {{"wood", 5}}, "ZEPHGAME", "Zeph_Game") +
           menutest::Game("c", {{"wood", 5}}, "OTHER") + menutest::Game("d", {{"Wood", 5}}),
       "wood", {5}, {"a"}},
      // The good as the game's second one.
      {menutest::Game("a", {{"brick", 7}, {"wood", 30}}), "wood", {30}, {"a"}},
      {menutest::Game("a", {{"brick", 7}}), "wood", {}, {}},
  };
  for (const EarnCase& c : cases) {
    MenuEnv env(c.catalogue);
    CEarnWnd earn;
    // Id 65636 and an empty rect. The window takes its rect from earn_wnd and needs both the good
    // and the table.
    ASSERT_EQ(earn.Create(65636, plat::Rect{}, &env.root, 0, env.Good(c.good), &env.table), Z_OK);
    std::vector<int32_t> earns;
    std::vector<std::string> exes;
    for (const CEarnWnd::Entry& e : earn.GetEntries()) {
      earns.push_back(e.earn);
      // Each entry keeps its catalogue section, so its executable can be read back from it.
      exes.push_back(e.section->FindValue("game_exe"));
    }
    EXPECT_EQ(earns, c.earns);
    EXPECT_EQ(exes, c.exes);
  }
}

// Three wood games sorted 120, 50, 50. Each entry uses three ids: the list item 65635 + 3k, then
// two more, with play last (65637, 65640, 65643).
TEST(EarnWindow, EntriesTakeTheirIdsWithSeparatorsBetween) {
  MenuEnv env(menutest::Game("a", {{"wood", 50}}) + menutest::Game("b", {{"wood", 120}}) +
              menutest::Game("c", {{"wood", 50}}));
  CEarnWnd earn;
  ASSERT_EQ(earn.Create(65636, plat::Rect{}, &env.root, 0, env.Good("wood"), &env.table), Z_OK);
  std::vector<int32_t> play;
  for (const CEarnWnd::Entry& e : earn.GetEntries()) play.push_back(e.play->m_nId);
  EXPECT_EQ(play, (std::vector<int32_t>{65637, 65640, 65643}));
  // List items alternate with separators. The entries are 65635, 65638 and 65641, and the
  // separators between them are numbered 65736 and 65737.
  EXPECT_EQ(ItemIds(earn.View()), (std::vector<int32_t>{65635, 65736, 65638, 65737, 65641}));
  // A successful Create makes the earn window the modal window.
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &earn);
}

// A null good and a null table each make Create return ZE_NOSECTION.
TEST(EarnWindow, CreateRefusesWithoutTheGoodOrTheTable) {
  MenuEnv env(kCatalogue);
  CEarnWnd a, b;
  EXPECT_EQ(a.Create(65636, plat::Rect{}, &env.root, 0, nullptr, &env.table), ZE_NOSECTION);
  EXPECT_EQ(b.Create(65636, plat::Rect{}, &env.root, 0, env.Good("wood"), nullptr), ZE_NOSECTION);
}

// The play zone of the first entry, and its more-info zone, on the screen.
constexpr int kPlayX = 10 + 14 + 300, kInfoX = 10 + 14 + 100, kEntryY = 52 + 100 + 40;

// The first entry sits at screen x 10 + 14 = 24 and y 52 + 100 = 152. Its play zone spans entry x
// 260–400 (24 + 300 is inside) and its more-info zone spans 0–260 (24 + 100). y 152 + 40 is within
// the 96-high entry.
TEST(EarnWindow, PlayAsksOnceForTheGameAndMoreInfoDoesNothing) {
  MenuEnv env(kCatalogue);
  CEarnWnd earn;
  ASSERT_EQ(earn.Create(65636, plat::Rect{}, &env.root, 0, env.Good("wood"), &env.table), Z_OK);
  env.Settle();
  // Pressing and releasing separately shows that the more-info zone takes the pressed look but
  // asks for nothing on release.
  env.Down(kInfoX, kEntryY);
  EXPECT_EQ(earn.GetEntries()[0].moreInfo->GetState(), kButtonPressed);
  env.Up(kInfoX, kEntryY);
  EXPECT_EQ(env.root.m_nPendingCommand, kWndNoCommand);
  EXPECT_EQ(env.root.m_pRequestText, nullptr);

  // In kCatalogue only tessel pays wood, so play sets kCmdRunMiniGame and a valid request whose
  // text is that entry's game_exe.
  env.Tap(kPlayX, kEntryY);
  EXPECT_EQ(env.root.m_nPendingCommand, kCmdRunMiniGame);
  EXPECT_EQ(env.root.m_bRequestValid, 1);
  ASSERT_NE(env.root.m_pRequestText, nullptr);
  EXPECT_EQ(env.root.m_pRequestText->ToUtf8(), "tessel");
  // A second tap right after it asks nothing more.
  env.root.m_nPendingCommand = kWndNoCommand;
  env.root.m_bRequestValid = 0;
  // Even after two more frames, a second play tap makes no request.
  env.Draw(2);
  env.Tap(kPlayX, kEntryY);
  EXPECT_EQ(env.root.m_nPendingCommand, kWndNoCommand);
  EXPECT_EQ(env.root.m_bRequestValid, 0);
  // The root keeps the request text pointer, and the test frees it.
  delete env.root.m_pRequestText;
  env.root.m_pRequestText = nullptr;
}

// WM_PLUGIN_RETURNED goes to the modal earn window. It answers and sends its owner a click
// carrying kExitId, the same request its exit button makes.
TEST(EarnWindow, TheGamesReturnAsksTheOwnerToClose) {
  MenuEnv env(kCatalogue);
  CEarnWnd earn;
  ASSERT_EQ(earn.Create(65636, plat::Rect{}, &env.root, 0, env.Good("wood"), &env.table), Z_OK);
  // The root is made the owner so the click shows up among the root's notes.
  earn.m_pOwner = &env.root;
  EXPECT_EQ(CBaseWnd::SendTo(CBaseWnd::GetModalWnd(), WM_PLUGIN_RETURNED, 0, 0), kWndAnswer);
  EXPECT_EQ(env.Received(kWndMsgClick), (std::vector<Note>{{kWndMsgClick, 0, CEarnWnd::kExitId}}));
}

// --- the main menu ------------------------------------------------------------------------

// A main menu whose build-side windows are plain windows, recorded.
class TestMenuMain : public CMenuMain {
 public:
  // The entry of each CreateChild call, in call order.
  std::vector<intptr_t> asked;

 protected:
  // Stands in for the menu's own child creation with a plain window under the root, using kChildId
  // and rect 0 100 480 400. It records the entry it was asked for.
  CBaseWnd* CreateChild(intptr_t entry) override {
    asked.push_back(entry);
    auto* wnd = new CBaseWnd;
    wnd->Create(kChildId, plat::Rect{0, 100, 480, 400}, CBaseWnd::GetRootWnd(), 0);
    return wnd;
  }
};

// Tab buttons sit at x 4, 126 and 248, each 116 wide, at y 2–36 of the page. So x 10, 130 and 250
// hit the island, games and menu tabs; each test y is shifted by the menu's 512.
TEST(MenuMain, TabsSwitchThePagesAndTheMenuPageClosesTheChild) {
  MenuEnv env(kCatalogue, kBuildings, kTerrain);
  TestMenuMain menu;
  menu.SetResourceTable(&env.table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), Z_OK);
  EXPECT_TRUE(menu.IslandPage().m_bVisible && !menu.GamesPage().m_bVisible && !menu.MenuPage().m_bVisible);
  env.Draw();
  // House is the island strip's first item. The new child's button is remembered as pressed and
  // disabled.
  env.Tap(menutest::kIslandStripX + 5, 512 + menutest::kStripY + 5);  // the house
  ASSERT_NE(menu.GetChild(), nullptr);
  EXPECT_EQ(menu.GetPressed(), menu.IslandPage().GetButton(0, 0));
  EXPECT_EQ(menu.GetPressed()->GetState(), kButtonDisabled);

  // Switching to the games page keeps the open child.
  env.Tap(130, 512 + 10);  // games tab: the child stays
  EXPECT_TRUE(menu.GamesPage().m_bVisible && !menu.IslandPage().m_bVisible);
  EXPECT_NE(menu.GetChild(), nullptr);
  env.Draw();
  // Switching to the menu page deletes the child and releases its button.
  env.Tap(250, 512 + 10);  // menu tab: the child goes
  EXPECT_TRUE(menu.MenuPage().m_bVisible && !menu.GamesPage().m_bVisible);
  EXPECT_EQ(menu.GetChild(), nullptr);
  EXPECT_EQ(menu.IslandPage().GetButton(0, 0)->GetState(), kButtonReleased);
  env.Draw();
  env.Tap(10, 512 + 10);  // island tab
  EXPECT_TRUE(menu.IslandPage().m_bVisible && !menu.MenuPage().m_bVisible);
}

// Opening a second type closes the first child. The deletion is deferred, so a CWndRef watches it
// and the deferred deletes are flushed before checking.
TEST(MenuMain, AnotherTypeReplacesTheOpenWindowAndItsCloseRequestShowsTheIslandPage) {
  MenuEnv env(kCatalogue, kBuildings, kTerrain);
  TestMenuMain menu;
  menu.SetResourceTable(&env.table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), Z_OK);
  CMenuIsland& island = menu.IslandPage();
  CBaseWnd::SendTo(&menu, WM_OPEN_BUILDING_WND, P(island.GetButton(0, 0)), island.GetEntry(0, 0));
  CWndRef first(menu.GetChild());
  CBaseWnd::SendTo(&menu, WM_OPEN_BUILDING_WND, P(island.GetButton(0, 2)), kMenuRepairAllEntry);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(first.IsAlive());
  ASSERT_NE(menu.GetChild(), nullptr);
  // CreateChild was asked once per opening, first with the house's entry and then with repair-all.
  EXPECT_EQ(menu.asked, (std::vector<intptr_t>{island.GetEntry(0, 0), kMenuRepairAllEntry}));
  EXPECT_EQ(island.GetButton(0, 0)->GetState(), kButtonReleased);
  EXPECT_EQ(island.GetButton(0, 2)->GetState(), kButtonDisabled);
  // The menu owns the new child, so the child's close click comes back to it.
  EXPECT_EQ(menu.GetChild()->m_pOwner, &menu);

  // Entries 0 and 2..10 open nothing but still press the button.
  CBaseWnd::SendTo(&menu, WM_OPEN_TERRAIN_WND, P(island.GetButton(1, 0)), 5);
  // The open child is gone as well, and CreateChild was not called again.
  EXPECT_EQ(menu.GetChild(), nullptr);
  EXPECT_EQ(menu.asked.size(), 2u);

  CBaseWnd::SendTo(&menu, WM_OPEN_BUILDING_WND, P(island.GetButton(0, 1)), island.GetEntry(0, 1));
  // Shows the games page and turns input off to check that a close request undoes both.
  menu.GamesPage().m_bVisible = 1;
  menu.IslandPage().m_bVisible = 0;
  menu.m_bInputEnabled = 0;  // as during placement
  // A click from the child carrying kChildId is its close request. It deletes the child, shows the
  // island page again, turns input back on and releases the mill's button.
  CBaseWnd::SendTo(&menu, kWndMsgClick, P(menu.GetChild()), CMenuMain::kChildId);
  EXPECT_EQ(menu.GetChild(), nullptr);
  EXPECT_TRUE(menu.IslandPage().m_bVisible && !menu.GamesPage().m_bVisible);
  EXPECT_EQ(menu.m_bInputEnabled, 1);
  EXPECT_EQ(island.GetButton(0, 1)->GetState(), kButtonReleased);
}

// WM_EARN_RESOURCE with a good switches to the games page and opens that good's earn window. The
// open child is kept.
TEST(MenuMain, AnEarnRequestOpensTheEarnWindowOverAnOpenChild) {
  MenuEnv env(kCatalogue, kBuildings, kTerrain);
  TestMenuMain menu;
  menu.SetResourceTable(&env.table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), Z_OK);
  // A first parameter of 0 means no button is pressed for this child.
  CBaseWnd::SendTo(&menu, WM_OPEN_BUILDING_WND, 0, kMenuRepairAllEntry);
  ASSERT_NE(menu.GetChild(), nullptr);
  EXPECT_EQ(CBaseWnd::SendTo(&menu, WM_EARN_RESOURCE, P(env.Good("water")), 0), kWndAnswer);
  EXPECT_TRUE(menu.GamesPage().m_bVisible && !menu.IslandPage().m_bVisible);
  ASSERT_NE(menu.GamesPage().GetEarnWnd(), nullptr);
  EXPECT_EQ(menu.GamesPage().GetEarnWnd()->GetResource(), env.Good("water"));
  EXPECT_NE(menu.GetChild(), nullptr);
  // Without a good nothing changes.
  menu.IslandPage().m_bVisible = 1;
  menu.GamesPage().m_bVisible = 0;
  // A null good in the first parameter leaves the pages as they were.
  CBaseWnd::SendTo(&menu, WM_EARN_RESOURCE, 0, 0);
  EXPECT_TRUE(menu.IslandPage().m_bVisible);
}

// kWndMsgReleaseSurfaces leaves every page's tab and back sprites with no frames.
// kWndMsgRestoreSurfaces loads them back.
TEST(MenuMain, ThePagesGiveTheirPicturesBackAndTakeThemAgain) {
  MenuEnv env(kCatalogue, kBuildings, kTerrain);
  TestMenuMain menu;
  menu.SetResourceTable(&env.table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), Z_OK);
  CMenuPage* pages[] = {&menu.IslandPage(), &menu.GamesPage(), &menu.MenuPage()};
  CBaseWnd::Broadcast(&menu, kWndMsgReleaseSurfaces, 0, 0);
  for (CMenuPage* page : pages) {
    EXPECT_EQ(page->TabsSprite().GetFrameCount(), 0) << page->m_nId;
    EXPECT_EQ(page->BackSprite().GetFrameCount(), 0) << page->m_nId;
  }
  CBaseWnd::Broadcast(&menu, kWndMsgRestoreSurfaces, 0, 0);
  for (CMenuPage* page : pages) {
    EXPECT_GT(page->TabsSprite().GetFrameCount(), 0) << page->m_nId;
    EXPECT_GT(page->BackSprite().GetFrameCount(), 0) << page->m_nId;
  }
  // The menu page's strip ignores the pen a little while after coming back.
  EXPECT_EQ(menu.MenuPage().View().m_bInputEnabled, 0);
  EXPECT_EQ(menu.IslandPage().View().m_bInputEnabled, 1);
}

// 11 is the length of "[menu_main]". Without that section, Create returns ZE_NOSECTION.
TEST(MenuMain, CreateNeedsItsSection) {
  std::string gui = menutest::MenuGui();
  gui.replace(gui.find("[menu_main]"), 11, "[menu_mainx]");
  MenuEnv env("", "", "", gui);
  CMenuMain menu;
  EXPECT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), ZE_NOSECTION);
}

// --- keys ---------------------------------------------------------------------------------

std::vector<int32_t> Ids(const std::vector<CImageButton*>& buttons) {
  // Collects the buttons' m_nId values in the order given.
  std::vector<int32_t> ids;
  for (const CImageButton* b : buttons) ids.push_back(b->m_nId);
  return ids;
}

// The cursor walks only the buttons that Reachable returns in order. It wraps at both ends, and
// Start presses the button it is on.
TEST(KeyCursor, TabWalksTheShownButtonsAndReturnPressesTheOneUnderIt) {
  MenuEnv env(kCatalogue, kBuildings, kTerrain);
  TestMenuMain menu;
  menu.SetResourceTable(&env.table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &env.root, 0), Z_OK);
  // The shown page only; the active sub-tab (disabled) and the strip's
  // scroll buttons are left out.
  EXPECT_EQ(Ids(CKeyCursor::Reachable(&env.root, nullptr)),
            (std::vector<int32_t>{10001, 10002, 2002, 300, 301, 302}));
  CKeyCursor cursor;
  EXPECT_EQ(cursor.Current(&env.root, nullptr), nullptr);
  // With no current button, moving back lands on the last reachable button, 302.
  EXPECT_EQ(cursor.KeyDown(&env.root, nullptr, kWndKeyUp, 0), Z_OK);  // from nowhere back: the last
  EXPECT_EQ(cursor.Current(&env.root, nullptr)->m_nId, 302);
  // Tab from the last button wraps to the first, 10001.
  EXPECT_EQ(cursor.KeyDown(&env.root, nullptr, kWndKeyNone, CKeyCursor::kTabKey), Z_OK);  // wraps
  EXPECT_EQ(cursor.Current(&env.root, nullptr)->m_nId, 10001);
  // Key A is not handled and returns ZE_FAIL.
  EXPECT_EQ(cursor.KeyDown(&env.root, nullptr, kWndKeyA, 0), ZE_FAIL);
  // Start presses 10001, which shows the games page, so 10001 is the games tab.
  EXPECT_EQ(cursor.KeyDown(&env.root, nullptr, kWndKeyStart, 0), Z_OK);
  EXPECT_TRUE(menu.GamesPage().m_bVisible && !menu.IslandPage().m_bVisible);
  // The button it stood on is hidden now: the cursor starts again.
  EXPECT_EQ(cursor.Current(&env.root, nullptr), nullptr);
  // From nowhere, four downs reach the fourth reachable button. That is 65635, wood's item in
  // kCatalogue.
  for (int i = 0; i < 4; ++i) cursor.KeyDown(&env.root, nullptr, kWndKeyDown, 0);
  ASSERT_EQ(cursor.Current(&env.root, nullptr)->m_nId, 65635);
  // Start on wood's button opens its earn window.
  cursor.KeyDown(&env.root, nullptr, kWndKeyStart, 0);
  CEarnWnd* earn = menu.GamesPage().GetEarnWnd();
  ASSERT_NE(earn, nullptr);
  env.Settle();
  // Over the modal window: its exit and the entry's two zones.
  EXPECT_EQ(Ids(CKeyCursor::Reachable(earn, nullptr)), (std::vector<int32_t>{101, 65636, 65637}));
  // Three downs reach 65637, the first entry's play zone, and Start there asks for its game.
  for (int i = 0; i < 3; ++i) cursor.KeyDown(earn, nullptr, kWndKeyDown, 0);
  cursor.KeyDown(earn, nullptr, kWndKeyStart, 0);
  EXPECT_EQ(env.root.m_nPendingCommand, kCmdRunMiniGame);
  // The request text left on the root is freed here.
  delete env.root.m_pRequestText;
  env.root.m_pRequestText = nullptr;
}

}  // namespace
