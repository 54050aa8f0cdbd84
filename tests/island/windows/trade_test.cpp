// The trade windows: the resource exchange played on its keypad, the
// resource detail pop-up's fade, the artefact shop's list and its buy, and
// the boss's jobs that open them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "framework/ui/edit_box.h"
#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/boss_ai.h"
#include "island/core/game_clock.h"
#include "island/core/island_world.h"
#include "island/core/resources.h"
#include "island/windows/boss_windows.h"
#include "island/windows/menu_resources.h"
#include "island/windows/res_detail_wnd.h"
#include "island/windows/res_exch_wnd.h"
#include "island/windows/shop_wnd.h"
#include "platform/system/random.h"
#include "tests/island/core/temp_home.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

// Tests for the trade windows. The exchange's quote arithmetic, amount parsing and the boss's
// stock income are called as static functions. The exchange window, detail pop-up, shop and boss
// job hooks are driven through DialogEnv taps, draws and ticks, and then their state is inspected.
// TradeEnv loads the gui, user and goods text into the stores, fixes the game clock and builds the
// world, in that order, because the world reads the goods when it is built. Each window is opened
// after its TradeEnv exists and is gone before the TradeEnv is destroyed.
constexpr uint32_t kButton = 5401;
// Image ids are referenced as numbers from the gui text: 5401 by every Button, 5402 by the goods'
// icons, 5403 by the sprites, 5404 and 5405 by the artefacts, and 5406 by the message boxes.
constexpr uint32_t kIcon = 5402;
constexpr uint32_t kPanel = 5403;
constexpr uint32_t kWide = 5404;    // 300 × 30
constexpr uint32_t kSmall = 5405;   // 100 × 60
constexpr uint32_t kBox = 5406;

// One solid strip per id. Only the sizes matter to the tests: the 40 × 20 button matches Button's
// rect, and the 300 × 30 and 100 × 60 pictures decide the shop's row layout.
std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kButton, wndtest::StripEbm(40, 20, {0x07E0})),
          wndtest::Item(kIcon, wndtest::StripEbm(16, 16, {0x001F})),
          wndtest::Item(kPanel, wndtest::StripEbm(100, 80, {0x7BEF})),
          wndtest::Item(kWide, wndtest::StripEbm(300, 30, {0xFFE0})),
          wndtest::Item(kSmall, wndtest::StripEbm(100, 60, {0xF800})),
          wndtest::Item(kBox, wndtest::StripEbm(200, 100, {0x0010}))};
}

// Every button is 40 × 20 at (x, y), so a tap at x + 5, y + 5 always lands inside it.
std::string Button(const std::string& name, int x, int y) {
  return "[" + name + "]\nrect=" + std::to_string(x) + " " + std::to_string(y) + " 40 20\nrel_ID=5401\n";
}

// The keypad: digit d at (10 + 50 d, 600); backspace at 10, 560.
int KeyX(int digit) { return 10 + 50 * digit; }

// A null rate leaves out the exch_rate key, which makes the window's rate 0 (see
// WithoutARateNothingCanBeTraded). The wanted edit sits at 100, 40, the payment edit at 340, 40,
// and the exchange button at 300, 560.
std::string ExchangeGui(const char* rate) {
  std::string gui = "[res_exch_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\nbuy_res_rect=60 40 16 16\n"
                    "price_res_rect=300 40 16 16\nstock_item_btn=0 0 200 20\nstock_item_ico=0 2 16 16\n"
                    "stock_item_text=20 0 180 20\ndate_income_rect=300 500 100 20\n"
                    "next_date_income_rand=10 20\nbuy_stock_scroll_wnd=10 100 200 200\n"
                    "price_stock_scroll_wnd=250 100 200 200\nbuy_edit_rect=100 40 100 20\n"
                    "price_edit_rect=340 40 100 20\n";
  if (rate) gui += std::string("exch_rate=") + rate + "\n";
  gui += Button("res_exch_wnd_exit_btn", 430, 0) + Button("res_exch_wnd_user_scroll_left", 10, 40) +
         Button("res_exch_wnd_user_scroll_right", 10, 70) + Button("res_exch_wnd_boss_scroll_left", 250, 40) +
         Button("res_exch_wnd_boss_scroll_right", 250, 70) + Button("res_exch_wnd_backspace_btn", 10, 560) +
         Button("res_exch_wnd_exch_btn", 300, 560);
  // Ten digit buttons named num0_btn to num9_btn in one row at y 600; Type taps KeyX(d) + 5, 605.
  for (int d = 0; d < 10; ++d) gui += Button("res_exch_wnd_num" + std::to_string(d) + "_btn", KeyX(d), 600);
  gui += "[message_box_info]\nimage=5406\n[message_box_qerry]\nimage=5406\n";
  return gui;
}

