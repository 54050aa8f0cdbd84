/*
 * Builds the status dialog once and draws it. CreateFor runs the dialog's BeginCreate, adds the
 * exit button and loads the font and text colour. It then fills the four labels, the rank picture
 * and the three bars from the section and the given world, and calls EndCreate. Only after
 * EndCreate does it set each bar's drawn width from its filled value. Draw paints each bar image
 * cropped to that width over the background. OnMessage reloads the bar images after a surface loss
 * and routes clicks either to closing or to the info boxes, with kBarKeys tying each bar to its
 * keys.
 */
#include "island/windows/status_wnd.h"

#include <algorithm>
#include <cstdio>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "island/core/island_world.h"

namespace {

constexpr uint32_t kLabelStyle = kWndStyleKeyedBlit;
constexpr uint32_t kInfoBoxStyle = 0x30000;
constexpr int32_t kRankTicksPerFrame = 10;
// The indicators' range.
constexpr int32_t kIndicatorMax = 10000;

// One row per bar; rows follow the Bar enum, since CreateFor and ShowInfo index the table by bar
// number.
struct BarKeys {
  const char* rect;
  const char* param;
  const char* image;
  const char* textRect;
  const char* infoButton;
  const char* infoKey;
  const WCHAR* infoDefault;
};
// Pollution reads its parameters from the economy's key.
const BarKeys kBarKeys[CStatusWnd::kBarCount] = {
    {"pollution_rect", "economy_param", "pollution_img", "pollution_text_rect", "status_pol_info_btn",
     "pollution_msg_info", u"\\n \\nPollution!"},
    {"economy_rect", "economy_param", "economy_img", "economy_text_rect", "status_econ_info_btn", "economy_msg_info",
     u"\\n \\nEconomy!"},
    {"happiness_rect", "happiness_param", "happiness_img", "happiness_text_rect", "status_happ_info_btn",
     "happiness_msg_info", u"\\n \\nHappiness!"},
};

// Formats the value as a decimal wide string for the labels.
CWideString Number(int value) {
  CWideString s;
  s.Format(u"%d", value);
  return s;
}

}  // namespace

CStatusWnd::CStatusWnd() : CDialogWnd("status_wnd") { m_nZOrder = kZOrder; }

CStatusWnd::~CStatusWnd() = default;

CStatusWnd* CStatusWnd::Open(CBaseWnd* owner) {
  // The empty rect makes the dialog take its rectangle from the section; the owner is set only
  // after creation has finished.
  CStatusWnd* wnd = NewCreatedWnd<CStatusWnd>(kWndId, plat::Rect{}, GetRootWnd(), 0u);
  if (wnd != nullptr) wnd->m_pOwner = owner;
  return wnd;
}

// Worked example: barWidth 200, filled 38, fullScale 100, step 10 gives w = 7600 / 100 = 76, q =
// 7, r = 6 > 5, so 80. A filled value of 35 gives r = 5, which is not above 5, so 70. Snapping up
// can pass the bar, hence the final min: barWidth 207 at full scale gives 207, r = 7, rounds to
// 210 and is cut back to 207. The 64-bit product keeps barWidth × filled from overflowing.
int32_t CStatusWnd::BarWidth(int32_t barWidth, int32_t filled, int32_t fullScale, int32_t step) {
  if (fullScale <= 0 || barWidth <= 0) return 0;
  filled = std::clamp(filled, 0, fullScale);
  int32_t w = static_cast<int32_t>(static_cast<int64_t>(barWidth) * filled / fullScale);
  if (step > 0) {
    const int32_t q = w / step, r = w % step;
    w = r > step / 2 ? (q + 1) * step : q * step;
  }
  return std::min(w, barWidth);
}

// Any id outside 1000..1003 maps to the nearest label; kRankId (1004), for example, returns the
// buildings label.
CTextLabel& CStatusWnd::Label(int32_t id) { return m_labels[std::clamp(id - kDateId, 0, 3)]; }

void CStatusWnd::AddLabel(CTextLabel& label, int32_t id, const char* key, const CWideString& text) {
  plat::Rect r;
  // Without the rectangle key the label is never created and stays an empty control.
  if (!m_pSection->GetRect(key, r)) return;
  label.CreateWithFont(id, r, this, kLabelStyle, m_pFont, text.c_str(), kLabelAlignCenter, m_textColor);
}

ZRESULT CStatusWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  return CreateFor(id, rect, parent, style, CIslandWorld::Current());
}

