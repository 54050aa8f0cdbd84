/*
 * Runs the building-progress dialog. Create reads the window section, the building's type section
 * and the stage texts, then builds one label and one input-disabled button per stage in a scroll
 * view and fills both pages. Tick refreshes the stage buttons and the progress from the building's
 * script variables A and B on a countdown, and UpdateProgress requests the close once the work
 * ends. OnMessage switches pages, asks before destroying, and drops and reloads the two progress
 * sprites when surfaces are released and restored.
 */
#include "island/windows/build_stat_wnd.h"

#include <cstdio>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/building.h"
#include "island/core/map_item.h"

namespace {

constexpr int kRefreshTicks = 30;
constexpr int kPictureTicksPerFrame = 10;

const WCHAR* const kBuildStages[4] = {u"Building base", u"Building walls", u"Building roof", u"Painting"};
const WCHAR* const kRepairStages[4] = {u"Repairing base", u"Repairing walls", u"Repairing roof", u"Repainting"};

}  // namespace

CBuildStatWnd::CBuildStatWnd() : CDialogWnd("build_stat_wnd") {}

CBuildStatWnd::~CBuildStatWnd() {
  // m_rows only points at items the view holds; clearing it right after the view leaves no pointer
  // to a removed button.
  m_stageView.RemoveAllItems(true);
  m_rows.clear();
}

ZRESULT CBuildStatWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                              CMapItem* building) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (building == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_pBuilding = building;
  m_pType = building->m_pTypeSection;
  // Only a CBuilding has an orientation; other map items keep the default 1.
  if (const auto* b = dynamic_cast<const CBuilding*>(building)) m_nOrientation = b->GetOrientation();
  m_pSection->GetRect("orientation_rect", m_rcPicture);
  m_pTextFont = CreateFontFromPrefix(g_pWndPackList, &m_textFontStore, m_pSection, "text");

  // The stage texts: the named section's, else the variant's defaults.
  const CInoSection* stages = nullptr;
  if (m_pType != nullptr) {
    CWideString name;
    if (m_pType->GetString("build_repair_wnd", name)) {
      CInoFile* store = nullptr;
      if (const auto* b = dynamic_cast<const CBuilding*>(building)) store = b->GetStore();
      // A building without its own store, or an item that is not a building, falls back to the
      // shared buildings store.
      if (store == nullptr) store = &BuildingsStore();
      stages = store->FindSection(name.ToUtf8().c_str());
    }
  }
  if (stages != nullptr) {
    LoadStageTexts(stages);
  } else {
    // Reached when no section was named or found; a section that is found but has no matching keys
    // leaves the list empty.
    for (const WCHAR* text : IsRepairVariant() ? kRepairStages : kBuildStages) m_stages.emplace_back(text);
  }

  m_pSection->GetColor("text_color", m_nTextColor);
  m_info.Create(this, m_pSection, kInfoIds, m_pTextFont, m_nTextColor, SectionText(m_pType, "info_text", u"none"));

  // The progress.
  m_pRateFont = CreateFontFromPrefix(g_pWndPackList, &m_rateFontStore, m_pSection, "rate_text");
  m_pSection->GetColor("rate_text_color", m_nRateColor);
  m_pSection->GetRect("rate_rect", m_rcRate);
  m_rcProgress = m_rcRate;
  // Zero width until the first UpdateProgress widens it from the left edge.
  m_rcProgress.right = m_rcRate.left;
  plat::Rect labelRect;
  m_pSection->GetRect("rate_text_rect", labelRect);
  m_rateLabel.CreateWithFont(kRateLabelId, labelRect, this, kWndStyleKeyedBlit, m_pRateFont, u"0 %",
                             kLabelAlignCenter, m_nRateColor);
  LoadSprites();

  AddButton(m_exit, kExitId, "build_stat_wnd_exit_btn");
  AddButton(m_infoTab, kInfoTabId, "build_stat_wnd_i_btn");
  m_tabImages[0].CreateFromSection(kTabImageIds, nullptr, this, kWndStyleKeyedBlit,
                                   GuiStore().FindSection("build_stat_wnd_i_btn"));
  const char* stagesTab = IsRepairVariant() ? "build_stat_wnd_b_rep_btn" : "build_stat_wnd_b_btn";
  AddButton(m_stagesTab, kStagesTabId, stagesTab);
  m_tabImages[1].CreateFromSection(kTabImageIds + 1, nullptr, this, kWndStyleKeyedBlit,
                                   GuiStore().FindSection(stagesTab));
  // Artefacts (interaction level 1) and the repair variant get no destroy button; HasDestroyButton
  // tells which case holds from the button's parent.
  if (!IsRepairVariant() && building->interaction_level != 1)
    AddButton(m_destroy, kDestroyId, "build_stat_wnd_destroy_btn");

  plat::Rect viewRect;
  m_pSection->GetRect("build_scroll_rect", viewRect);
  m_stageView.CreateFromId(kStageViewId, viewRect, this, 0, 0);
  // The rows need m_stages and the text font, both set above; UpdateStages needs the rows.
  BuildStageRows();
  UpdateStages();
  UpdateProgress();
  SetPage(1);
  ShowPicture();
  EndCreate(true);
  return Z_OK;
}