// Four goods: gold (price 1, never bought by the boss), wood (price 10),
// brick (price 2, none owned), water (price 1).
std::string Goods(int goldCount) {
  // Only gold lacks can_exch_buy, so it is the one good the boss's side skips. The income tests
  // show the third number of res_exch_income_rand acting as a cap: wood's 900 + 150 is held at
  // 1000, and brick's cap of 0 keeps it empty.
  return "[main_gameres]\ncount=4\n1=res_gold\n2=res_wood\n3=res_brick\n4=res_water\n"
         "[res_gold]\nID=1\nname=gold\ntitle=Gold\ncount=" + std::to_string(goldCount) +
         "\nexch_price=1.0\nres_exch_income_rand=5 5 100 0\nres_exch_wnd=5402\nres_exch_wnd_stock=5402\n"
         "[res_wood]\nID=2\nname=wood\ntitle=Wood\ncount=7\nexch_price=10.0\ncan_exch_buy=1\n"
         "res_exch_income_rand=150 150 1000 0\nres_exch_wnd=5402\nres_exch_wnd_stock=5402\n"
         "[res_brick]\nID=3\nname=brick\ntitle=Brick\ncount=0\nexch_price=2.0\ncan_exch_buy=1\n"
         "res_exch_income_rand=0 0 0 0\n"
         "[res_water]\nID=4\nname=water\ntitle=Water\ncount=50\nexch_price=1.0\ncan_exch_buy=1\n"
         "res_exch_income_rand=10 10 100 0\n";
}

// The gui and goods stores, a user-settings section "res_exch_wnd", and the
// world that reads the goods.
class TradeEnv {
 public:
  // Members are set up in declaration order: home, env, world, then savedTime_. savedTime_
  // therefore captures the clock before the body moves it. Buildings go into the buildings store
  // only when text is given.
  explicit TradeEnv(const std::string& gui, const std::string& goods = Goods(0),
                    const std::string& user = "[res_exch_wnd]\n", const std::string& buildings = "")
      : env(gui, user, Images()) {
    addon_ = std::make_unique<uitest::SectionStore>(goods, &AddonStore());
    if (!buildings.empty()) buildings_ = std::make_unique<uitest::SectionStore>(buildings, &BuildingsStore());
    // A fixed time of day 100 keeps date-based labels and income dates the same from run to run.
    g_GameClock.SetGameTime(100 * 86400);
    world = std::make_unique<CIslandWorld>();
  }
  // Deferred window deletes are flushed while the world still exists. Then the world goes, and the
  // clock is put back for later tests.
  ~TradeEnv() {
    CBaseWnd::FlushDeferredDeletes();
    world.reset();
    g_GameClock.SetGameTime(savedTime_);
  }
  // The index follows main_gameres order: 0 gold, 1 wood, 2 brick, 3 water. The pointer is
  // dereferenced unchecked, so i must be in 0..3.
  CResource& Good(int i) { return *world->GetResources().GetAt(i); }
  // Draws past the input pause of a new dialog.
  // Drawn, and ticked as long as a new text field takes no key.
  void Settle() {
    env.Draw(4);
    env.Tick(CEditBox::kSettleTicks);
  }

  island_test::TempHome home;
  DialogEnv env;
  std::unique_ptr<CIslandWorld> world;

 private:
  // Initialised before the constructor body runs, so this holds the time from before SetGameTime.
  const uint32_t savedTime_ = g_GameClock.GetGameTime();
  std::unique_ptr<uitest::SectionStore> addon_;
  std::unique_ptr<uitest::SectionStore> buildings_;
};

// Copies up to the terminating null of the wide string's buffer, giving a value gtest can compare
// and print.
std::u16string Text(const CWideString& s) { return std::u16string(s.c_str()); }

// A rectangle as "left top right bottom".
std::string R(const plat::Rect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

// Null both when no window has the id and when the window there is not a message box.
CMessageBox* OpenBox(int32_t id) { return dynamic_cast<CMessageBox*>(CBaseWnd::FindWindowById(id)); }

// ------------------------------------------------------------ arithmetic

TEST(ResExchQuote, WantedAmountsRoundThePaymentUpAndPaymentsRoundTheAmountDown) {
  // For example, wanted 100 at price 10, paid with price 1 at rate 1.2: 100 × 1.2 × 1 / 10 = 12.
  // Typing the payment of 13 gives 13 × 10 / (1.2 × 1) = 108.3, which becomes 108.
  struct Case {
    bool wanted;  // which amount was typed
    uint32_t typed;
    double rate, wantedPrice, paymentPrice;
    ZExchQuote expected;
  } cases[] = {
      {true, 100, 1.2, 10.0, 1.0, {100, 12}},
      {true, 101, 1.2, 10.0, 1.0, {101, 13}},              // 12.12 rounds up
      {true, 1234567, 1.2, 10.0, 1.0, {999999, 120000}},   // typed amount capped
      {true, 200000, 1.0, 1.0, 10.0, {99999, 999999}},     // cost capped, q follows
      {false, 12, 1.2, 10.0, 1.0, {100, 12}},
      {false, 13, 1.2, 10.0, 1.0, {108, 13}},              // 108.3 rounds down
      {false, 11, 1.2, 10.0, 1.0, {91, 11}},               // 91.67 rounds down too
      {false, 200000, 1.0, 10.0, 1.0, {999999, 100000}},   // amount capped, p follows
      {true, 0, 1.2, 10.0, 1.0, {0, 0}},
  };
  // When one side hits 999999, the other side is recomputed from the capped value. In the fourth
  // case, 200000 × 10 = 2000000 is capped at 999999, and 999999 / 10 = 99999.9 rounds down to
  // 99999.
  for (const Case& c : cases) {
    const ZExchQuote q = c.wanted ? CResExchWnd::QuoteForWanted(c.typed, c.rate, c.wantedPrice, c.paymentPrice)
                                  : CResExchWnd::QuoteForPayment(c.typed, c.rate, c.wantedPrice, c.paymentPrice);
    EXPECT_EQ(q.wanted, c.expected.wanted) << c.typed;
    EXPECT_EQ(q.payment, c.expected.payment) << c.typed;
  }
}

TEST(ResExchQuote, ARateOrPriceOfZeroOrWorseIsANoTradeInBothDirections) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row spoils one input: a zero or negative rate, a zero price on either side, a NaN price,
  // or all three zero. Every typed amount, up to the 999999 cap, must give {0, 0}.
  const double cases[][3] = {{0.0, 10.0, 1.0}, {1.2, 0.0, 1.0}, {1.2, 10.0, 0.0}, {-1.0, 10.0, 1.0},
                             {1.2, nan, 1.0},  {0.0, 0.0, 0.0}};
  for (const auto& c : cases) {
    for (uint32_t typed : {0u, 1u, 500u, 999999u}) {
      EXPECT_EQ(CResExchWnd::QuoteForWanted(typed, c[0], c[1], c[2]), (ZExchQuote{0, 0})) << c[0] << " " << c[1];
      EXPECT_EQ(CResExchWnd::QuoteForPayment(typed, c[0], c[1], c[2]), (ZExchQuote{0, 0})) << c[0] << " " << c[1];
    }
  }
}

