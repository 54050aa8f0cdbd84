/*
 * Runs the exchange dialog, where the player pays with a good from their own count (payment side)
 * to get a good from the exchange stock (wanted side). Create first tops up the stock through
 * RunIncome when the stored income date has passed. It then builds the pickers, both stock lists,
 * two digit boxes and a keypad. Text changes in the focused box reach Recalculate, which quotes
 * the other side from `exch_rate` and both prices. The exchange button checks the amounts and asks
 * a question; only an OK answer runs DoExchange, which checks the amounts again before moving
 * goods.
 */
#include "island/windows/res_exch_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/boss_ai.h"
#include "island/core/game_clock.h"
#include "island/core/island_world.h"
#include "island/core/resources.h"
#include "platform/kit/input.h"
#include "platform/system/random.h"

namespace {

constexpr int32_t kTicksPerFrame = 10;
constexpr int kKeySoundVolume = 30;
constexpr int32_t kMaxDigits = 8;
constexpr int32_t kBlinkPeriod = 10;
constexpr int32_t kCaretTopAdjust = -1;
constexpr uint32_t kBackspaceKey = 8;
// Rows a side may have: their ids must stay below the next side's.
constexpr int kMaxRows = 200;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kInfoBoxStyle = 0x30000;
constexpr uint32_t kQuestionBoxStyle = 0x2030200;
constexpr double kMaxAmountD = 999999.0;

const char* const kArrowSections[4] = {"res_exch_wnd_user_scroll_left", "res_exch_wnd_user_scroll_right",
                                       "res_exch_wnd_boss_scroll_left", "res_exch_wnd_boss_scroll_right"};

const WCHAR kDefaultError1[] = u"\\n \\n You don`t have\\n enough resources!";
const WCHAR kDefaultError2[] = u"\\n \\n In stockv there\\n  is not enough resources!";
const WCHAR kDefaultQuestion[] = u"\\n \\n Do you want\\nto exchage resource?";

// Rejects NaN, infinities and factors of 0 or less, as produced by a zero price or a zero rate.
// The quotes then return a default ZExchQuote.
bool UsableFactor(double factor) { return std::isfinite(factor) && factor > 0.0; }

CWideString AmountText(uint32_t value) {
  CWideString s;
  s.Format(u"%lu", value);
  return s;
}

// Wraps only one step past either end, which is all the arrows ask for: -1 becomes count - 1 and
// count becomes 0.
int Wrap(int i, int count) {
  if (i < 0) return count - 1;
  if (i >= count) return 0;
  return i;
}

}  // namespace

CResExchWnd::CResExchWnd() : CDialogWnd("res_exch_wnd") {}

CResExchWnd::~CResExchWnd() {
  CBaseWnd* focus = GetFocusWnd();
  // Focus is moved off this window and its boxes, so it does not stay on a destroyed window.
  if (focus == this || focus == &m_edit[kWanted] || focus == &m_edit[kPayment]) SetFocus(nullptr);
  // A question still open would answer a window that is gone.
  if (CBaseWnd* box = m_question.Get()) {
    box->m_pOwner = nullptr;
    if (!box->IsDeletePending()) box->DeleteLater();
  }
}

CResExchWnd* CResExchWnd::Open(CBaseWnd* owner, CIslandWorld* world) {
  // The dialog hangs under the root. The owner is set only after creation succeeds.
  if (world == nullptr) world = CIslandWorld::Current();
  CResExchWnd* wnd = NewCreatedWnd<CResExchWnd>(kBossJobWindowId, plat::Rect{}, GetRootWnd(), 0u, world);
  if (wnd != nullptr) wnd->m_pOwner = owner;
  return wnd;
}

ZRESULT CResExchWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  return Create(id, rect, parent, style, CIslandWorld::Current());
}