void CBuildStatWnd::LoadSprites() {
  // Only empty sprites load, so a restore after a release reloads them and a repeated call does
  // nothing.
  if (m_rateBack.GetFrameCount() == 0) LoadSprite(m_rateBack, m_pSection->GetUInt("rate_back", 0));
  if (m_rateImg.GetFrameCount() == 0) LoadSprite(m_rateImg, m_pSection->GetUInt("rate_img", 0));
}

void CBuildStatWnd::LoadStageTexts(const CInoSection* section) {
  const bool repair = IsRepairVariant();
  const int count = section->GetStoredCount(repair ? "repair_state_count" : "build_state_count");
  for (int i = 1; i <= count; ++i) {
    char key[32];
    // Keys count from 1: with a count of 3 they are "1_build", "2_build" and "3_build". A missing
    // key is skipped, so the later texts move up one place.
    std::snprintf(key, sizeof key, repair ? "%d_repair" : "%d_build", i);
    CWideString text;
    if (section->GetString(key, text)) m_stages.push_back(text);
  }
}

void CBuildStatWnd::BuildStageRows() {
  m_stageView.RemoveAllItems(true);
  m_rows.clear();
  const CInoSection* state = GuiStore().FindSection("build_stat_wnd_state");
  if (state == nullptr) return;
  plat::Rect first, textRect, buttonRect;
  state->GetRect("build_item_rect", first);
  state->GetRect("build_item_text_rect", textRect);
  state->GetRect("build_item_btn_rect", buttonRect);
  // Stages beyond kMaxRows get no row.
  for (size_t i = 0; i < m_stages.size() && i < static_cast<size_t>(kMaxRows); ++i) {
    // Rows stack by the height of build_item_rect: with top 10 and height 24, row 2 starts at 58.
    // The text and button rects are offsets within the row.
    const int dy = first.top + static_cast<int>(i) * first.Height();
    const int dx = first.left;
    auto* label = new CTextLabel;
    const plat::Rect lr{textRect.left + dx, textRect.top + dy, textRect.right + dx, textRect.bottom + dy};
    label->CreateWithFont(kRowTextIds + static_cast<int32_t>(i), lr, &m_stageView, kWndStyleKeyedBlit, m_pTextFont,
                          m_stages[i].c_str(), kLabelAlignLeft, m_nTextColor);
    m_stageView.AddItem(label, 0);
    auto* button = new CImageButton;
    const plat::Rect br{buttonRect.left + dx, buttonRect.top + dy, buttonRect.right + dx, buttonRect.bottom + dy};
    button->CreateFromSection(kRowButtonIds + static_cast<int32_t>(i), &br, &m_stageView, 0, state);
    // The stage buttons only show state; clicks on them are not taken.
    button->m_bInputEnabled = 0;
    m_stageView.AddItem(button, 0);
    m_rows.push_back(button);
  }
  m_stageView.UpdateLayout(false, true);
}

void CBuildStatWnd::ShowPicture() {
  if (m_pType == nullptr) return;
  char key[32];
  // With orientation 2 the key is "2_build_wnd_img".
  std::snprintf(key, sizeof key, "%d_build_wnd_img", m_nOrientation);
  m_picture.CreateFromIds(kPictureId, &m_rcPicture, this, kWndStyleKeyedBlit, m_pType->GetUInt(key, 0), 0,
                          kPictureTicksPerFrame);
}