TEST(ResExchQuote, AmountsReadAsDecimalsCappedAt999999) {
  const struct {
    const char16_t* text;
    uint32_t value;
  } cases[] = {{u"", 0}, {u"0", 0}, {u"007", 7}, {u"999999", 999999}, {u"1234567", 999999}, {u"99999999", 999999}};
  for (const auto& c : cases) EXPECT_EQ(CResExchWnd::ParseAmount(CWideString(c.text)), c.value);
}

// ------------------------------------------------------------ the boss's income

TEST(ResExchIncome, TheStockGrowsOnlyOnceTheDateIsPastAndOnlyForWhatTheBossBuys) {
  // The user section already holds an income date of 5000, so RunIncome starts from that stored
  // value.
  TradeEnv t(ExchangeGui("1.2"), Goods(0), "[res_exch_wnd]\nnext_income_date=5000\n");
  CResourceTable& table = t.world->GetResources();
  t.Good(0).exchange_stock = 40;  // gold: the boss never buys it
  t.Good(1).exchange_stock = 900;
  // The first two entries bound the next income date between 10 and 20 hours after now, as the
  // checks at 195 and 196 show.
  const int hours[4] = {10, 20, 0, 0};
  uint32_t next = 0;

  // A time equal to the date is not past: nothing grows, and next is just the stored 5000.
  EXPECT_FALSE(CResExchWnd::RunIncome(table, 5000, hours, &next));
  EXPECT_EQ(next, 5000u);
  EXPECT_EQ(t.Good(0).exchange_stock, 40);
  EXPECT_EQ(t.Good(1).exchange_stock, 900);

  EXPECT_TRUE(CResExchWnd::RunIncome(table, 5001, hours, &next));
  EXPECT_GE(next, 5001u + 10 * 3600);
  EXPECT_LE(next, 5001u + 20 * 3600);
  // The new date is written back to the user section, so the next opening starts from it.
  EXPECT_EQ(UserStore().FindSection("res_exch_wnd")->GetUInt("next_income_date", 0), next);
  // Gold's stock is reset to 0 instead of growing, while water grows from 0 by its 10.
  EXPECT_EQ(t.Good(0).exchange_stock, 0);
  EXPECT_EQ(t.Good(1).exchange_stock, 1000);  // 900 + 150, held at the cap
  EXPECT_EQ(t.Good(2).exchange_stock, 0);     // a cap of 0
  EXPECT_EQ(t.Good(3).exchange_stock, 10);

  // The new date is not past yet: nothing more.
  EXPECT_FALSE(CResExchWnd::RunIncome(table, next - 1, hours, &next));
  EXPECT_EQ(t.Good(3).exchange_stock, 10);
}

TEST(ResExchIncome, WithoutTheUserSectionTheStockGrowsAtEveryOpeningAndNothingIsWritten) {
  // An empty user text means no res_exch_wnd section exists. RunIncome then returns true on every
  // call, and the section is never created.
  TradeEnv t(ExchangeGui("1.2"), Goods(0), "");
  const int hours[4] = {1, 1, 0, 0};
  uint32_t next = 0;
  EXPECT_TRUE(CResExchWnd::RunIncome(t.world->GetResources(), 10, hours, &next));
  // Hours {1, 1} make the next date exactly one hour later: 10 + 3600.
  EXPECT_EQ(next, 10u + 3600);
  EXPECT_TRUE(CResExchWnd::RunIncome(t.world->GetResources(), 10, hours, &next));
  EXPECT_EQ(t.Good(3).exchange_stock, 20);
  EXPECT_EQ(UserStore().FindSection("res_exch_wnd"), nullptr);
}

// ------------------------------------------------------------ the window

class ResExchWndTest : public ::testing::Test {
 protected:
  // The TradeEnv must exist before Open, which reads its world. The root window is set so Open has
  // a parent, and owner_ (id 77) receives the window's notifications. Settle lets the first keypad
  // taps through the new dialog's input pause.
  void Open(const char* rate = "1.2", int goldCount = 0) {
    t_ = std::make_unique<TradeEnv>(ExchangeGui(rate), Goods(goldCount));
    owner_.Create(77, plat::Rect{0, 0, 1, 1}, nullptr, 0);
    CBaseWnd::SetRootWnd(&t_->env.root);
    wnd_ = CResExchWnd::Open(&owner_, t_->world.get());
    ASSERT_NE(wnd_, nullptr);
    t_->Settle();
  }
  void TearDown() override {
    // The window is deleted only if it is still registered under the boss job id. After Exit it is
    // already gone. After a manual TearDown, t_ is null, so the framework's own TearDown call
    // deletes nothing twice.
    if (t_ && CBaseWnd::FindWindowById(kBossJobWindowId) == wnd_) delete wnd_;
    t_.reset();
  }
  void Type(const std::string& digits) {
    // Each character must be a digit 0 to 9; it taps that digit's keypad button.
    for (char d : digits) t_->env.Tap(KeyX(d - '0') + 5, 605);
  }
  std::u16string Amount(CResExchWnd::Side side) { return Text(wnd_->Edit(side).m_text); }