ZRESULT CResExchWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                            CIslandWorld* world) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  // Past BeginCreate, Create returns Z_OK.
  if (world == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  m_pWorld = world;
  m_pTable = &world->GetResources();

  // The stock is topped up before the lists are built, so the rows show the new amounts. Only the
  // first two values of `next_date_income_rand` are used, as the bounds of the wait in hours.
  int hours[4] = {0, 0, 0, 0};
  m_pSection->GetFourInts("next_date_income_rand", hours);
  RunIncome(*m_pTable, g_GameClock.GetGameTime(), hours, &m_nNextIncome);

  m_pFont = CreateFontFromPrefix(g_pWndPackList, &m_fontStore, m_pSection, "edit_text");
  m_pSection->GetColor("edit_text_color", m_dwEditColor);

  AddButton(m_exit, kExitId, "res_exch_wnd_exit_btn");
  for (int i = 0; i < 4; ++i) AddButton(m_arrows[i], kWantedPrevId + i, kArrowSections[i]);

  m_pSection->GetRect("buy_res_rect", m_rcImage[kWanted]);
  m_pSection->GetRect("price_res_rect", m_rcImage[kPayment]);
  m_pSection->GetRect("stock_item_btn", m_rcRow);
  m_pSection->GetRect("stock_item_ico", m_rcRowIcon);
  m_pSection->GetRect("stock_item_text", m_rcRowText);

  plat::Rect dateRect;
  m_pSection->GetRect("date_income_rect", dateRect);
  CWideString day;
  // Shows the next income date in whole game days; a date of 190000 seconds shows 2.
  day.Format(u"%d", static_cast<int32_t>(m_nNextIncome / kSecondsPerDay));
  m_income.CreateWithFont(kIncomeLabelId, dateRect, this, kWndStyleKeyedBlit, m_pFont, day.c_str(), kLabelAlignLeft, 0);

  // A missing `exch_rate` reads as 0, which makes every quote the default one.
  m_dRate = m_pSection->GetDouble("exch_rate", 0.0);
  // The wanted side searches upward from entry 0 for a buyable good. The payment side starts at
  // entry 3, which Wrap turns into 0 when the table has three entries or fewer.
  Select(kWanted, 0);
  Select(kPayment, 3);

  plat::Rect viewRect;
  m_pSection->GetRect("buy_stock_scroll_wnd", viewRect);
  m_view[kWanted].CreateFromId(kBossViewId, viewRect, this, 0, 0);
  BuildStockList(kWanted);
  // The payment view's rect is read into an empty rect, so it does not keep the wanted view's
  // values.
  viewRect = plat::Rect{};
  m_pSection->GetRect("price_stock_scroll_wnd", viewRect);
  m_view[kPayment].CreateFromId(kPlayerViewId, viewRect, this, 0, 0);
  BuildStockList(kPayment);

  const char* editKeys[2] = {"buy_edit_rect", "price_edit_rect"};
  for (int side = kWanted; side <= kPayment; ++side) {
    plat::Rect editRect;
    m_pSection->GetRect(editKeys[side], editRect);
    CEditBox& edit = m_edit[side];
    edit.CreateWithFont(side == kWanted ? kWantedEditId : kPaymentEditId, editRect, this, 0, m_pFont,
                        kEditFilterDigits, 0, 0, kBlinkPeriod);
    // Boxes take at most 8 digits in overwrite mode; ParseAmount still caps the value at
    // kMaxAmount.
    edit.SetMaxLength(kMaxDigits);
    edit.m_dwTextColor = m_dwEditColor;
    edit.m_bOverwrite = 1;
    edit.m_nCaretTopAdjust = kCaretTopAdjust;
    edit.m_nCaretBottomAdjust = 0;
    edit.SetText(u"0");
  }
  // The wanted box has focus first, so the first quotes are computed from the wanted amount.
  SetFocus(&m_edit[kWanted]);

  for (int i = 0; i < 10; ++i) {
    const std::string name = "res_exch_wnd_num" + std::to_string(i) + "_btn";
    AddButton(m_keys[i], kDigitId + i, name.c_str());
  }
  AddButton(m_keys[10], kBackspaceId, "res_exch_wnd_backspace_btn");
  AddButton(m_exchange, kExchangeId, "res_exch_wnd_exch_btn");

  // The same id is used again to reload the sound on restore.
  m_nKeySoundId = m_pSection->GetUInt("keyborad_press_sound", 0);
  if (m_nKeySoundId != 0) m_keySound.LoadSound(m_nKeySoundId, false);
  EndCreate(true);
  return Z_OK;
}

// ------------------------------------------------------------- arithmetic

