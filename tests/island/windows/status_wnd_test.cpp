// The status window: its counts, the rank picture, the three bars against
// the world's indicators (and the data faults that would divide by zero),
// the info boxes and closing.
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "island/core/island_world.h"
#include "island/windows/status_wnd.h"
#include "tests/island/core/world_fixture.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

constexpr uint32_t kBack = 6001;
constexpr uint32_t kBar = 6002;
constexpr uint32_t kButton = 6003;
constexpr uint32_t kBoxBack = 6004;
constexpr uint32_t kRank0 = 6010;

std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kBack, wndtest::StripEbm(400, 400, {0x001F})),
          wndtest::Item(kBar, wndtest::StripEbm(100, 10, {0x07E0})),
          wndtest::Item(kButton, wndtest::StripEbm(30, 30, {0xF800})),
          wndtest::Item(kBoxBack, wndtest::StripEbm(300, 160, {0x8410})),
          wndtest::Item(kRank0, wndtest::StripEbm(50, 50, {0xFFE0}))};
}

// The window at (40, 60); every bar 100 pixels wide at x 10 inside it.
std::string Gui(const std::string& economyParam, const std::string& happinessParam, bool rank = true) {
  std::string gui = R"(
[status_wnd]
rect=40 60 400 400
back_sprite=6001
header_rect=0 0 400 40
status_date_rect=10 50 380 20
days_in_game_rect=10 75 100 20
people_count_rect=120 75 100 20
buildings_count_rect=230 75 100 20
0_rank_img=6010
pollution_rect=10 200 100 10
pollution_img=6002
pollution_text_rect=120 195 60 20
pollution_msg_info=\n \nSmoke.\nToo much.
economy_rect=10 230 100 10
economy_img=6002
economy_text_rect=120 225 60 20
happiness_rect=10 260 100 10
happiness_img=6002
happiness_text_rect=120 255 60 20
[status_wnd_exit_btn]
rect=360 5 30 30
rel_ID=6003
[status_pol_info_btn]
rect=200 195 30 30
rel_ID=6003
[status_econ_info_btn]
rect=200 225 30 30
rel_ID=6003
[status_happ_info_btn]
rect=200 255 30 30
rel_ID=6003
[message_box_info2]
image=6004
ok_bnt=ok
[ok]
rel_ID=6003
)";
  if (rank) gui.replace(gui.find("0_rank_img"), 0, "rank_ot_rect=10 100 50 50\n");
  if (!economyParam.empty()) gui.replace(gui.find("pollution_rect"), 0, "economy_param=" + economyParam + "\n");
  if (!happinessParam.empty())
    gui.replace(gui.find("pollution_rect"), 0, "happiness_param=" + happinessParam + "\n");
  return gui;
}

// A world whose indicators come from one placed item at full energy: an
// item value of v × 100 gives the indicator v.
class IndicatorWorld {
 public:
  IndicatorWorld(int pollution, int economy, int happiness) {
    auto* item = new world_test::TestItem("i", nullptr);
    item->SetRect(20, 45, 25, 50);
    item->m_bLive = 1;
    item->m_dEnergy = 100.0;
    item->pollution = pollution * 100;
    item->economy = economy * 100;
    item->happiness = happiness * 100;
    EXPECT_EQ(world.PlaceItem(item), 0);
  }
  CIslandWorld world;
};

TEST(StatusBars, WidthIsTheShareOfTheFullScaleSnappedToTheStep) {
  struct Case {
    int32_t width, filled, full, step, expected;
  } cases[] = {
      {100, 33, 100, 10, 30},  {100, 35, 100, 10, 30},  // exactly half a step rounds down
      {100, 36, 100, 10, 40},  {100, 100, 200, 0, 50},  {100, 300, 200, 0, 100},  // at most the full scale
      {97, 97, 97, 10, 97},                                                        // never wider than the bar
      {100, 50, 0, 10, 0},     {100, 50, -5, 10, 0},    // no full scale: an empty bar, not a division by zero
      {100, -20, 100, 10, 0},  {100, 50, 100, -3, 50},  // a negative step is no step
  };
  for (const Case& c : cases)
    EXPECT_EQ(CStatusWnd::BarWidth(c.width, c.filled, c.full, c.step), c.expected)
        << c.width << " " << c.filled << " " << c.full << " " << c.step;
}