ZRESULT CStatusWnd::CreateFor(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                              CIslandWorld* world) {
  // A failed BeginCreate returns its code before any member is touched.
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_nZOrder = kZOrder;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "status_wnd_exit_btn");
  // The font must exist before any label below is created, because every label draws with m_pFont.
  m_pFont = CreateFontFromPrefix(g_pWndPackList, &m_font, m_pSection, "text");
  m_pSection->GetColor("text_color", m_textColor);

  AddLabel(m_labels[0], kDateId, "status_date_rect",
           CGameClock::FormatSecondsTimeAndDay(g_GameClock.GetGameTime(), u", "));
  AddLabel(m_labels[1], kDaysId, "days_in_game_rect", Number(static_cast<int>(g_GameClock.GetDaysSinceStart())));
  AddLabel(m_labels[2], kPeopleId, "people_count_rect", Number(world ? world->GetHumanCount() : 0));
  AddLabel(m_labels[3], kBuildingsId, "buildings_count_rect", Number(world ? world->GetBuildingCount() : 0));

  if (world != nullptr) {
    m_nTowerLevel = world->GetTowerLevel();
    plat::Rect rankRect;
    if (m_pSection->GetRect("rank_ot_rect", rankRect)) {
      char key[32];
      // The picture id comes from the tower level, so level 2 reads "2_rank_img"; a missing key
      // gives id 0.
      std::snprintf(key, sizeof key, "%d_rank_img", static_cast<int>(m_nTowerLevel));
      m_rank.CreateFromIds(kRankId, &rankRect, this, kWndStyleKeyedBlit, m_pSection->GetUInt(key, 0), 0,
                           kRankTicksPerFrame);
      m_bHasRank = 1;
    }
  }

  for (int i = 0; i < kBarCount; ++i) {
    BarState& bar = m_bars[i];
    const BarKeys& keys = kBarKeys[i];
    m_pSection->GetRect(keys.rect, bar.rect);
    // The source starts at the bar image's left edge with the bar's full height; its right edge,
    // the drawn width, stays 0 until after EndCreate.
    bar.source = plat::Rect{0, 0, 0, bar.rect.Height()};
    m_pSection->GetFourInts(keys.param, bar.params);
    if (world != nullptr) {
      // Without a world, value and filled keep 0, so the number shows 0 and the bar is empty.
      int computed = 0, clamped = 0;
      if (i == kPollution) computed = world->ComputePollution(), clamped = world->GetPollution();
      else if (i == kEconomy) computed = world->ComputeEconomy(), clamped = world->GetEconomy();
      else computed = world->ComputeHappiness(), clamped = world->GetHappiness();
      bar.value = computed;
      // Example: an indicator of 5000 with full scale 200 gives 5000 × 200 / 100 = 10000; the
      // 64-bit product and the clamp keep the result in int32 range.
      const int64_t filled = static_cast<int64_t>(std::clamp(clamped, 0, kIndicatorMax)) * bar.params[0] / 100;
      bar.filled = static_cast<int32_t>(std::clamp<int64_t>(filled, INT32_MIN, INT32_MAX));
    }
    bar.imageId = m_pSection->GetUInt(keys.image, 0);
    LoadSprite(bar.sprite, bar.imageId);
    plat::Rect textRect;
    if (m_pSection->GetRect(keys.textRect, textRect))
      bar.label.CreateWithFont(kValueIds + i, textRect, this, kLabelStyle, m_pFont, Number(bar.value).c_str(),
                               kLabelAlignCenter, m_textColor);
    AddButton(bar.info, kInfoIds + i, keys.infoButton);
  }

  EndCreate(true);
  for (BarState& bar : m_bars)
    bar.source.right = BarWidth(bar.rect.Width(), bar.filled, bar.params[0], bar.params[1]);
  return Z_OK;
}

// Bar rectangles are relative to the window, so the window's left and top are added to each; the
// source rect crops the image to the filled width.
ZRESULT CStatusWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, true);
  for (BarState& bar : m_bars) {
    if (bar.sprite.GetFrameCount() == 0 || bar.source.right <= 0) continue;
    bar.sprite.Draw(target, -1, x + m_rcWindow.left + bar.rect.left, y + m_rcWindow.top + bar.rect.top,
                    &bar.source, plat::kBlitKeySrc);
  }
  return Z_OK;
}

void CStatusWnd::ShowInfo(int bar) {
  CWideString text(kBarKeys[bar].infoDefault);
  m_pSection->GetString(kBarKeys[bar].infoKey, text);
  OpenBox("message_box_info2", kMsgBoxId, text.c_str(), kInfoBoxStyle);
}

intptr_t CStatusWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The dialog base answers first; when it returns 0 this window handles nothing further.
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      for (BarState& bar : m_bars) bar.sprite.Release(true);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      // Release leaves a sprite without frames, so only those bars are reloaded, from their saved
      // image id.
      for (BarState& bar : m_bars)
        if (bar.sprite.GetFrameCount() == 0) LoadSprite(bar.sprite, bar.imageId);
      return kWndAnswer;
    case kWndMsgClick:
      // With an owner, closing is left to the owner's handling of the request; otherwise the
      // window closes itself.
      if (a == kExitId) {
        if (m_pOwner != nullptr) RequestClose(kExitId);
        else CloseQuietly();
      } else if (a >= kInfoIds && a < kInfoIds + kBarCount) {
        // Only the three info ids reach ShowInfo, so the bar index is always 0..2.
        ShowInfo(static_cast<int>(a - kInfoIds));
      }
      return kWndAnswer;
    default:
      return kWndAnswer;
  }
}