ZExchQuote CResExchWnd::QuoteForWanted(uint32_t q, double rate, double wantedPrice, double paymentPrice) {
  // factor is the payment cost of one wanted unit. Rate 1.5, wanted price 2 and payment price 4
  // give 3, so q = 10 gives {10, 30}. The payment rounds up: 3 units at 2.5 cost ceil(7.5) = 8.
  q = std::min(q, kMaxAmount);
  const double factor = (rate / wantedPrice) * paymentPrice;
  if (!UsableFactor(factor)) return ZExchQuote{};
  double cost = q * factor;
  // The cap applies only when the payment exceeds 999999 and also exceeds q. The payment is then
  // pinned at that limit and the wanted amount becomes trunc(999999 / factor).
  if (q < cost && cost > kMaxAmountD) {
    cost = kMaxAmountD;
    q = static_cast<uint32_t>(std::trunc(kMaxAmountD / factor));
  }
  return ZExchQuote{q, static_cast<uint32_t>(std::ceil(cost))};
}

ZExchQuote CResExchWnd::QuoteForPayment(uint32_t p, double rate, double wantedPrice, double paymentPrice) {
  p = std::min(p, kMaxAmount);
  // Here factor is wanted units per payment unit. With the prices above it is 1/3, so p = 10 gets
  // trunc(3.33) = 3.
  const double factor = ((1.0 / paymentPrice) / rate) * wantedPrice;
  if (!UsableFactor(factor)) return ZExchQuote{};
  double amount = p * factor;
  if (p < amount && amount > kMaxAmountD) {
    amount = kMaxAmountD;
    p = static_cast<uint32_t>(std::ceil(kMaxAmountD / factor));
  }
  return ZExchQuote{static_cast<uint32_t>(std::trunc(amount)), p};
}

// Only leading digits count: "12a3" gives 12, and an empty or non-digit text gives 0. The cap is
// applied as soon as it is reached, so long digit runs cannot overflow.
uint32_t CResExchWnd::ParseAmount(const CWideString& text) {
  uint32_t value = 0;
  for (const WCHAR* c = text.c_str(); c != nullptr && *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + static_cast<uint32_t>(*c - u'0');
    if (value >= kMaxAmount) return kMaxAmount;
  }
  return value;
}

bool CResExchWnd::RunIncome(CResourceTable& table, uint32_t now, const int (&hours)[4], uint32_t* nextDate) {
  CInoSection* user = UserStore().FindSection("res_exch_wnd");
  // An absent date reads as 0, so the first call with a later time is due.
  uint32_t next = user != nullptr ? user->GetUInt("next_income_date", 0) : 0;
  const bool due = next < now;
  if (due) {
    const int64_t a = hours[0], b = hours[1];
    // The wait lies between hours[0] and hours[0] + |hours[1] - hours[0]| hours. For example, 24
    // and 48 with Rand at half of kRandMax give now + 36 x 3600.
    const int64_t span = a + (std::llabs(b - a) * plat::Rand()) / plat::kRandMax;
    const int64_t date = static_cast<int64_t>(now) + span * kSecondsPerHour;
    next = static_cast<uint32_t>(std::clamp<int64_t>(date, 0, UINT32_MAX));
    if (user != nullptr && user->IsWritable()) {
      user->DeleteKey("next_income_date");
      user->SetUInt("next_income_date", next);
    }
    for (int i = 0; i < table.GetCount(); ++i) {
      CResource* r = table.GetAt(i);
      if (r == nullptr) continue;
      // Goods that cannot be bought lose their stock. A buyable good gains between its first two
      // `res_exch_income_rand` values and is capped by the third: 50 + 10..30 at half of kRandMax
      // gives 70, and a cap of 60 brings it to 60.
      if (!(r->flags & kResCanBuy)) {
        r->exchange_stock = 0;
        continue;
      }
      const int64_t low = r->res_exch_income_rand[0], high = r->res_exch_income_rand[1];
      const int64_t cap = r->res_exch_income_rand[2];
      int64_t stock = static_cast<int64_t>(r->exchange_stock) + low + (std::llabs(high - low) * plat::Rand()) / plat::kRandMax;
      stock = std::min(stock, cap);
      r->exchange_stock = static_cast<int>(std::clamp<int64_t>(stock, INT32_MIN, INT32_MAX));
    }
  }
  // nextDate receives the stored date even when the income is not due.
  if (nextDate != nullptr) *nextDate = next;
  return due;
}

