/*
 * Builds and runs the repair dialog for one building, with three pages: info, repair (a slider
 * picks the target energy and rows show the cost) and destroy (rows show what demolition returns).
 * Create reads the layout and sets the slider to 100, or to the building's next fixed repair step.
 * It then builds both row lists from the building's resource list. Every 31 ticks and on each
 * slider change, UpdateEnergy lays out the energy bar, repair bar and slider, and
 * UpdateRepairAmounts refreshes the costs. UpdateEnergy also requests the close once the energy is
 * 0 or the building stops working. Repair checks the island limits and the stock before spending
 * and starting the repair. Destroy runs only after an OK in the question box, credits the returns
 * and starts demolition. Both end with Close, which hands this window and 201 to the owner.
 */
#include "island/windows/repair_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/gfx/text_draw.h"
#include "framework/ui/message_box.h"
#include "island/core/building.h"
#include "island/core/island_world.h"
#include "island/core/resources.h"

namespace {

constexpr uint32_t kSliderStyle = kScrollStyleHorizontal | kWndStyleKeyedBlit;
constexpr int kRefreshTicks = 30;
// Ticks per frame of the building picture's animation.
constexpr int kPictureTicksPerFrame = 10;
// The energy image holds two frames per band: frame 2×band for the current energy and 2×band+1 for
// the repair part.
constexpr int kMaxBands = 4;

const char* const kTabSections[3] = {"repair_wnd_i_btn", "repair_wnd_rep_btn", "repair_wnd_del_btn"};

// Truncation towards zero into an unsigned amount; what is below 0 (a
// target a fraction under the energy) or not a number is none.
uint32_t TruncUnsigned(double v) {
  // The negated comparison catches negatives, zero and NaN alike; values at or above the 32-bit
  // maximum clamp to it.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

// Truncates towards zero without clamping, e.g. 85.4 gives 85; used for pixel widths and the
// slider's low end.
int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

CRepairWnd::CRepairWnd() : CDialogWnd("repair_wnd") {
  SetWritesPosition(true);
}

CRepairWnd::~CRepairWnd() {
  m_repairRows.Clear(m_repairView);
  m_returnRows.Clear(m_returnView);
}

// =================================================================== formulas

uint32_t CRepairWnd::RepairAmount(double target, double energy, uint32_t build, double costFactor, bool artefact) {
  // Example: target 80, energy 50.5, build 200, factor 1.0 gives part 0.295 and amount 59. For an
  // artefact this rounds up to the next whole thousand above: 59 gives 1000 and 2000 gives 3000.
  // Even 0 gives 1000.
  const double part = std::max(0.0, (target - energy) * 0.01);
  uint32_t amount = TruncUnsigned(part * build * costFactor);
  if (artefact) amount = (amount / 1000 + 1) * 1000;
  return amount;
}

double CRepairWnd::ReturnBase(double energy, int towerLevel, const CIntArray* steps) {
  // Without a tower level of at least 1, or without fixed steps, the full energy is returned.
  if (towerLevel < 1 || steps == nullptr) return energy;
  // Subtracts the highest step below the energy: steps {25, 50, 75} and energy 60 give 10. Energy
  // 20 has no step below it and gives 20.
  for (int i = steps->GetSize() - 1; i >= 0; --i)
    if ((*steps)[i] < energy) return energy - (*steps)[i];
  return energy;
}

int CRepairWnd::EnergyBand(double energy, const int (&limits)[4], int frames) {
  // Bands come from the image's frames, two per band, at most 4: 5 frames give 2 bands.
  const int bands = std::min(kMaxBands, frames / 2);
  int band = 0;
  // The first limit at or above the energy picks the band; energy above every limit leaves band 0.
  // Example: limits {25, 50, 75, 100} and energy 60 give band 2, clamped to 1 when the image has
  // only 2 bands.
  for (int i = 0; i < kMaxBands; ++i)
    if (energy <= limits[i]) {
      band = i;
      break;
    }
  // An image with fewer bands than limits shows its last band above them.
  if (band >= bands) band = std::max(0, bands - 1);
  return band;
}

// ===================================================================== create

ZRESULT CRepairWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CMapItem* building,
                           CIslandWorld* world) {
  // Both failures return before BeginCreate touches the window.
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (building == nullptr || world == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_pBuilding = building;
  m_pWorld = world;
  m_pType = building->m_pTypeSection;
  // Only a CBuilding supplies an orientation; other map items keep the member's default for the
  // picture key.
  if (const auto* b = dynamic_cast<const CBuilding*>(building)) m_nOrientation = b->GetOrientation();
  m_pSection->GetRect("orientation_rect", m_rcPicture);

  m_pTextFont = CreateFontFromPrefix(g_pWndPackList, &m_textFontStore, m_pSection, "text");
  m_pSection->GetColor("text_color", m_nTextColor);
  m_info.Create(this, m_pSection, kInfoIds, m_pTextFont, m_nTextColor, SectionText(m_pType, "info_text", u"none"));

  // The energy.
  m_pEnergyFont = CreateFontFromPrefix(g_pWndPackList, &m_energyFontStore, m_pSection, "energy_text");
  m_pSection->GetColor("energy_text_color", m_nEnergyColor);
  m_pSection->GetRect("energy_rect", m_rcEnergy);
  // The current-energy rect starts with zero width; UpdateEnergy gives it its real right edge.
  m_rcCurEnergy = plat::Rect{m_rcEnergy.left, m_rcEnergy.top, m_rcEnergy.left, m_rcEnergy.bottom};
  plat::Rect labelRect;
  m_pSection->GetRect("energy_text_rect", labelRect);
  m_energyLabel.CreateWithFont(kEnergyLabelId, labelRect, this, kWndStyleKeyedBlit, m_pEnergyFont, u"0 %",
                               kLabelAlignCenter, m_nEnergyColor);
  m_pSection->GetFourInts("energy_img_switch", m_nBandLimits);

  // The slider: no track, the released look also for disabled.
  m_pSection->GetRect("slider_rect", m_rcSlider);
  const uint32_t released = m_pSection->GetUInt("slider_rel", 0), pressed = m_pSection->GetUInt("slider_pr", 0);
  m_slider.CreateFromIds(kSliderId, m_rcSlider, this, kSliderStyle, 0, released, released, pressed, nullptr);
  // A provisional range and value; UpdateEnergy narrows the range to run from the energy up to
  // 100.
  m_slider.SetRange(1, 100);
  m_slider.SetValue(100);

  m_pSection->GetFourInts("repair_text_param", m_nTipParam);
  LoadSprites();

  AddButton(m_exit, kExitId, "repair_wnd_exit_btn");
  for (int i = 0; i < 3; ++i) {
    AddButton(m_tabs[i], kInfoTabId + i, kTabSections[i]);
    m_tabImages[i].CreateFromSection(kTabImageIds + i, nullptr, this, kWndStyleKeyedBlit,
                                     GuiStore().FindSection(kTabSections[i]));
  }
  AddButton(m_destroy, kDestroyId, "repair_wnd_destroy_btn");
  AddButton(m_repair, kRepairId, "repair_wnd_repair_btn");

  // The world's tower level is used only for interaction level 1; -1 marks any other building,
  // which AskDestroy and ReturnBase treat differently from 0.
  m_nTowerLevel = building->interaction_level == 1 ? world->GetTowerLevel() : -1;
  // With fixed steps the thumb cannot be dragged and the value jumps to the first step above the
  // energy, or to the last step if none is above. Steps {25, 50, 100} with energy 40 give 50.
  if (building->fixed_repair_step.GetSize() > 0) {
    m_pSteps = &building->fixed_repair_step;
    m_slider.SetThumbState(kThumbDisabled, false);
    const double energy = Energy();
    int value = (*m_pSteps)[m_pSteps->GetSize() - 1];
    for (int i = 0; i < m_pSteps->GetSize(); ++i)
      if ((*m_pSteps)[i] > energy) {
        value = (*m_pSteps)[i];
        break;
      }
    m_slider.SetValue(value);
  }

  plat::Rect viewRect;
  m_pSection->GetRect("rep_scroll_rect", viewRect);
  m_repairView.CreateFromId(kRepairViewId, viewRect, this, 0, 0);
  BuildRows(m_repairRows, m_repairView, "rep_item_", false);
  UpdateRepairAmounts();
  m_returnImage.CreateFromSection(kReturnImageId, nullptr, this, kWndStyleKeyedBlit,
                                  GuiStore().FindSection("repair_wnd_get_res_img"));
  m_pSection->GetRect("get_scroll_rect", viewRect);
  m_returnView.CreateFromId(kReturnViewId, viewRect, this, 0, 0);
  // The return list (true) skips goods without a positive rate; the repair list keeps them all.
  BuildRows(m_returnRows, m_returnView, "get_item_", true);
  UpdateReturnAmounts();
  // UpdateEnergy clamps the slider to the energy; at energy 0, or with a building not working, it
  // already requests the close here.
  UpdateEnergy();
  SetPage(m_nPage);
  LoadBuildingImage();
  EndCreate(true);
  return Z_OK;
}

void CRepairWnd::LoadSprites() {
  // Each sprite loads only when empty, so restoring surfaces reloads just what is missing.
  if (m_energyBack.GetFrameCount() == 0) LoadSprite(m_energyBack, m_pSection->GetUInt("energy_back", 0));
  if (m_energyImg.GetFrameCount() == 0) LoadSprite(m_energyImg, m_pSection->GetUInt("energy_img", 0));
  if (m_tip.GetFrameCount() == 0) LoadSprite(m_tip, m_pSection->GetUInt("repair_text_img", 0));
  if (m_tipAlpha.GetFrameCount() == 0) LoadSprite(m_tipAlpha, m_pSection->GetUInt("repair_text_img_a", 0));
}

void CRepairWnd::LoadBuildingImage() {
  if (m_picture.GetFrameCount() > 0 || m_pType == nullptr) return;
  char key[32];
  // The key carries the orientation, e.g. orientation 2 gives "2_build_wnd_img".
  std::snprintf(key, sizeof key, "%d_build_wnd_img", m_nOrientation);
  // The animation is set only when the load succeeded.
  if (LoadSprite(m_picture, m_pType->GetUInt(key, 0)))
    m_picture.SetAnimation(1, kPictureTicksPerFrame, 1, 0, 0);
}

void CRepairWnd::BuildRows(CResourceRows& rows, CScrollView& view, const char* prefix, bool returns) {
  rows.Clear(view);
  const CItemResourceList* list = m_pBuilding->GetResourceList();
  // With no resource list or no earn-button section both row lists stay empty, so repairs cost
  // nothing and demolition returns nothing.
  if (list == nullptr || GuiStore().FindSection("building_wnd_earn_btn") == nullptr) return;
  rows.ReadLayout(m_pSection, prefix);
  CResourceTable& table = m_pWorld->GetResources();
  // The row index is the list position, so skipped entries leave gaps; entries past kMaxRows are
  // ignored.
  for (int i = 0; i < list->GetSize() && i < kMaxRows; ++i) {
    ZItemResource* entry = (*list)[i];
    CResource* good = FindEntryGood(table, entry);
    if (good == nullptr) continue;
    // The entry's own rate wins when positive; otherwise the good's destroy_return_rate is used.
    const double rate = entry->return_rate > 0.0 ? entry->return_rate : good->destroy_return_rate;
    if (returns && !(rate > 0.0)) continue;
    ZResourceRow& row = rows.Add(view, i, good, m_pTextFont, m_nTextColor, u"");
    // The entry's build amount is the base for both the repair cost and the return.
    row.amount = entry->build;
    row.rate = rate;
  }
  view.UpdateLayout(false, true);
}

// ==================================================================== updates

double CRepairWnd::Energy() const { return m_pBuilding->m_dEnergy; }

void CRepairWnd::UpdateEnergy() {
  const double energy = Energy();
  int target = m_slider.GetValue();
  CWideString text;
  text.Format(u"%.1f %%", energy);
  m_energyLabel.SetText(text);

  const int width = m_rcEnergy.Width();
  m_rcCurEnergy = m_rcEnergy;
  // Example: width 200 and energy 42.7 give a bar 85 pixels wide (85.4 truncated).
  m_rcCurEnergy.right = m_rcEnergy.left + Trunc(width * energy * 0.01);
  m_nBand = EnergyBand(energy, m_nBandLimits, m_energyImg.GetFrameCount());

  plat::Rect slider = m_rcSlider;
  // Only the left edge moves: it sits at the current energy's end, less the layout's gap between
  // the slider's and the energy bar's right edges.
  slider.left = m_rcCurEnergy.right - std::abs(m_rcSlider.right - m_rcEnergy.right);
  const plat::Rect& now = m_slider.m_rcWindow;
  if (slider.left != now.left || slider.top != now.top || slider.right != now.right || slider.bottom != now.bottom)
    m_slider.SetRect(&slider);

  // The slider runs from the energy to 100; a target below the energy
  // starts at the energy. (At energy 100 the range is empty: the slider
  // keeps the value 100.)
  const int low = Trunc(energy);
  if (m_slider.GetMin() != low || m_slider.GetMax() != 100) m_slider.SetRange(low, 100);
  // The comparison uses the unrounded energy: at 42.7 the range is 42..100, and a target of 40 or
  // 42 becomes 42.
  m_slider.SetValue(target < energy ? low : target);
  target = m_slider.GetValue();

  m_rcRepairBar = m_rcCurEnergy;
  m_rcRepairBar.left = m_rcCurEnergy.right;
  // The repair bar runs from the energy's end to the target's pixel: target 80 on width 200 ends
  // 160 pixels from the left.
  m_rcRepairBar.right = m_rcEnergy.left + Trunc(width * target * 0.01);

  // Because Tick calls this, the window closes by itself when the building's energy reaches 0 or
  // it leaves the working state.
  if (energy == 0.0 || m_pBuilding->CurItemState != kStateWorking) Close();
}

void CRepairWnd::UpdateRepairAmounts() {
  const double energy = Energy(), target = m_slider.GetValue();
  const bool artefact = m_pBuilding->interaction_level == 1;
  for (ZResourceRow& row : m_repairRows.Rows())
    CResourceRows::ShowAmount(
        row, RepairAmount(target, energy, row.amount, m_pBuilding->m_dEnergyCostFactor, artefact));
}

void CRepairWnd::UpdateReturnAmounts() {
  const double base = ReturnBase(Energy(), m_nTowerLevel, m_pSteps);
  for (ZResourceRow& row : m_returnRows.Rows())
    CResourceRows::ShowAmount(row, TruncUnsigned(row.amount * base * 0.01 * row.rate), false);
}

void CRepairWnd::SetPage(int page) {
  if (page < 0 || page > 2) return;
  for (int i = 0; i < 3; ++i) {
    m_tabs[i].SetState(i == page ? kButtonDisabled : kButtonReleased, false);
    m_tabImages[i].m_bVisible = i == page ? 1 : 0;
  }
  m_info.Show(page == 0);
  // The repair page shows its button, rows and slider; the destroy page shows its button, return
  // rows and image.
  m_repair.m_bVisible = m_repairView.m_bVisible = m_slider.m_bVisible = page == 1 ? 1 : 0;
  m_destroy.m_bVisible = m_returnView.m_bVisible = m_returnImage.m_bVisible = page == 2 ? 1 : 0;
  m_nPage = page;
}

void CRepairWnd::Close() { RequestCloseOnce(reinterpret_cast<intptr_t>(this), kCloseValue); }

// ==================================================================== actions

void CRepairWnd::Repair() {
  // All three limits depend on the world's current tower level.
  const int level = m_pWorld->GetTowerLevel();
  const int maxPollution = m_pBuilding->GetMaxRepairPollution(level);
  const int minEconomy = m_pBuilding->GetMinRepairEconomy(level);
  const int minHappiness = m_pBuilding->GetMinRepairHappiness(level);
  const int pollution = m_pWorld->ComputePollution();
  const int economy = m_pWorld->ComputeEconomy();
  const int happiness = m_pWorld->ComputeHappiness();
  CWideString list;
  auto addLine = [&](const char* key, const WCHAR* fallback, int limit, int now) {
    CWideString line;
    line.Format(SectionText(m_pType, key, fallback).c_str(), limit, now);
    list += line;
  };
  // A maximum pollution of 9999999 and minimums of 0 add no line to the box.
  if (maxPollution != 9999999)
    addLine("mess_box_poll_err", u"\\n-Island pollution less then %d. Now is %d", maxPollution, pollution);
  if (minEconomy != 0) addLine("mess_box_econ_err", u"\\n-Island economy at least %d. Now is %d", minEconomy, economy);
  if (minHappiness != 0)
    addLine("mess_box_happ_err", u"\\n-People happiness at least %d. Now is %d", minHappiness, happiness);
  // Any failed limit stops the repair; the box appears only when some line was listed, otherwise
  // the return is silent.
  if (pollution >= maxPollution || economy < minEconomy || happiness < minHappiness) {
    if (!list.IsEmpty()) {
      CWideString text = SectionText(m_pType, "mess_box_min_max_head", u"\\nFor repair you need:");
      text += list;
      NewMessageBox("message_box_info3", kMsgBoxId, text.c_str(), kBoxStyleInfo, nullptr);
    }
    return;
  }

  const double energy = Energy(), target = m_slider.GetValue();
  // The target must beat the energy by at least 0.5: energy 42.7 and target 43 do nothing.
  if (target < energy + 0.5) return;
  const bool artefact = m_pBuilding->interaction_level == 1;
  for (const ZResourceRow& row : m_repairRows.Rows()) {
    // Every row is checked before any is spent. The type's mess_box_err1 wins, then the window's,
    // then the built-in text.
    if (row.good->count < RepairAmount(target, energy, row.amount, m_pBuilding->m_dEnergyCostFactor, artefact)) {
      const CWideString text = SectionText(
          m_pType, "mess_box_err1", SectionText(m_pSection, "mess_box_err1", u"\\n \\n Not enough resources!").c_str());
      NewMessageBox("message_box_info", kMsgBoxId, text.c_str(), kBoxStyleError, nullptr);
      return;
    }
  }
  // The amounts are recomputed with the same inputs as the check, so the building is charged
  // exactly what was checked.
  for (const ZResourceRow& row : m_repairRows.Rows())
    row.good->Spend(RepairAmount(target, energy, row.amount, m_pBuilding->m_dEnergyCostFactor, artefact));
  m_pBuilding->StartRepair(target);
  Close();
}

void CRepairWnd::AskDestroy() {
  // Tower level 0 occurs only for an interaction-level-1 building on a world at level 0; such a
  // building cannot be destroyed.
  if (m_nTowerLevel == 0) {
    OpenBox("message_box_info", kMsgBoxId,
            SectionText(m_pType, "mess_box_artefact_del_err", u"\\n \\n Can`t destroy artefact!").c_str(),
            kBoxStyleError);
    return;
  }
  const bool artefact = m_nTowerLevel >= 1;
  const CWideString text = artefact
                               ? SectionText(m_pType, "mess_box_artefact_del_question1", u"\\n \\n Destroy artefact?")
                               : SectionText(m_pType, "mess_box_del_question1", u"\\n \\n Destroy ?");
  // The answer comes back as the box-answer message, which calls Destroy on OK.
  OpenBox("message_box_qerry", kQuestionBoxId, text.c_str(), kBoxStyleQuestion);
}

void CRepairWnd::Destroy() {
  // Guards against a second answer destroying twice.
  if (IsClosing()) return;
  m_bVisible = 0;
  const double base = ReturnBase(Energy(), m_nTowerLevel, m_pSteps);
  // Uses the same return formula as UpdateReturnAmounts, so the credit matches the rows shown.
  for (const ZResourceRow& row : m_returnRows.Rows()) row.good->Add(TruncUnsigned(row.amount * base * 0.01 * row.rate));
  m_pBuilding->StartDestroy();
  Close();
}

// ============================================================ draw, tick, input

ZRESULT CRepairWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, false);
  const int X = x + m_rcWindow.left, Y = y + m_rcWindow.top;
  // Turns a window-relative rect into target coordinates.
  auto moved = [X, Y](const plat::Rect& r) { return plat::Rect{r.left + X, r.top + Y, r.right + X, r.bottom + Y}; };
  if (m_energyBack.GetFrameCount() > 0)
    m_energyBack.Draw(target, -1, X + m_rcEnergy.left, Y + m_rcEnergy.top, nullptr, plat::kBlitKeySrc);
  if (m_picture.GetFrameCount() > 0)
    m_picture.Draw(target, -1, X + m_rcPicture.left, Y + m_rcPicture.top, nullptr, plat::kBlitKeySrc);
  const int frames = m_energyImg.GetFrameCount();
  // The current-energy frame is stretched over the bar only when that frame exists and the bar has
  // width.
  if (frames > 2 * m_nBand && m_rcCurEnergy.Width() > 0) {
    const plat::Rect bar = moved(m_rcCurEnergy);
    m_energyImg.DrawStretched(target, 2 * m_nBand, &bar, nullptr, plat::kBlitKeySrc);
  }
  if (m_slider.m_bVisible) {
    if (frames > 2 * m_nBand + 1 && m_rcRepairBar.Width() > 0) {
      const plat::Rect bar = moved(m_rcRepairBar);
      m_energyImg.DrawStretched(target, 2 * m_nBand + 1, &bar, nullptr, plat::kBlitKeySrc);
    }
    // The tip follows the thumb while it is held: it is centred on the repair bar's end, shifted
    // by m_nTipParam[2], with its bottom at the bar's top plus m_nTipParam[3].
    if (m_bThumbHeld && m_tip.GetFrameCount() > 0) {
      int w = 0, h = 0;
      m_tip.GetFrameSize(&w, &h, -1);
      const int tipX = X + m_rcRepairBar.right + m_nTipParam[2] - w / 2;
      const int tipY = Y + m_rcRepairBar.top + m_nTipParam[3] - h;
      // The alpha sprite's first frame serves as the mask when present; otherwise the tip is drawn
      // with a colour key.
      if (m_tipAlpha.GetFrameCount() > 0 && m_tipAlpha.GetFrameSurface(0) != nullptr)
        m_tip.DrawAlpha(target, -1, tipX, tipY, nullptr, *m_tipAlpha.GetFrameSurface(0), nullptr);
      else
        m_tip.Draw(target, -1, tipX, tipY, nullptr, plat::kBlitKeySrc);
      CWideString text;
      text.Format(u"%d %%", m_slider.GetValue());
      const int textX = tipX + w / 2 + m_nTipParam[0], textY = tipY + m_nTipParam[1];
      plat::BlitFx fx;
      fx.color = m_nEnergyColor;
      // A colour of 0 draws the font's own colours without a fill.
      const uint32_t flags = m_nEnergyColor != 0 ? plat::kBlitColorFill : 0;
      if (m_pEnergyFont != nullptr)
        DrawBitmapText(target, textX, textY, text.c_str(), m_pEnergyFont, plat::kTextCenter, 0, flags, &fx);
      else
        DrawDefaultText(target, textX, textY, text.c_str(), m_nEnergyColor, plat::kTextCenter);
    }
  }
  return Z_OK;
}