  std::unique_ptr<TradeEnv> t_;
  uitest::RecorderWnd owner_;
  CResExchWnd* wnd_ = nullptr;
};

// The user section holds no income date, so the first opening runs the income once. That is why
// wood's stock is 150.
TEST_F(ResExchWndTest, OpensOnTheFirstGoodTheBossSellsAndTheFourthToPayWith) {
  Open();
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kWanted), 1);  // gold is skipped
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kPayment), 3);
  EXPECT_EQ(wnd_->m_nZOrder, kDialogZOrder);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), wnd_);
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), &wnd_->Edit(CResExchWnd::kWanted));
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"0");
  // The first opening is past the (absent) date: the stock grew.
  EXPECT_EQ(t_->Good(1).exchange_stock, 150);
  // The label shows the next income date in whole days: seconds divided by 86400.
  EXPECT_EQ(Text(wnd_->IncomeLabel().m_text), Text(CWideString::FromUtf8(
                                                   std::to_string(wnd_->GetNextIncomeDate() / 86400))));
}

// The buttons at 10, 40 and 10, 70 step the wanted good back and forward; those at 250, 40 and
// 250, 70 step the payment good.
TEST_F(ResExchWndTest, TheArrowsWrapAndTheWantedSideSkipsWhatTheBossDoesNotSell) {
  Open();
  t_->env.Tap(15, 45);  // wanted back: from wood past gold to water
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kWanted), 3);
  t_->env.Tap(15, 75);  // forward wraps to gold, skips it, lands on wood
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kWanted), 1);
  // The payment side steps forward from water, index 3, and wraps to gold at 0. Gold is allowed
  // here because only the wanted side checks can_exch_buy.
  t_->env.Tap(255, 75);  // payment forward wraps to gold, which pays
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kPayment), 0);
  t_->env.Tap(255, 45);
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kPayment), 3);
}

TEST_F(ResExchWndTest, TheKeypadTypesIntoTheFocusedBoxAndTheOtherAmountFollows) {
  Open();
  // 100 wood × 1.2 × 1 / 10 = 12 water. After a backspace, 10 gives 1.2, which rounds up to 2.
  Type("100");  // wood at 10 paid with water at 1, rate 1.2
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"100");
  EXPECT_EQ(Amount(CResExchWnd::kPayment), u"12");
  t_->env.Tap(15, 565);  // backspace
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"10");
  EXPECT_EQ(Amount(CResExchWnd::kPayment), u"2");

  // Typing the payment instead: 13 buys 108.
  t_->env.Tap(400, 45);
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), &wnd_->Edit(CResExchWnd::kPayment));
  // Backspaces come first so that "13" goes into an emptied payment box.
  for (int i = 0; i < 3; ++i) t_->env.Tap(15, 565);
  Type("13");
  EXPECT_EQ(Amount(CResExchWnd::kPayment), u"13");
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"108");

  // Another payment good recomputes from the typed side.
  t_->env.Tap(255, 75);  // gold, price 1 like water
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"108");
}

TEST_F(ResExchWndTest, WithoutARateNothingCanBeTraded) {
  // With no exch_rate key the rate is 0, so every quote is {0, 0}. Typing 50 still shows 0 on both
  // sides, and the exchange button finds nothing to trade.
  Open(nullptr);
  EXPECT_EQ(wnd_->GetRate(), 0.0);
  Type("50");
  EXPECT_EQ(Amount(CResExchWnd::kWanted), u"0");
  EXPECT_EQ(Amount(CResExchWnd::kPayment), u"0");
  t_->env.Tap(305, 565);
  EXPECT_EQ(OpenBox(kMsgBoxId), nullptr);
  EXPECT_EQ(OpenBox(CResExchWnd::kQuestionBoxId), nullptr);
}

TEST_F(ResExchWndTest, AnsweringTheQuestionMovesTheGoodsAndTheLists) {
  Open();
  Type("100");
  // The exchange button at 300, 560 opens the yes/no question for 100 wood against 12 water.
  t_->env.Tap(305, 565);
  CMessageBox* box = OpenBox(CResExchWnd::kQuestionBoxId);
  ASSERT_NE(box, nullptr);
  // u"\\n" is a backslash followed by n, not a newline, so the stored text is compared character
  // for character.
  EXPECT_EQ(Text(box->Text().m_text), u"\\n \\n Do you want\\nto exchage resource?");
  // The OK click is sent straight to the box. The flush then destroys the box it deletes, so it no
  // longer appears under its id.
  box->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&box->OkButton()), kMsgBoxOkId);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_EQ(OpenBox(CResExchWnd::kQuestionBoxId), nullptr);
  // Wood goes from 7 to 107, water from 50 to 38, and the boss's wood stock from 150 to 50.
  EXPECT_EQ(t_->Good(1).count, 107u);
  EXPECT_EQ(t_->Good(3).count, 38u);
  EXPECT_EQ(t_->Good(1).exchange_stock, 50);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), wnd_);
  // Boss rows: wood (50) and water (10); player rows: wood, water.
  ASSERT_EQ(wnd_->RowCount(CResExchWnd::kWanted), 2);
  EXPECT_EQ(Text(wnd_->RowLabel(CResExchWnd::kWanted, 0)->m_text), u"50");
  EXPECT_EQ(Text(wnd_->RowLabel(CResExchWnd::kPayment, 1)->m_text), u"38");
}