// ------------------------------------------------------------- selection

CResource* CResExchWnd::GetResource(Side side) const {
  return m_pTable != nullptr ? m_pTable->GetAt(m_nIndex[side]) : nullptr;
}

bool CResExchWnd::Accepts(Side side, const CResource* r) const {
  if (r == nullptr) return false;
  // Any good may be paid with; only goods marked kResCanBuy may be wanted.
  return side == kPayment || (r->flags & kResCanBuy) != 0;
}

void CResExchWnd::Select(Side side, int index) {
  if (m_pTable == nullptr) return;
  const int count = m_pTable->GetCount();
  if (count <= 0) return;
  // The search runs down the table when the new index is below the current one, and up otherwise.
  // With 5 entries and the current one at 0, the prev arrow asks for -1, Wrap gives 4, and if 4
  // cannot be bought, 3 is tried next.
  const int dir = index < m_nIndex[side] ? -1 : 1;
  int i = Wrap(index, count);
  // A pick equal to the current one changes nothing, and the selection also stays if no acceptable
  // good turns up within count tries.
  if (i == m_nIndex[side]) return;
  for (int tries = 0; tries < count; ++tries, i = Wrap(i + dir, count)) {
    CResource* r = m_pTable->GetAt(i);
    if (!Accepts(side, r)) continue;
    m_nIndex[side] = i;
    m_dPrice[side] = r->exch_price;
    ShowImage(side);
    Recalculate();
    return;
  }
}

void CResExchWnd::ShowImage(Side side) {
  const CResource* r = GetResource(side);
  // The old image is destroyed first; without a good, no image remains.
  m_image[side].reset();
  if (r == nullptr) return;
  auto image = std::make_unique<CImageCtrl>();
  image->CreateFromIds(side == kWanted ? kWantedImageId : kPaymentImageId, &m_rcImage[side], this,
                       kWndStyleKeyedBlit, r->res_exch_wnd, 0, kTicksPerFrame);
  m_image[side] = std::move(image);
}

void CResExchWnd::Recalculate() {
  // The typed side is the focused box; without a focused box the wanted
  // amount stands, so that the amounts never keep an old price.
  const bool payment = GetFocusWnd() == &m_edit[kPayment];
  const bool valid = GetResource(kWanted) != nullptr && GetResource(kPayment) != nullptr;
  ZExchQuote quote;
  if (payment) {
    if (valid) quote = QuoteForPayment(ParseAmount(m_edit[kPayment].m_text), m_dRate, m_dPrice[kWanted], m_dPrice[kPayment]);
  } else if (valid) {
    quote = QuoteForWanted(ParseAmount(m_edit[kWanted].m_text), m_dRate, m_dPrice[kWanted], m_dPrice[kPayment]);
  }
  // Both boxes are rewritten from the quote, so the typed side also shows a capped amount. An
  // incomplete selection shows the default quote.
  m_edit[kWanted].SetText(AmountText(quote.wanted).c_str());
  m_edit[kPayment].SetText(AmountText(quote.payment).c_str());
}

// ------------------------------------------------------------- the exchange

void CResExchWnd::ShowBox(const char* boxSection, int32_t id, uint32_t style, const char* key, const WCHAR* fallback,
                          bool owned) {
  CWideString text(fallback);
  // The section's text under key replaces the fallback. Only an owned box is kept in m_question,
  // so only the question's answer is acted on.
  m_pSection->GetString(key, text);
  CMessageBox* box = NewMessageBox(boxSection, id, text.c_str(), style, owned ? this : nullptr);
  if (box != nullptr && owned) m_question = CWndRef(box);
}