ZRESULT CRepairWnd::Tick(uint32_t) {
  // Both animations keep running while the window closes; only the refresh stops.
  m_back.Tick();
  m_energyBack.Tick();
  if (IsClosing()) return Z_OK;
  if (--m_nRefresh < 0) {
    m_nRefresh = kRefreshTicks;
    UpdateRepairAmounts();
    UpdateEnergy();
  }
  return Z_OK;
}

intptr_t CRepairWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_picture.Release(true);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      LoadSprites();
      LoadBuildingImage();
      return kWndAnswer;
    case kWndMsgClick:
      if (IsClosing()) return 0;
      // Tab ids map to pages, starting with the info tab as page 0.
      if (a >= kInfoTabId && a <= kDestroyTabId) {
        SetPage(static_cast<int>(a - kInfoTabId));
      } else if (a == kExitId) {
        Close();
      } else if (a == kDestroyId) {
        AskDestroy();
      } else if (a == kRepairId) {
        Repair();
      } else if (a >= kRowButtonIds && a < kRowButtonIds + kMaxRows) {
        if (ZResourceRow* row = m_repairRows.FindByButton(a)) RequestEarn(m_pOwner, row->good);
      }
      return 0;
    case kWndMsgPressed:
    case kWndMsgReleased:
      // The held flag is what makes Draw show the tip.
      if (a == kSliderId) m_bThumbHeld = type == kWndMsgPressed;
      return kWndAnswer;
    case kWndMsgSliderChanged:
      if (a == kSliderId && !IsClosing()) {
        UpdateEnergy();
        UpdateRepairAmounts();
      }
      return kWndAnswer;
    case kWndMsgBoxAnswer: {
      const auto* box = reinterpret_cast<const CBaseWnd*>(p);
      // Only an OK from the destroy question triggers Destroy; other boxes and answers are
      // ignored.
      if (box != nullptr && box->m_nId == kQuestionBoxId && a == kMsgBoxAnswerOk) Destroy();
      return kWndAnswer;
    }
    default:
      return kWndAnswer;
  }
}