TEST_F(ResExchWndTest, WhatRanOutWhileTheQuestionWasOpenIsToldAndNothingMoves) {
  Open();
  Type("100");
  t_->env.Tap(305, 565);
  CMessageBox* question = OpenBox(CResExchWnd::kQuestionBoxId);
  ASSERT_NE(question, nullptr);
  // Lowering the count after the question opened shows that the check is repeated when OK is
  // answered.
  t_->Good(3).count = 5;  // spent meanwhile: 12 water are no longer there
  question->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&question->OkButton()), kMsgBoxOkId);
  CBaseWnd::FlushDeferredDeletes();
  CMessageBox* told = OpenBox(kMsgBoxId);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(Text(told->Text().m_text), u"\\n \\n You don`t have\\n enough resources!");
  EXPECT_EQ(t_->Good(3).count, 5u);
  EXPECT_EQ(t_->Good(1).count, 7u);
  EXPECT_EQ(t_->Good(1).exchange_stock, 150);
  // The info box is not removed by the fixture, so the test deletes it itself.
  delete told;
}

TEST_F(ResExchWndTest, TooLittleToPayOrInStockIsToldAndNothingMoves) {
  struct Case {
    const char* amount;
    const char16_t* text;
  } cases[] = {{"600", u"\\n \\n You don`t have\\n enough resources!"},        // 72 water, 50 owned
               {"200", u"\\n \\n In stockv there\\n  is not enough resources!"}};  // 150 in stock
  for (const Case& c : cases) {
    Open();
    Type(c.amount);
    t_->env.Tap(305, 565);
    CMessageBox* box = OpenBox(kMsgBoxId);
    ASSERT_NE(box, nullptr) << c.amount;
    EXPECT_EQ(Text(box->Text().m_text), c.text);
    EXPECT_FALSE(box->HasCancel());
    EXPECT_EQ(t_->Good(3).count, 50u);
    EXPECT_EQ(t_->Good(1).exchange_stock, 150);
    delete box;
    // Called by hand so that the next Open starts from a fresh TradeEnv and no window is left
    // over.
    TearDown();
  }
}

TEST_F(ResExchWndTest, NothingHappensForAnAmountOfZero) {
  Open();
  // With an amount of 0, the exchange button opens neither box.
  t_->env.Tap(305, 565);
  EXPECT_EQ(OpenBox(kMsgBoxId), nullptr);
  EXPECT_EQ(OpenBox(CResExchWnd::kQuestionBoxId), nullptr);
}

TEST_F(ResExchWndTest, RowsShowOnlyGoodsWithStockAndACountThatFallsToZeroShowsN) {
  // Only goods with a nonzero count get a player row: wood at 7 and water at 50.
  Open("1.2", 0);
  // The player owns wood and water; brick and gold have no row.
  ASSERT_EQ(wnd_->RowCount(CResExchWnd::kPayment), 2);
  EXPECT_EQ(wnd_->RowResource(CResExchWnd::kPayment, 0), 1);
  EXPECT_EQ(wnd_->RowResource(CResExchWnd::kPayment, 1), 3);
  // Row ids are kPlayerRowBase + kRowButton plus the row index, so + 1 is water's row button.
  EXPECT_NE(CBaseWnd::FindWindowById(CResExchWnd::kPlayerRowBase + CResExchWnd::kRowButton + 1), nullptr);
  // A count that falls to zero keeps its row; the label changes to "n" on the next refresh.
  t_->Good(3).count = 0;
  // Four frames were drawn at opening: the refresh comes with the 31st.
  t_->env.Draw(26);
  EXPECT_EQ(Text(wnd_->RowLabel(CResExchWnd::kPayment, 1)->m_text), u"50");
  t_->env.Draw(1);
  EXPECT_EQ(Text(wnd_->RowLabel(CResExchWnd::kPayment, 1)->m_text), u"n");
}

TEST_F(ResExchWndTest, ATapOnAStockRowSelectsItsGood) {
  Open();
  // The boss's second row (water) in its list at 10, 100.
  t_->env.Tap(50, 100 + 25);
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kWanted), 3);
  // The player's first row (wood) at 250, 100.
  t_->env.Tap(290, 105);
  EXPECT_EQ(wnd_->GetIndex(CResExchWnd::kPayment), 1);
}

TEST_F(ResExchWndTest, ExitTellsTheOwnerAndTheWindowGoes) {
  Open();
  // Exit must lower the global open-dialog count by exactly one.
  const int dialogs = g_nOpenDialogs.load();
  t_->env.Tap(435, 5);
  ASSERT_FALSE(owner_.notes.empty());
  EXPECT_EQ(owner_.notes.back().type, kWndMsgClick);
  EXPECT_EQ(owner_.notes.back().a, CResExchWnd::kExitId);
  EXPECT_EQ(CBaseWnd::FindWindowById(kBossJobWindowId), nullptr);
  EXPECT_EQ(g_nOpenDialogs.load(), dialogs - 1);
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), nullptr);
}