void CResExchWnd::AskExchange() {
  const uint32_t q = ParseAmount(m_edit[kWanted].m_text);
  const uint32_t p = ParseAmount(m_edit[kPayment].m_text);
  // Nothing happens while either box reads 0. A shortage of the player's own goods is reported
  // before a wanted amount above the exchange stock.
  if (q == 0 || p == 0) return;
  const CResource* payment = GetResource(kPayment);
  const CResource* wanted = GetResource(kWanted);
  const uint32_t have = payment != nullptr ? payment->count : 0;
  const uint32_t stock = StockValue(kWanted, wanted);
  if (have < p) {
    ShowBox("message_box_info", kMsgBoxId, kInfoBoxStyle, "exch_bnt_error1", kDefaultError1, false);
  } else if (q <= stock) {
    ShowBox("message_box_qerry", kQuestionBoxId, kQuestionBoxStyle, "exch_bnt_question", kDefaultQuestion, true);
  } else {
    ShowBox("message_box_info", kMsgBoxId, kInfoBoxStyle, "exch_bnt_error2", kDefaultError2, false);
  }
}

void CResExchWnd::DoExchange() {
  const uint32_t q = ParseAmount(m_edit[kWanted].m_text);
  const uint32_t p = ParseAmount(m_edit[kPayment].m_text);
  CResource* wanted = GetResource(kWanted);
  CResource* payment = GetResource(kPayment);
  if (q == 0 || p == 0 || wanted == nullptr || payment == nullptr) return;
  // The game went on while the question was open: what no longer holds is
  // told, never traded on credit.
  if (payment->count < p || StockValue(kWanted, wanted) < q) {
    AskExchange();
    return;
  }
  wanted->Add(q);
  payment->Spend(p);
  // The wanted stock falls by q but stays at 0 or above. The lists are relabelled, not rebuilt, so
  // a row emptied here stays and shows "n".
  wanted->exchange_stock = wanted->exchange_stock <= static_cast<int64_t>(q) ? 0 : wanted->exchange_stock - static_cast<int>(q);
  UpdateStockLabels(kWanted);
  UpdateStockLabels(kPayment);
}

// ------------------------------------------------------------- stock lists

uint32_t CResExchWnd::StockValue(Side side, const CResource* r) const {
  if (r == nullptr) return 0;
  if (side == kPayment) return r->count;
  // A negative exchange stock counts as 0.
  return r->exchange_stock > 0 ? static_cast<uint32_t>(r->exchange_stock) : 0;
}

void CResExchWnd::BuildStockList(Side side) {
  // Only goods with a nonzero amount at build time get a row, up to kMaxRows. Row n moves down by
  // n row heights (with rows 20 high, row 2 starts 40 lower). Icon and text rects are offsets
  // inside the row. m_rows keeps each row's table index for clicks.
  const int32_t base = side == kWanted ? kBossRowBase : kPlayerRowBase;
  CScrollView& view = m_view[side];
  const int height = m_rcRow.Height();
  int n = 0;
  for (int i = 0; i < m_pTable->GetCount() && n < kMaxRows; ++i) {
    const CResource* r = m_pTable->GetAt(i);
    const uint32_t value = StockValue(side, r);
    if (value == 0) continue;
    const int dy = n * height;
    plat::Rect row{m_rcRow.left, m_rcRow.top + dy, m_rcRow.right, m_rcRow.bottom + dy};
    auto* button = new CImageButton;
    button->CreateFromIds(base + kRowButton + n, &row, &view, 0, 0, 0, 0, 0, nullptr);
    view.AddItem(button, 0);
    plat::Rect icon{row.left + m_rcRowIcon.left, row.top + m_rcRowIcon.top, row.left + m_rcRowIcon.right,
                    row.top + m_rcRowIcon.bottom};
    auto* image = new CImageCtrl;
    image->CreateFromIds(base + kRowImage + n, &icon, &view, kWndStyleKeyedBlit, r->res_exch_wnd_stock, 0, kTicksPerFrame);
    view.AddItem(image, 0);
    plat::Rect text{row.left + m_rcRowText.left, row.top + m_rcRowText.top, row.left + m_rcRowText.right,
                    row.top + m_rcRowText.bottom};
    auto* label = new CTextLabel;
    label->CreateWithFont(base + kRowLabel + n, text, &view, kWndStyleKeyedBlit, m_pFont, AmountText(value).c_str(),
                          kLabelAlignLeft, m_dwEditColor);
    view.AddItem(label, 0);
    m_rows[side].push_back(Row{i, label});
    ++n;
  }
  view.UpdateLayout(false, true);
}