void CBuildStatWnd::UpdateStages() {
  const int b = m_pBuilding->m_nScriptB;
  for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
    // With B = 2, rows 0 and 1 are disabled, row 2 is pressed and the rest are released. A B
    // beyond the rows disables them all.
    const int32_t state = i < b ? kButtonDisabled : i == b ? kButtonPressed : kButtonReleased;
    // The state is set only when it changes, so a refresh does not reset each button again.
    if (m_rows[i]->GetState() != state) m_rows[i]->SetState(state, false);
  }
}

void CBuildStatWnd::UpdateProgress() {
  const int a = m_pBuilding->m_nScriptA;
  CWideString text;
  text.Format(u"%d %%", a);
  m_rateLabel.SetText(text);
  m_rcProgress = m_rcRate;
  // The negative factor makes this left + width × A / 100: a width of 200 and A of 40 give right =
  // left + 80.
  m_rcProgress.right = m_rcRate.left - static_cast<int>(m_rcRate.Width() * a * -0.01);
  // Close goes through RequestCloseOnce, so a check that repeats on every refresh still sends a
  // single request.
  if (a == 100 || (IsRepairVariant() && m_pBuilding->CurItemState != kStateRepair)) Close(0);
}

void CBuildStatWnd::SetPage(int page) {
  if (page != 0 && page != 1) return;
  const bool info = page == 0;
  m_infoTab.SetState(info ? kButtonDisabled : kButtonReleased, false);
  m_stagesTab.SetState(info ? kButtonReleased : kButtonDisabled, false);
  m_tabImages[0].m_bVisible = info ? 1 : 0;
  m_tabImages[1].m_bVisible = info ? 0 : 1;
  m_info.Show(info);
  m_stageView.m_bVisible = m_destroy.m_bVisible = info ? 0 : 1;
  m_nPage = page;
}

void CBuildStatWnd::Close(intptr_t sender) { RequestCloseOnce(sender, kCloseValue); }

ZRESULT CBuildStatWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, false);
  const int X = x + m_rcWindow.left, Y = y + m_rcWindow.top;
  if (m_rateBack.GetFrameCount() > 0)
    m_rateBack.Draw(target, -1, X + m_rcRate.left, Y + m_rcRate.top, nullptr, plat::kBlitKeySrc);
  // Nothing is stretched at 0 %, where the progress rect has no width.
  if (m_rateImg.GetFrameCount() > 0 && m_rcProgress.Width() > 0) {
    const plat::Rect bar{m_rcProgress.left + X, m_rcProgress.top + Y, m_rcProgress.right + X, m_rcProgress.bottom + Y};
    m_rateImg.DrawStretched(target, -1, &bar, nullptr, plat::kBlitKeySrc);
  }
  return Z_OK;
}

ZRESULT CBuildStatWnd::Tick(uint32_t) {
  m_back.Tick();
  m_rateBack.Tick();
  // The sprites keep animating while the close request is pending, but no further refresh runs.
  if (IsClosing()) return Z_OK;
  // Counting down from 30, the refresh first runs when the counter reaches 0 and then restarts at
  // kRefreshTicks.
  if (--m_nRefresh <= 0) {
    m_nRefresh = kRefreshTicks;
    UpdateStages();
    UpdateProgress();
  }
  return Z_OK;
}

intptr_t CBuildStatWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  // A 0 from the dialog pattern ends the message here.
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_rateBack.Release(true);
      m_rateImg.Release(true);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      LoadSprites();
      return kWndAnswer;
    case kWndMsgClick:
      // Once a close is pending, clicks do nothing, so exit or destroy cannot act twice.
      if (IsClosing()) return 0;
      if (a == kExitId) {
        Close(p);
      } else if (a == kDestroyId) {
        OpenBox("message_box_qerry", kMsgBoxId,
                SectionText(m_pSection, "mess_box_del_question1", u"\\n \\n Destroy ?").c_str(), kBoxStyleQuestion);
      } else if (a == kInfoTabId) {
        SetPage(0);
      } else if (a == kStagesTabId) {
        SetPage(1);
      }
      return 0;
    case kWndMsgBoxAnswer:
      if (a == kMsgBoxAnswerOk && !IsClosing()) {
        // Hidden at once, before the close request is handled.
        m_bVisible = 0;
        m_pBuilding->StartDestroy();
        Close(0);
      }
      return kWndAnswer;
    default:
      return kWndAnswer;
  }
}