TEST(ResExchWnd, CreateFailsWithoutItsSectionOrAWorld) {
  TradeEnv t("[other]\n");
  CResExchWnd wnd;
  // Both windows are created against a gui whose only section is "other".
  EXPECT_EQ(wnd.Create(1, plat::Rect{}, &t.env.root, 0, t.world.get()), ZE_NOSECTION);
  CResExchWnd noWorld;
  EXPECT_EQ(noWorld.Create(1, plat::Rect{}, &t.env.root, 0, nullptr), ZE_NOSECTION);
}

// ------------------------------------------------------------ the detail pop-up

const std::string kDetailGui =
    "[res_detail_wnd]\nrect=10 50 100 80\nsprite=5403\ntext_rect=0 0 100 20\nname_rect=0 20 100 20\n"
    "day_inc_rect=0 40 100 20\nhour_inc_rect=0 60 100 20\nname_make_upper=1\n";

class ResDetailTest : public ::testing::Test {
 protected:
  // Wood gets a press rect and a day income of 120. The pop-up's position and labels are taken
  // from these values.
  void SetUp() override {
    t_ = std::make_unique<TradeEnv>(kDetailGui);
    ASSERT_EQ(wnd_.Create(100, plat::Rect{}, &t_->env.root, 0), Z_OK);
    t_->Good(1).layout.press = plat::Rect{30, 0, 60, 40};
    t_->Good(1).income = 120;
  }
  void TearDown() override { t_.reset(); }
  void Tick(int n) {
    for (int i = 0; i < n; ++i) wnd_.Tick(0);
  }

  std::unique_ptr<TradeEnv> t_;
  CResDetailWnd wnd_;
};

TEST_F(ResDetailTest, ShowsTheGoodUnderItsCounterWithoutDrifting) {
  EXPECT_FALSE(wnd_.m_bVisible);
  EXPECT_EQ(wnd_.m_nZOrder, CResDetailWnd::kZOrder);
  // Repeated Shows put the pop-up in the same place. Its left edge is the press rect's 30 plus the
  // x offset of 4, and it is not moved further by each call.
  for (int i = 0; i < 3; ++i) wnd_.Show(4, 2, &t_->Good(1));
  EXPECT_TRUE(wnd_.m_bVisible);
  EXPECT_EQ(wnd_.m_rcWindow.left, 34);
  EXPECT_EQ(wnd_.m_rcWindow.top, 52);
  EXPECT_EQ(wnd_.m_rcWindow.Width(), 100);
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kNameId).m_text), u"WOOD");
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kCountId).m_text), u"7");
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kDayId).m_text), u"120");
  // It takes no taps.
  EXPECT_EQ(wnd_.PenDown(5, 5, nullptr), Z_OK);
}

// Opacity rises by 25 per tick. Eleven ticks give 275, held at 255.
TEST_F(ResDetailTest, ReleasedWhileFadingInItReachesFullOpacityThenFadesOutAfterTheHold) {
  wnd_.Show(0, 0, &t_->Good(1));
  Tick(1);
  // A Hide during the fade-in is only recorded. The fade-out waits until the hold ends.
  wnd_.Hide();
  EXPECT_TRUE(wnd_.IsHideRequested());
  Tick(10);  // 11 steps of 25: full
  EXPECT_EQ(wnd_.GetOpacity(), 255);
  EXPECT_LT(wnd_.GetFadeStep(), 0);
  // 1 + 10 + 48 = 59 ticks, so opacity is still full. The 60th tick starts the fade to 230.
  Tick(48);  // still held: 60 ticks from Show
  EXPECT_EQ(wnd_.GetOpacity(), 255);
  Tick(1);
  EXPECT_EQ(wnd_.GetOpacity(), 230);
  // 230 − 10 × 25 is below zero, so opacity is held at 0. The pop-up then hides and forgets its
  // good.
  Tick(10);
  EXPECT_EQ(wnd_.GetOpacity(), 0);
  EXPECT_FALSE(wnd_.m_bVisible);
  EXPECT_EQ(wnd_.GetShown(), nullptr);
}

TEST_F(ResDetailTest, AShowDuringTheFadeOutFadesInAgain) {
  wnd_.Show(0, 0, &t_->Good(1));
  Tick(70);
  wnd_.Hide();
  // Three steps down from 255 give 180. A new Show turns the fade around, and 180 + 75 reaches 255
  // again.
  Tick(3);
  EXPECT_EQ(wnd_.GetOpacity(), 180);
  wnd_.Show(0, 0, &t_->Good(3));
  Tick(3);
  EXPECT_EQ(wnd_.GetOpacity(), 255);
  EXPECT_TRUE(wnd_.m_bVisible);
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kNameId).m_text), u"WATER");
}

TEST_F(ResDetailTest, TheLabelsFollowTheOpacityAndAreNotDrawnAtZero) {
  wnd_.Show(0, 0, &t_->Good(1));
  // At opacity 0 the labels are hidden. The first tick shows them at the pop-up's opacity of 25.
  EXPECT_FALSE(wnd_.Label(CResDetailWnd::kCountId).m_bVisible);
  Tick(1);
  EXPECT_TRUE(wnd_.Label(CResDetailWnd::kCountId).m_bVisible);
  EXPECT_EQ(wnd_.Label(CResDetailWnd::kCountId).m_nOpacity, 25);
}

