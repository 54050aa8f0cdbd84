// CResExchWnd: the resource exchange, where the player trades with the boss.
//
// The player picks a wanted resource from the boss's exchange stock (only
// goods with `can_exch_buy`) and a payment resource from the own stock (any
// good), types one of the two amounts on the window's numeric keypad, and the
// window computes the other from the goods' `exch_price` and the window's
// `exch_rate`: a typed wanted amount rounds the payment up, a typed payment
// rounds the amount received down; both stay at most 999999. The exchange
// button asks first, then adds the wanted amount, spends the payment and
// takes the amount from the boss's stock. The window stays open until its
// exit button (7701), which tells the owner (32, a = 7701) and deletes the
// window.
//
// The boss's stock grows when the window opens after the next income date
// (the user-settings section "res_exch_wnd", `next_income_date`): each good
// with `can_exch_buy` gains a random amount between the first two values of
// its `res_exch_income_rand`, limited to the third; a good without it has no
// stock. The new date lies `next_date_income_rand` (two values, hours) ahead.
//
// Stock lists: the boss's (scroll view 9003, rows 66535 + 100/200/300 + n)
// and the player's (9004, rows 67535 + ...) are made once at opening, one row
// per good with stock; a tap on a row selects that good. The player's counts
// are refreshed every 31 drawn frames, both after an exchange ("n" for 0).
//
// A rate, a price or a factor that is 0, negative or not finite, or a side
// with no good to select, gives a 0/0 trade: nothing can be exchanged.
//
// Keys of "res_exch_wnd" besides the dialog pattern's (dialog_wnd.h; the
// header drag is never sticky, the place is not written back): `edit_text_font`
// (`_a`, `_chars`), `edit_text_color`, `buy_res_rect`, `price_res_rect`,
// `stock_item_btn`, `stock_item_ico`, `stock_item_text`, `date_income_rect`,
// `exch_rate`, `next_date_income_rand`, `buy_stock_scroll_wnd`,
// `price_stock_scroll_wnd`, `buy_edit_rect`, `price_edit_rect`,
// `keyborad_press_sound`, `exch_bnt_error1`, `exch_bnt_error2`,
// `exch_bnt_question`. Button sections "res_exch_wnd_exit_btn",
// "res_exch_wnd_user_scroll_left"/"_right" (wanted resource),
// "res_exch_wnd_boss_scroll_left"/"_right" (payment resource),
// "res_exch_wnd_num0_btn".."res_exch_wnd_num9_btn",
// "res_exch_wnd_backspace_btn", "res_exch_wnd_exch_btn".
//
// Threads: the window tree's passes under the application lock (the boss
// opens it from the game thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"
#include "island/windows/dialog_wnd.h"

class CIslandWorld;
class CResource;
class CResourceTable;

// An amount pair of the exchange: what the player gets and what it pays.
struct ZExchQuote {
  uint32_t wanted = 0;
  uint32_t payment = 0;
  bool operator==(const ZExchQuote& o) const { return wanted == o.wanted && payment == o.payment; }
};

class CResExchWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 7701;
  static constexpr int32_t kWantedPrevId = 7801;
  static constexpr int32_t kWantedNextId = 7802;
  static constexpr int32_t kPaymentPrevId = 7803;
  static constexpr int32_t kPaymentNextId = 7804;
  static constexpr int32_t kWantedEditId = 7901;
  static constexpr int32_t kPaymentEditId = 7902;
  static constexpr int32_t kWantedImageId = 7903;
  static constexpr int32_t kPaymentImageId = 7904;
  static constexpr int32_t kDigitId = 8000;  // 8000..8009
  static constexpr int32_t kBackspaceId = 8010;
  static constexpr int32_t kExchangeId = 9001;
  static constexpr int32_t kBossViewId = 9003;
  static constexpr int32_t kPlayerViewId = 9004;
  static constexpr int32_t kIncomeLabelId = 9005;
  static constexpr int32_t kBossRowBase = 66535;
  static constexpr int32_t kPlayerRowBase = 67535;
  // Offsets of a row's image, label and button from its side's base.
  static constexpr int32_t kRowImage = 100;
  static constexpr int32_t kRowLabel = 200;
  static constexpr int32_t kRowButton = 300;
  static constexpr int32_t kQuestionBoxId = 0x2000001;
  static constexpr uint32_t kMaxAmount = 999999;
  // Drawn frames between two refreshes of the player's counts, minus one.
  static constexpr int32_t kRefreshFrames = 30;

  enum Side { kWanted = 0, kPayment = 1 };

  CResExchWnd();
  // Leaves the keyboard focus and lets a pending question go.
  ~CResExchWnd() override;

  // Opens the exchange the way the games page and the boss do: id 57294, the
  // section's rectangle, the root window as parent, the given owner (null:
  // none) and world (null: the current one). The window, or null when Create
  // failed (it is then deleted).
  static CResExchWnd* Open(CBaseWnd* owner, CIslandWorld* world = nullptr);

  // 0, 0xC8661000 without packages, 0xC8660070 without "res_exch_wnd" or
  // without a world. Grows the boss's stock when the income date is past.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CIslandWorld* world);
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

  // Draws the dialog; every 31st drawn frame refreshes the player's counts.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // See the file comment; 21/22 also release and reload the keypad sound.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Selects a resource of a side by table index (wrapping, skipping what the
  // side cannot take, in the direction of the move) and recalculates.
  void Select(Side side, int index);
  // Recomputes the other amount from the focused edit box.
  void Recalculate();
  // The exchange button: nothing for a 0 amount; a box for too little to pay
  // or too little in stock; else the question.
  void AskExchange();
  // Moves the amounts (the question answered with OK).
  void DoExchange();
  // Writes every row label of a side ("n" for 0).
  void UpdateStockLabels(Side side);

  // --- The arithmetic, for every caller -----------------------------------------
  // The payment for q wanted (rounded up); with a cost above 999999 both are
  // reduced to match. 0/0 for a factor that is not usable.
  static ZExchQuote QuoteForWanted(uint32_t q, double rate, double wantedPrice, double paymentPrice);
  // The amount received for p paid (rounded down), likewise.
  static ZExchQuote QuoteForPayment(uint32_t p, double rate, double wantedPrice, double paymentPrice);
  // The decimal value of a text, at most 999999 (0 for none).
  static uint32_t ParseAmount(const CWideString& text);
  // The boss's income: when the next income date (the user-settings section
  // "res_exch_wnd", `next_income_date`, 0 without it) is below `now`, a new
  // date `hours` ahead (first two values, random between them) is written
  // back when the section exists and every good's stock grows. Whether the
  // stock grew.
  static bool RunIncome(CResourceTable& table, uint32_t now, const int (&hours)[4], uint32_t* nextDate);

  // --- State, for the owner and tests ------------------------------------------
  int GetIndex(Side side) const { return m_nIndex[side]; }
  CResource* GetResource(Side side) const;
  uint32_t GetNextIncomeDate() const { return m_nNextIncome; }
  double GetRate() const { return m_dRate; }
  CEditBox& Edit(Side side) { return m_edit[side]; }
  CScrollView& StockView(Side side) { return m_view[side]; }
  CTextLabel& IncomeLabel() { return m_income; }
  // The rows of a side: the label of row n, or null.
  CTextLabel* RowLabel(Side side, int n) const;
  int RowCount(Side side) const { return static_cast<int>(m_rows[side].size()); }
  int RowResource(Side side, int n) const;
  CBaseWnd* QuestionBox() const { return m_question.Get(); }

 private:
  struct Row {
    int resource = -1;
    CTextLabel* label = nullptr;  // owned by the view
  };

  bool Accepts(Side side, const CResource* r) const;
  uint32_t StockValue(Side side, const CResource* r) const;
  void ShowImage(Side side);
  void BuildStockList(Side side);
  void PlayKeySound();
  void ShowBox(const char* boxSection, int32_t id, uint32_t style, const char* key, const WCHAR* fallback,
               bool owned);

  CIslandWorld* m_pWorld = nullptr;
  CResourceTable* m_pTable = nullptr;
  int m_nIndex[2] = {-1, -1};
  double m_dPrice[2] = {0.0, 0.0};
  double m_dRate = 0.0;
  CBitmapFont m_fontStore;
  CBitmapFont* m_pFont = nullptr;
  uint32_t m_dwEditColor = 0;
  CImageButton m_exit;
  CImageButton m_arrows[4];
  CImageButton m_keys[11];
  CImageButton m_exchange;
  plat::Rect m_rcImage[2];
  std::unique_ptr<CImageCtrl> m_image[2];
  CEditBox m_edit[2];
  plat::Rect m_rcRow, m_rcRowIcon, m_rcRowText;
  CScrollView m_view[2];
  std::vector<Row> m_rows[2];
  CSoundObject m_keySound;
  uint32_t m_nKeySoundId = 0;
  uint32_t m_nNextIncome = 0;
  CTextLabel m_income;
  int32_t m_nRefresh = kRefreshFrames;
  CWndRef m_question;
};