void CResExchWnd::UpdateStockLabels(Side side) {
  for (const Row& row : m_rows[side]) {
    const uint32_t value = StockValue(side, m_pTable->GetAt(row.resource));
    // A zero amount is shown as the literal "n".
    row.label->SetText(value != 0 ? AmountText(value) : CWideString(u"n"));
  }
}

CTextLabel* CResExchWnd::RowLabel(Side side, int n) const {
  // An out-of-range row gives nullptr here and -1 from RowResource.
  return n >= 0 && n < RowCount(side) ? m_rows[side][static_cast<size_t>(n)].label : nullptr;
}

int CResExchWnd::RowResource(Side side, int n) const {
  return n >= 0 && n < RowCount(side) ? m_rows[side][static_cast<size_t>(n)].resource : -1;
}

// ------------------------------------------------------------- drawing, messages

ZRESULT CResExchWnd::Draw(plat::Surface& target, int x, int y, intptr_t arg) {
  CDialogWnd::Draw(target, x, y, arg);
  // The player's counts change as the game runs, so the payment list is relabelled every
  // kRefreshFrames + 1 draws.
  if (m_nRefresh > 0) {
    --m_nRefresh;
  } else {
    m_nRefresh = kRefreshFrames;
    UpdateStockLabels(kPayment);
  }
  return Z_OK;
}

void CResExchWnd::PlayKeySound() { m_keySound.PlaySound(1, kKeySoundVolume); }

intptr_t CResExchWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // A 0 from the dialog base ends handling before any message is looked at.
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_keySound.UnloadSound(false);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      if (m_nKeySoundId != 0) m_keySound.LoadSound(m_nKeySoundId, false);
      return kWndAnswer;
    case kWndMsgTextChanged:
      // Only the focused box's text drives a requote; the other box only shows the result.
      if (reinterpret_cast<CBaseWnd*>(p) == GetFocusWnd() &&
          (p == reinterpret_cast<intptr_t>(&m_edit[kWanted]) || p == reinterpret_cast<intptr_t>(&m_edit[kPayment])))
        Recalculate();
      return kWndAnswer;
    case kWndMsgBoxAnswer:
      if (!m_question.IsEmpty() && reinterpret_cast<const CBaseWnd*>(p) == m_question.Address()) {
        // The reference is cleared before acting, so any later answer from that box is ignored.
        m_question.Reset();
        if (a == kMsgBoxAnswerOk) DoExchange();
      }
      return kWndAnswer;
    case kWndMsgClick:
      break;
    default:
      return kWndAnswer;
  }
  // Clicks.
  if (a == kExitId) {
    CloseSelf(kWndMsgClick, reinterpret_cast<intptr_t>(this), kExitId);
  } else if (a >= kWantedPrevId && a <= kPaymentNextId) {
    const Side side = a <= kWantedNextId ? kWanted : kPayment;
    const int step = (a == kWantedPrevId || a == kPaymentPrevId) ? -1 : 1;
    Select(side, m_nIndex[side] + step);
  } else if (a >= kDigitId && a < kDigitId + 10) {
    PlayKeySound();
    // Keypad input is dispatched from this window as a typed character, and backspace as a key
    // down and up pair.
    DispatchChar(this, static_cast<WCHAR>(u'0' + (a - kDigitId)), 0);
  } else if (a == kBackspaceId) {
    PlayKeySound();
    const plat::KeyList none;
    DispatchKeyDown(this, kBackspaceKey, none);
    DispatchKeyUp(this, kBackspaceKey, none);
  } else if (a == kExchangeId) {
    AskExchange();
  } else {
    // Any other id may be a row button. Its offset from the side's first button id is the row
    // number, and that row's table index becomes the side's pick.
    for (int side = kWanted; side <= kPayment; ++side) {
      const int32_t first = (side == kWanted ? kBossRowBase : kPlayerRowBase) + kRowButton;
      const intptr_t n = a - first;
      if (n >= 0 && n < RowCount(static_cast<Side>(side))) {
        PlayKeySound();
        Select(static_cast<Side>(side), m_rows[side][static_cast<size_t>(n)].resource);
        break;
      }
    }
  }
  return 0;
}