TEST_F(ResDetailTest, AChangedCountShowsAtTheNextTick) {
  wnd_.Show(0, 0, &t_->Good(1));
  // The labels are read again from the resource on each tick, so changes made after Show appear.
  t_->Good(1).count = 12345;
  t_->Good(1).income = 130;
  Tick(1);
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kCountId).m_text), u"12345");
  EXPECT_EQ(Text(wnd_.Label(CResDetailWnd::kDayId).m_text), u"130");
}

TEST(ResDetailInTheResourcesMenu, HoldingACounterShowsThePopUpUnderItAndLiftingTheStylusFadesItOut) {
  // The goods are loaded from the gui store here, not from a world. Press rects split the bar into
  // counters at x 0 to 100 and 100 to 200.
  DialogEnv env(kDetailGui +
                    "[menu_resources]\nrect=0 0 424 48\nsprite=5403\n"
                    "[res_out_rect]\ncount=2\n1_ico_rect=0 0 10 10\n1_text_rect=12 0 40 10\n1_press_rect=0 0 100 48\n"
                    "2_ico_rect=100 0 10 10\n2_text_rect=112 0 40 10\n2_press_rect=100 0 100 48\n"
                    "[goods]\ncount=2\n1=res_a\n2=res_b\n[res_a]\nID=1\nname=a\ntitle=Ore\ncount=5\n"
                    "[res_b]\nID=2\nname=b\ntitle=Salt\ncount=7\n",
                "", Images());
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(GuiStore().FindSection("goods"), &GuiStore()), Z_OK);
  CMenuResources bar;
  ASSERT_EQ(bar.Create(4444002, plat::Rect{}, &env.root, 0), Z_OK);
  bar.SetResourceTable(&table);
  bar.BindResources();

  // 150, 20 is inside the second counter, so the pop-up shows Salt at that counter's left edge of
  // 100.
  env.Down(150, 20);
  auto* detail = dynamic_cast<CResDetailWnd*>(CBaseWnd::FindChildById(&env.root, CMenuResources::kDetailWndId));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->m_pParent, &env.root);
  EXPECT_TRUE(detail->m_bVisible);
  EXPECT_EQ(detail->GetShown(), table.GetAt(1));
  EXPECT_EQ(detail->m_rcWindow.left, 100);
  EXPECT_EQ(Text(detail->Label(CResDetailWnd::kNameId).m_text), u"SALT");
  env.Tick(11);
  EXPECT_EQ(detail->GetOpacity(), 255);
  // Lifting the stylus away from any counter still starts the fade-out.
  env.Up(300, 400);
  EXPECT_LT(detail->GetFadeStep(), 0);
  env.Tick(60);
  EXPECT_FALSE(detail->m_bVisible);
}

TEST(ResDetailHourIncome, IsTheDayIncomeOverTheHoursBegun) {
  const struct {
    uint32_t time;
    int32_t expected;
  } cases[] = {{7 * 86400 + 0 * 3600 + 59, 120}, {7 * 86400 + 11 * 3600 + 30, 10}, {7 * 86400 + 23 * 3600, 5}};
  for (const auto& c : cases) EXPECT_EQ(CResDetailWnd::HourIncome(120, c.time), c.expected) << c.time;
}

// ------------------------------------------------------------ the shop

// The shop covers the screen; its list is `width` wide at 10, 40.
std::string ShopGui(int width = 400) {
  // The buy button section gives each row's button its 40 × 20 size. The scroll list's origin at
  // 10, 40 is the offset the tap tests add.
  return "[shop_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\nscroll_wnd_rect=10 40 " + std::to_string(width) +
         " 500\n[shop_wnd_buy_btn]\nrect=0 0 40 20\nrel_ID=5401\n" + Button("res_exch_wnd_exit_btn", 430, 0) +
         Button("shop_wnd_up_scroll_btn", 420, 40) + Button("shop_wnd_down_scroll_btn", 420, 500);
}

std::string Artefacts(const std::string& list) {
  // The statue uses the 100 × 60 picture, the fountain the 300 × 30 one, and plain_1 has no
  // picture.
  return list + "[statue_1]\nartefact_img=5405\n[fountain_1]\nartefact_img=5404\n[plain_1]\ntitle=None\n";
}

TEST(ShopWnd, AnEmptyListLeavesOnlyTheExitButton) {
  // A missing main_artefacts section and a count of 0 both give an empty list.
  for (const char* list : {"", "[main_artefacts]\ncount=0\n"}) {
    TradeEnv t(ShopGui(), Goods(0), "", Artefacts(list));
    CShopWnd* shop = CShopWnd::Open(t.world.get());
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(shop->Rows().empty());
    EXPECT_EQ(shop->View().GetItemCount(), 0);
    t.Settle();
    t.env.Tap(435, 5);
    EXPECT_EQ(CBaseWnd::FindWindowById(kBossJobWindowId), nullptr);
  }
}