TEST(StatusWindow, BarsFollowTheIndicatorsAndLabelsShowThemUnclamped) {
  struct Case {
    int pollution, economy, happiness;
    const char* economyParam;
    const char* happinessParam;
    int32_t widths[3];
    const char16_t* pollutionText;
  } cases[] = {
      // Pollution reads the economy's parameters: 50 of a full scale of 200
      // fills half, 150 all of it.
      {50, 20, 10, "200 0 0 0", "100 0 0 0", {50, 20, 10}, u"50"},
      {150, 0, 100, "200 0 0 0", "100 0 0 0", {100, 0, 100}, u"150"},
      // Far above the range: the number as computed, the bar full.
      {15000, 5, 0, "100 10 0 0", "100 10 0 0", {100, 0, 0}, u"15000"},
      // The data's faults: a full scale of 0 and a missing key leave the
      // bars empty.
      {50, 50, 50, "0 10 0 0", "", {0, 0, 0}, u"50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pollution);
    DialogEnv env(Gui(c.economyParam, c.happinessParam), "", Images());
    IndicatorWorld island(c.pollution, c.economy, c.happiness);
    CStatusWnd status;
    ASSERT_EQ(status.Create(CStatusWnd::kWndId, plat::Rect{}, &env.root, 0), Z_OK);
    for (int bar = 0; bar < CStatusWnd::kBarCount; ++bar) EXPECT_EQ(status.GetBarWidth(bar), c.widths[bar]) << bar;
    EXPECT_TRUE(status.ValueLabel(CStatusWnd::kPollution).m_text == c.pollutionText);
    EXPECT_EQ(status.GetBarValue(CStatusWnd::kPollution), island.world.ComputePollution());
    env.Draw();
    // The filled part of the pollution bar is drawn, the rest is the background.
    const int barY = 60 + 200 + 5;
    if (c.widths[0] > 0) {
      EXPECT_EQ(env.frame.GetPixel(40 + 10 + c.widths[0] - 1, barY), 0x07E0);
    }
    if (c.widths[0] < 100) {
      EXPECT_EQ(env.frame.GetPixel(40 + 10 + c.widths[0], barY), 0x001F);
    }
  }
}

TEST(StatusWindow, CountsDateAndRankFromTheWorld) {
  const uint32_t savedTime = g_GameClock.GetGameTime();
  g_GameClock.SetGameTime(3 * kGameDay + 5 * 3600 + 7 * 60);
  {
    DialogEnv env(Gui("100 0 0 0", "100 0 0 0"), "", Images());
    IndicatorWorld island(0, 0, 0);
    CStatusWnd status;
    ASSERT_EQ(status.Create(CStatusWnd::kWndId, plat::Rect{}, &env.root, 0), Z_OK);
    EXPECT_TRUE(status.Label(CStatusWnd::kDateId).m_text == u"05:07, day 3");
    EXPECT_TRUE(status.Label(CStatusWnd::kDaysId).m_text == u"2");
    EXPECT_TRUE(status.Label(CStatusWnd::kPeopleId).m_text == u"0");
    EXPECT_TRUE(status.Label(CStatusWnd::kBuildingsId).m_text == u"0");  // the one item stands for the island
    ASSERT_TRUE(status.HasRankPicture());
    EXPECT_EQ(status.RankPicture().m_nImageId, kRank0);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), &status);
  }
  {
    // Without the rank's rectangle, or without a world, there is no picture.
    DialogEnv env(Gui("100 0 0 0", "100 0 0 0", false), "", Images());
    IndicatorWorld island(0, 0, 0);
    CStatusWnd status;
    ASSERT_EQ(status.Create(CStatusWnd::kWndId, plat::Rect{}, &env.root, 0), Z_OK);
    EXPECT_FALSE(status.HasRankPicture());
    CStatusWnd empty;
    ASSERT_EQ(empty.CreateFor(CStatusWnd::kWndId, plat::Rect{}, &env.root, 0, nullptr), Z_OK);
    EXPECT_FALSE(empty.HasRankPicture());
    EXPECT_TRUE(empty.ValueLabel(CStatusWnd::kEconomy).m_text == u"0");
    EXPECT_EQ(empty.GetBarWidth(CStatusWnd::kEconomy), 0);
  }
  g_GameClock.SetGameTime(savedTime);
}

TEST(StatusWindow, InfoButtonsExplainAndExitAsksTheOwner) {
  DialogEnv env(Gui("100 0 0 0", "100 0 0 0"), "", Images());
  CStatusWnd* status = CStatusWnd::Open(&env.root);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->m_nZOrder, CStatusWnd::kZOrder);
  env.Draw(4);
  env.Tap(40 + 210, 60 + 205);  // pollution's info
  auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
  ASSERT_NE(box, nullptr);
  // The data's "\n" breaks lines: a blank line, a blank, two lines of text.
  EXPECT_EQ(box->Text().GetLines().size(), 4u);
  box->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&box->OkButton()), kMsgBoxOkId);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_EQ(CBaseWnd::GetModalWnd(), status);

  env.Draw(4);
  env.Tap(40 + 375, 60 + 20);  // exit
  const std::vector<wndtest::Note> close = env.Received(kWndMsgClick);
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].p, reinterpret_cast<intptr_t>(status));
  EXPECT_EQ(close[0].a, CStatusWnd::kExitId);
  status->DeleteLater();
}

TEST(StatusWindow, WithoutAnOwnerExitClosesTheWindowAndAnOpenBoxGoesWithIt) {
  DialogEnv env(Gui("100 0 0 0", "100 0 0 0"), "", Images());
  CStatusWnd* status = CStatusWnd::Open(nullptr);
  ASSERT_NE(status, nullptr);
  const CWndRef ref(status);
  env.Draw(4);
  env.Tap(40 + 210, 60 + 235);  // economy's info: the default text
  auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
  ASSERT_NE(box, nullptr);
  const CWndRef boxRef(box);
  EXPECT_TRUE(box->Text().m_text == u"\\n \\nEconomy!");
  // The box goes when its window goes.
  status->OnMessage(kWndMsgClick, 0, CStatusWnd::kExitId);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_FALSE(boxRef.IsAlive());
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

TEST(StatusWindow, NoSectionNoWindow) {
  DialogEnv env("[other]\nx=1\n", "", Images());
  CStatusWnd status;
  EXPECT_EQ(status.Create(CStatusWnd::kWndId, plat::Rect{}, &env.root, 0), ZE_NOSECTION);
  EXPECT_EQ(CStatusWnd::Open(&env.root), nullptr);
}

}  // namespace