TEST(ShopWnd, ListedArtefactsFlowInRowsWithContiguousIds) {
  // Key 2 names a missing section, key 3 one without a picture, key 4 has no
  // value: the fountain takes ids 501 / 601 and just fits beside the statue
  // (100 + 300 = 400); the second statue wraps.
  TradeEnv t(ShopGui(), Goods(0), "",
             Artefacts("[main_artefacts]\ncount=6\n1=statue_1\n2=gone_1\n3=plain_1\n4=\n5=fountain_1\n6=statue_1\n"));
  CShopWnd* shop = CShopWnd::Open(t.world.get());
  ASSERT_NE(shop, nullptr);
  ASSERT_EQ(shop->Rows().size(), 3u);
  // Skipped keys use no ids, so the second kept row gets base + 1.
  EXPECT_EQ(shop->Rows()[1].image->m_nId, CShopWnd::kImageBase + 1);
  EXPECT_EQ(shop->Rows()[1].buy->m_nId, CShopWnd::kBuyBase + 1);
  EXPECT_STREQ(shop->Rows()[1].section->GetName(), "fountain_1");
  EXPECT_EQ(R(shop->Rows()[0].image->m_rcWindow), "0 0 100 60");
  EXPECT_EQ(R(shop->Rows()[1].image->m_rcWindow), "100 0 400 30");
  // The third wraps: the row moves down by its own height x 4 / 3 + 10.
  EXPECT_EQ(R(shop->Rows()[2].image->m_rcWindow), "0 90 100 150");
  // Each buy button sits under its picture.
  EXPECT_EQ(R(shop->Rows()[1].buy->m_rcWindow), "100 30 140 50");
  delete shop;
}

TEST(ShopWnd, APictureWiderThanTheListStartsANewRowEvenTheFirst) {
  TradeEnv t(ShopGui(200), Goods(0), "", Artefacts("[main_artefacts]\ncount=2\n1=fountain_1\n2=statue_1\n"));
  CShopWnd* shop = CShopWnd::Open(t.world.get());
  ASSERT_NE(shop, nullptr);
  ASSERT_EQ(shop->Rows().size(), 2u);
  // The 300-wide fountain follows an empty row of 30 x 4 / 3 + 10; the statue
  // wraps after it.
  EXPECT_EQ(R(shop->Rows()[0].image->m_rcWindow), "0 50 300 80");
  // The statue wraps below the fountain: 50 + 60 × 4 / 3 + 10 = 140.
  EXPECT_EQ(R(shop->Rows()[1].image->m_rcWindow), "0 140 100 200");
  delete shop;
}

TEST(ShopWnd, BuyAsksTheMainMenuForTheBuildingWindowAndCloses) {
  TradeEnv t(ShopGui(), Goods(0), "", Artefacts("[main_artefacts]\ncount=2\n1=statue_1\n2=fountain_1\n"));
  uitest::RecorderWnd menu;
  // The shop finds the main menu by kMainMenuWndId, so this recorder receives its requests.
  menu.Create(CShopWnd::kMainMenuWndId, plat::Rect{0, 600, 10, 610}, &t.env.root, 0);
  CShopWnd* shop = CShopWnd::Open(t.world.get());
  ASSERT_NE(shop, nullptr);
  const CInoSection* fountain = shop->Rows()[1].section;
  t.Settle();
  // The list origin 10, 40, plus the fountain's button at 100, 30, plus 5 into the button.
  t.env.Tap(10 + 100 + 5, 40 + 30 + 5);  // the fountain's buy button
  ASSERT_EQ(menu.notes.size(), 1u);
  EXPECT_EQ(menu.notes[0].type, WM_OPEN_BUILDING_WND);
  EXPECT_EQ(menu.notes[0].p, 0);
  // The request carries a pointer to the chosen artefact's section in its second parameter.
  EXPECT_EQ(menu.notes[0].a, reinterpret_cast<intptr_t>(fountain));
  EXPECT_EQ(CBaseWnd::FindWindowById(kBossJobWindowId), nullptr);
}

// ------------------------------------------------------------ the boss's jobs

TEST(BossJobWindows, JobsOpenTheExchangeAndTheShopAndWaitForOpenDialogs) {
  TradeEnv t(ExchangeGui("1.2") + ShopGui(), Goods(0), "[res_exch_wnd]\n",
             Artefacts("[main_artefacts]\ncount=1\n1=statue_1\n"));
  CBaseWnd::SetRootWnd(&t.env.root);
  const CBossAi::Hooks hooks = BossWindowHooks();
  const int before = hooks.openDialogs();
  // An unknown job number opens nothing and returns false.
  EXPECT_FALSE(OpenBossJobWindow(99));
  ASSERT_TRUE(OpenBossJobWindow(kBossJobExchange));
  auto* exchange = dynamic_cast<CResExchWnd*>(CBaseWnd::FindWindowById(kBossJobWindowId));
  ASSERT_NE(exchange, nullptr);
  // A boss job window has no owner to notify and hangs from the root window.
  EXPECT_EQ(exchange->m_pOwner, nullptr);
  EXPECT_EQ(exchange->m_pParent, &t.env.root);
  EXPECT_EQ(hooks.openDialogs(), before + 1);
  // Deleted before the shop job runs, so only one window holds kBossJobWindowId at a time.
  delete exchange;
  hooks.runJob(kBossJobShop);
  auto* shop = dynamic_cast<CShopWnd*>(CBaseWnd::FindWindowById(kBossJobWindowId));
  ASSERT_NE(shop, nullptr);
  delete shop;
}

TEST(BossJobWindows, InstalledOnceTheBossMakerGivesBossesTheHooks) {
  // The world makers are global and are restored at the end so other tests see them unchanged.
  const ZWorldMakers saved = GetWorldMakers();
  ZWorldMakers makers;
  makers.boss = [](CIslandWorld&) -> CWorldAgent* { return new CBossAi; };
  SetWorldMakers(makers);
  InstallBossWindows();
  const auto wrapped = GetWorldMakers().boss;
  // A second install must leave the already wrapped boss maker as it is, not wrap it again.
  InstallBossWindows();
  EXPECT_EQ(GetWorldMakers().boss, wrapped);
  EXPECT_NE(wrapped, makers.boss);
  SetWorldMakers(saved);
}

}  // namespace
