// The window side of CIslandWorld: creation, drawing, input, messages and
// the draw options (the model is in island_world.cpp).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/text_draw.h"
#include "island/core/building.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/core/island_world.h"

#include <memory>
#include "island/windows/build_stat_wnd.h"
#include "island/windows/repair_wnd.h"
#include "island/windows/scrolling_image.h"
#include "island/windows/sky.h"
#include "platform/kit/blit.h"
#include "platform/system/text.h"

namespace {

// Fills the frame whenever no loaded sky exists (DrawScenery), so the backdrop and items are drawn
// over a solid colour instead of whatever the reused frame held.
constexpr uint16_t kSkyPlaceholder = plat::To565(0x5B8FD0);

// Recreates the surface only when it is invalid or of another size, then clears its clip and fills
// it with 0. Returns false only when creation fails.
bool FillBlack(CImageSurface& s, int width, int height) {
  if (!s.IsValid() || s.Width() != width || s.Height() != height) {
    if (!s.Create(width, height)) return false;
  }
  s.SetClip(nullptr);
  s.Fill(0);
  return true;
}

}  // namespace

// ====================================================================== creation

ZRESULT CIslandWorld::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // With no resource package loaded nothing is done, not even the base Create.
  if (g_ResPackList.GetCount() == 0) return ZE_RESNOTREADY;
  CBaseWnd::Create(id, rect, parent, style);
  CInoSection* land = LandscapeStore().FindSection("main_land_1");
  if (land == nullptr) return ZE_NOSECTION;
  LoadLandscape(land);
  LoadScenery(land);
  // Every cell goes back to the default (no item, flags 3), whatever placement ran before Create.
  for (Cell& cell : m_Grid) cell = Cell{};
  if (CInoSection* goods = AddonStore().FindSection("main_gameres")) {
    // Goods load only into an empty table, so a table filled earlier keeps its definitions.
    if (m_Resources.GetCount() == 0) m_Resources.LoadDefinitions(goods);
  }
  ZRESULT result = 0;
  const ZWorldMakers& makers = GetWorldMakers();
  // The maker hands the prototype to the world itself, so only its return is checked here. A
  // missing maker or a null return makes the result fail, yet creation carries on.
  if (m_pPrototype == nullptr) {
    CMapItem* prototype = makers.personPrototype ? makers.personPrototype(*this) : nullptr;
    if (prototype == nullptr) result = ZE_FAIL;
  }
  LoadScoreFont();
  if (makers.mailboxes) makers.mailboxes(*this);
  if (m_pIslandAi == nullptr && makers.islandAi) {
    CWorldAgent* ai = makers.islandAi(*this);
    // Unlike the prototype, a behaviour that cannot be made ends Create at once, leaving the boss,
    // the sound, the draw options and m_bWindow unset.
    if (ai == nullptr) return ZE_FAIL;
    SetIslandAi(ai);
    // The new-participant message is queued only for a behaviour made here; one set before Create
    // gets none.
    PostMessage(new CGameMessage(kMsgNewParticipant, 0, kIslandAi, nullptr));
  }
  if (m_pBoss == nullptr && makers.boss) {
    CWorldAgent* boss = makers.boss(*this);
    if (boss == nullptr) return ZE_FAIL;
    SetBoss(boss);
  }
  // The id is kept so that kWndMsgRestoreSurfaces can reload the sound after a release.
  m_nWndSoundId = land->GetUInt("show_build_rep_wnd_sound", 0);
  if (m_nWndSoundId != 0) m_WndSound.LoadSound(m_nWndSoundId, false);
  // Options set before Create are kept. Only an untouched zero gets the default 17.
  if (m_nDrawFlags == 0) ApplyDrawOptions(kDefaultDrawOptions);
  m_bWindow = true;
  // The focus is the island screen's to give: it joins the tree later.
  return result;
}

// ===================================================================== makers

namespace {
ZWorldMakers g_WorldMakers;
CBitmapFont* g_pScoreFont = nullptr;
}  // namespace

void SetWorldMakers(const ZWorldMakers& makers) { g_WorldMakers = makers; }
const ZWorldMakers& GetWorldMakers() { return g_WorldMakers; }
CBitmapFont* GetScoreFont() { return g_pScoreFont; }

void CIslandWorld::LoadScoreFont() {
  // One font serves every world for the process. A null pointer means it was never made, so a
  // later world tries again.
  if (g_pScoreFont != nullptr) return;
  const CInoSection* section = GuiStore().FindSection("add_scores_font");
  if (section == nullptr) return;
  // Lives for the process, as the fonts of the framework do; one that
  // cannot be made is freed at once.
  auto font = std::make_unique<CBitmapFont>();
  // On failure the unique_ptr frees the font and g_pScoreFont stays null.
  if (CreateFontFromPrefix(g_pWndPackList, font.get(), section, "text") == nullptr) return;
  g_pScoreFont = font.release();
  CBuilding::SetScoreFont(g_pScoreFont);
}

// ===================================================================== scenery

void CIslandWorld::LoadScenery(CInoSection* land) {
  // Sky and backdrop objects are made once and survive ReleaseScenery, which only frees their
  // surfaces.
  if (m_pSky == nullptr) m_pSky = new CSky;
  if (m_pBackdrop == nullptr) m_pBackdrop = new CBackdrop;
  m_pSky->SetSection(LandscapeStore().FindSection("main_sky_1"));
  // Before any sky quality bit is set (Create runs before the default options), the sky starts at
  // kSkyDirect.
  const uint32_t quality = (m_nDrawFlags & kSkyQualityBits) != 0 ? m_nDrawFlags & kSkyQualityBits : kSkyDirect;
  m_pSky->SetQuality(quality, true);
  if (land != nullptr) m_pBackdrop->Load(land);
}

void CIslandWorld::ReleaseScenery() {
  if (m_pSky != nullptr) m_pSky->Release(true);
  if (m_pBackdrop != nullptr) m_pBackdrop->Release();
}

void CIslandWorld::TickScenery() {
  if (m_pSky != nullptr) m_pSky->Update();
  if (m_pSkyBottom != nullptr) m_pSkyBottom->Update();
}

void CIslandWorld::SetSkyQuality(uint32_t quality) {
  // The same quality loaded already has nothing to do again.
  if (m_pSky == nullptr || (m_pSky->IsLoaded() && (m_pSky->GetQuality() & kSkyQualityBits) == quality)) return;
  m_pSky->SetQuality(quality, true);
}

ZRESULT CIslandWorld::MakeSkyBottom() {
  // The old strip is always freed first, so a failed load leaves none. The result is 0 with no
  // section (nothing to scroll), kOutOfMemory when loading fails, and 1 when the strip is made.
  FreeSkyBottom();
  CInoSection* section = LandscapeStore().FindSection("main_sky_1_bottom");
  if (section == nullptr) return 0;
  auto* strip = new CScrollingImage;
  if (ZFailed(strip->Load(section))) {
    delete strip;
    return kOutOfMemory;
  }
  m_pSkyBottom = strip;
  return 1;
}

void CIslandWorld::FreeSkyBottom() {
  delete m_pSkyBottom;
  m_pSkyBottom = nullptr;
}

void CIslandWorld::DrawScenery(CImageSurface& target, CImageSurface* light) {
  // The sky's Draw still runs after the fill when the object exists but is not loaded.
  if (m_pSky == nullptr || !m_pSky->IsLoaded()) target.Fill(kSkyPlaceholder);
  if (m_pSky != nullptr) m_pSky->Draw(target, light);
  if (m_pBackdrop != nullptr) m_pBackdrop->Draw(target);
  const uint32_t quality = m_nDrawFlags & kSkyQualityBits;
  // The strip is drawn only at sky medium or high; at low it is skipped even when made.
  if (m_pSkyBottom != nullptr && (quality == kDrawSkyMedium || quality == kDrawSkyHigh)) m_pSkyBottom->Draw(target);
}

// ================================================================ draw options

uint32_t CIslandWorld::ApplyDrawOptions(uint32_t flags) {
  uint32_t applied = 0;
  // Sizes are at least 1, since the window rectangle may still be empty when this runs.
  const int width = std::max(1, m_rcWindow.Width()), height = std::max(1, m_rcWindow.Height());
  // Night high wins when several night bits are passed. It reports all four low bits (15) as
  // applied.
  if (flags & kDrawNightHigh) {
    m_nDrawFlags = (m_nDrawFlags & ~0xFu) | kDrawNightHigh;
    if (!m_NightLayer.IsValid()) FillBlack(m_NightLayer, width, height);
    // The small light layer is a third of the window's width and a quarter of its height: a
    // 480x272 window gives 160x68. An existing surface keeps its size.
    if (!m_SmallLight.IsValid()) FillBlack(m_SmallLight, std::max(1, width / 3), std::max(1, height / 4));
    applied |= 15;
  } else if (flags & (kDrawNightLow | kDrawNightOff)) {
    const uint32_t mode = (flags & kDrawNightLow) ? kDrawNightLow : kDrawNightOff;
    m_nDrawFlags = (m_nDrawFlags & ~0xFu) | mode;
    m_NightLayer.Destroy();
    m_SmallLight.Destroy();
    applied |= mode;
  }
  // The first quality bit found, in the order medium, low, high, is taken. With none, the sky
  // quality stays unchanged.
  for (uint32_t quality : {kDrawSkyMedium, kDrawSkyLow, kDrawSkyHigh}) {
    if (flags & quality) {
      m_nDrawFlags = (m_nDrawFlags & ~0xF0u) | quality;
      SetSkyQuality(quality);
      applied |= quality;
      break;
    }
  }
  // Unlike night and sky, an absent frame-rate bit clears the option, and the global display flag
  // follows the passed bit.
  if (flags & kDrawFrameRate) {
    m_nDrawFlags |= kDrawFrameRate;
    applied |= kDrawFrameRate;
  } else {
    m_nDrawFlags &= ~kDrawFrameRate;
  }
  g_bShowFrameRate = (flags & kDrawFrameRate) != 0;
  return applied;
}

CImageSurface* CIslandWorld::GetLightSurface(int width, int height) {
  // The layer grows to at least the asked size but never shrinks. At 160x68, asking for 200x50
  // gives 200x68, cleared black. A request that already fits returns the surface untouched, not
  // cleared.
  if ((m_nDrawFlags & 0xF) != kDrawNightHigh) return nullptr;
  if (!m_SmallLight.IsValid() || m_SmallLight.Width() < width || m_SmallLight.Height() < height) {
    const int w = std::max(width, m_SmallLight.IsValid() ? m_SmallLight.Width() : 0);
    const int h = std::max(height, m_SmallLight.IsValid() ? m_SmallLight.Height() : 0);
    if (!FillBlack(m_SmallLight, std::max(1, w), std::max(1, h))) return nullptr;
  }
  return &m_SmallLight;
}

ZRESULT CIslandWorld::CreateSkyBottom() {
  // Passes on MakeSkyBottom's 0, 1 or kOutOfMemory.
  return MakeSkyBottom();
}

ZRESULT CIslandWorld::DeleteSkyBottom() {
  FreeSkyBottom();
  return 1;
}

// ===================================================================== drawing

ZRESULT CIslandWorld::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const int width = m_rcWindow.Width(), height = m_rcWindow.Height();
  if (width <= 0 || height <= 0) return 0;
  // The frame is kept between draws and recreated only on a size change. If creation fails,
  // nothing is drawn and 0 is returned.
  if (!m_Frame.IsValid() || m_Frame.Width() != width || m_Frame.Height() != height) {
    if (!m_Frame.Create(width, height)) return 0;
  }
  DrawWorld(m_Frame);
  return plat::Blit(target, x + m_rcWindow.left, y + m_rcWindow.top, m_Frame);
}

ZRESULT CIslandWorld::DrawWorld(CImageSurface& target) {
  target.SetClip(nullptr);
  const int darkness = g_GameClock.GetDarkness();
  const uint32_t night = m_nDrawFlags & 0xF;
  CImageSurface* light = nullptr;
  // The night layer is refilled black at the target's size on every dark frame, and items draw
  // their lights into it. If the fill fails, light stays null and the shading below is skipped.
  if (darkness > 0 && night == kDrawNightHigh) {
    if (FillBlack(m_NightLayer, target.Width(), target.Height())) {
      m_NightLayer.SetClip(&target.Clip());
      light = &m_NightLayer;
    }
  }
  DrawScenery(target, light);
  for (CMapItem* item : m_Items) item->m_bDrawn = 0;
  for (CMapItem* person : m_People) person->m_bDrawn = 0;
  // The preview is in no list above, yet it is drawn every frame too.
  if (m_pPreview != nullptr) m_pPreview->m_bDrawn = 0;
  // Rows run top to bottom, so items on lower rows are drawn over those above. Cells are stored
  // column by column: column 2, row 5 is index 2*27+5=59. People are drawn only when a grid cell
  // points to them.
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      CMapItem* item = m_Grid[column * kGridRows + row].item;
      // An item's Draw marks it drawn: one that covers several cells draws
      // at the first of them.
      if (item == nullptr || item->m_bDrawn) continue;
      item->Draw(&target, m_Ground.left, m_Ground.top, 0, light);
    }
  }
  if (m_pPreview != nullptr) {
    // The blocked cells are tinted with the can't-place colour at opacity 127 before the preview
    // is drawn over them. The preview's third Draw argument is 1 when the placement test fails.
    if (m_nDebugFlags & kDebugBlockedCells) {
      CPointArray blocked;
      const bool isBlocked = TestPlacement(m_pPreview, &blocked) != 0;
      const uint16_t color = plat::ColorRefTo565(m_nCantPlaceColor);
      for (const ZPoint& cell : blocked) {
        plat::Rect r = plat::Rect::XYWH(m_Ground.left + cell.x * m_nCellW, m_Ground.top + cell.y * m_nCellH,
                                        m_nCellW, m_nCellH);
        plat::FillRect(target, &r, color, 127);
      }
      m_pPreview->Draw(&target, m_Ground.left, m_Ground.top, isBlocked ? 1 : 0, light);
    } else {
      m_pPreview->Draw(&target, m_Ground.left, m_Ground.top, TestPlacement(m_pPreview) != 0 ? 1 : 0, light);
    }
  }
  // Darkness serves as the opacity of the light layer in night mode 1, and of a black fill in mode
  // 2. Mode 4 shades nothing.
  if (darkness > 0) {
    if (night == kDrawNightHigh && light != nullptr) {
      plat::BlitFx fx;
      fx.opacity = static_cast<uint32_t>(darkness);
      light->SetClip(nullptr);
      plat::Blit(target, 0, 0, *light, nullptr, plat::kBlitOpacity, &fx);
    } else if (night == kDrawNightLow) {
      plat::FillRect(target, nullptr, 0, static_cast<uint32_t>(darkness));
    }
  }
  if (m_nDebugFlags & kDebugPanel) DrawDebugPanel(target);
  target.SetClip(nullptr);
  return 0;
}

void CIslandWorld::DrawDebugPanel(CImageSurface& target) {
  std::vector<std::string> lines;
  const int pollution = ComputePollution();
  const int clampedPollution = std::max(0, pollution);
  // Ticks are turned into seconds at 30 per second: the full period 2160 shows as 72 sec.
  const uint32_t tickRate = 30;
  if (clampedPollution == 0) {
    lines.push_back(plat::FormatA("pollution=%d", pollution));
  } else {
    const uint32_t period = DieSpeedPeriod(pollution);
    lines.push_back(plat::FormatA("pollution=%d die_speed_timer=%d %d/%d sec", pollution, static_cast<int>(period),
                                  static_cast<int>(period / tickRate), m_nDieSpeedTimer / static_cast<int>(tickRate)));
  }
  const int economy = ComputeEconomy();
  // The shown income factor is 1 + 0.02 per economy point: economy 25 gives *1.50, and a negative
  // economy shows *1.00.
  lines.push_back(plat::FormatA("economy=%d income_reaction= *%0.2f", economy,
                                1.0 + std::max(0, economy) * 0.02));
  lines.push_back(plat::FormatA("happiness=%d humans=%d", ComputeHappiness(), GetHumanCount()));
  if (CResource* gold = m_Resources.FindByName("gold")) {
    // One person and hour + 1 are the least divisors, so an empty island or hour 0 never divides
    // by zero.
    const int people = std::max(1, GetHumanCount());
    CGameTimeSplit split;
    g_GameClock.SplitTime(split);
    lines.push_back(plat::FormatA("Gold_In:Tot=%d Hum=%.1f Day=%d Hour=%.1f", gold->total_income,
                                  static_cast<double>(gold->income) / people, gold->income,
                                  static_cast<double>(gold->income) / (split.hour + 1)));
  }
  const int load = GetWorkLoad();
  lines.push_back(plat::FormatA("Hum:MayWorkDay=%d AlreadyWorked=%d %s=%d/%d", m_nDailyQuota, total_work_this_day,
                                load >= 7 ? "hard" : "idle", load, 7));
  CBitmapFont* font = GetDefaultFont();
  const int lineHeight = font ? font->Height() : 10;
  int widest = 10;
  for (const std::string& line : lines)
    widest = std::max(widest, font ? font->MeasureText(plat::Utf8ToUtf16(line)) : 6 * static_cast<int>(line.size()));
  // Targets wider than 469 put the panel at 150,80; narrower ones at 22,50.
  const int left = target.Width() > 469 ? 150 : 22, top = target.Width() > 469 ? 80 : 50;
  plat::Rect box = plat::Rect::XYWH(left, top, std::max(14, widest + 4), static_cast<int>(lines.size()) * lineHeight + 3);
  plat::FillRect(target, &box, plat::To565(0xAA783C), 128);
  plat::DrawRectOutline(target, box, 0);
  int y = top + 2;
  for (const std::string& line : lines) {
    DrawDefaultText(target, left + 2, y, plat::Utf8ToUtf16(line).c_str(), 0);
    y += lineHeight;
  }
}

// ======================================================================= input

int32_t CIslandWorld::KeyDown(int32_t code, uint32_t rawKey) {
  // Key 3 writes a snapshot and is not passed on to the screen.
  if (code == 3) {
    WriteSnapshot();
    return 0;
  }
  // The other keys are the screen's (its key cursor).
  return m_pParent != nullptr ? m_pParent->KeyDown(code, rawKey) : 0;
}

void CIslandWorld::CloseItemWindows() {
  // Each window is hidden at once and its deletion is deferred, never queued twice. Resetting both
  // refs and the item leaves the next pick starting fresh.
  for (CWndRef* ref : {&m_StatusWnd, &m_RepairWnd}) {
    if (CBaseWnd* wnd = ref->Get()) {
      wnd->m_bVisible = 0;
      if (!wnd->IsDeletePending()) wnd->DeleteLater();
    }
    ref->Reset();
  }
  m_pWindowItem = nullptr;
}

CBaseWnd* CIslandWorld::OpenItemWindow(int32_t wndId, CMapItem* item, uint32_t style) {
  CBaseWnd* root = CBaseWnd::GetRootWnd();
  if (root == nullptr || item == nullptr) return nullptr;
  // The owner is set before Create, so that a window that finds its work
  // already done asks to close at once.
  if (wndId == kRepairWndId) {
    auto* wnd = new CRepairWnd;
    wnd->m_pOwner = this;
    // A Create returning anything but 0 deletes the window and yields null.
    if (wnd->Create(wndId, plat::Rect{}, root, 0, item, this) == 0) return wnd;
    delete wnd;
  } else if (wndId == kBuildStatWndId) {
    auto* wnd = new CBuildStatWnd;
    wnd->m_pOwner = this;
    if (wnd->Create(wndId, plat::Rect{}, root, style, item) == 0) return wnd;
    delete wnd;
  }
  return nullptr;
}

void CIslandWorld::OpenWindowFor(CMapItem* item) {
  int32_t wndId = 0;
  uint32_t style = 0;
  // Only three states open a window: building (status), repair (status in its repair style) and
  // working (repair window). Any other state opens nothing.
  switch (item->CurItemState) {
    case kStateBuilding:
      wndId = kBuildStatWndId;
      break;
    case kStateRepair:
      wndId = kBuildStatWndId;
      style = kBuildStatRepairStyle;
      break;
    case kStateWorking:
      wndId = kRepairWndId;
      break;
    default:
      return;
  }
  CBaseWnd* wnd = OpenItemWindow(wndId, item, style);
  if (wnd == nullptr) return;
  (wndId == kRepairWndId ? m_RepairWnd : m_StatusWnd) = CWndRef(wnd);
  m_pWindowItem = item;
  // The owner is set and the sound played only once the window has joined a parent or is the root.
  if (wnd->m_pParent != nullptr || wnd == CBaseWnd::GetRootWnd()) {
    wnd->m_pOwner = this;
    if (m_WndSound.IsSoundLoaded()) m_WndSound.PlaySound(1, 30);
  }
}

ZRESULT CIslandWorld::PenDown(int x, int y, const ZPoint*) {
  // From here on, coordinates are relative to the ground rectangle.
  x -= m_Ground.left;
  y -= m_Ground.top;
  if (m_pPreview != nullptr) {
    m_pPreview->SetSelected(0, 0);
    m_pPreview->m_bHitTested = 0;
    // A hit test returns 0 for a hit. A press off the preview does nothing, and a press on it
    // starts a drag that keeps the grab point. The preview stays deselected until PenUp.
    if (m_pPreview->HitTest(x - m_pPreview->m_Rect.left, y - m_pPreview->m_Rect.top) != 0) return 0;
    m_bDragging = 1;
    m_DragOffset = ZPoint{x - m_pPreview->m_Rect.left, y - m_pPreview->m_Rect.top};
    return 0;
  }
  // The old selection and its windows go before the search, so a press on empty ground just
  // deselects.
  SelectItem(nullptr, 0);
  CloseItemWindows();
  for (CMapItem* item : m_Items) item->m_bHitTested = 0;
  // Rows run bottom to top, the reverse of the drawing order, so the front-most item under the pen
  // is picked. Only buildings and the two terrain kinds can be picked.
  for (int row = kGridRows - 1; row >= 0; --row) {
    for (int column = 0; column < kGridColumns; ++column) {
      CMapItem* item = m_Grid[column * kGridRows + row].item;
      if (item == nullptr || item->m_bHitTested) continue;
      if (item->m_nKind != kItemBuilding && item->m_nKind != kItemTerrain && item->m_nKind != kItemTerrain2)
        continue;
      // A building marks itself in its own hit test (and refuses a second
      // one); the mark is set here for the others.
      const ZRESULT hit = item->HitTest(x - item->m_Rect.left, y - item->m_Rect.top);
      item->m_bHitTested = 1;
      if (hit != 0) continue;
      SelectItem(item, 0);
      OpenWindowFor(item);
      return 0;
    }
  }
  return 0;
}

ZRESULT CIslandWorld::PenUp(int, int, const ZPoint*) {
  m_bDragging = 0;
  if (m_pPreview != nullptr) m_pPreview->SetSelected(1, 0);
  return 0;
}

ZRESULT CIslandWorld::PenMove(int x, int y, const ZPoint*) {
  if (!m_bDragging || m_pPreview == nullptr) return 0;
  // A pointer outside the drag rectangle (bounds inclusive) leaves the preview where it is.
  if (x < m_DragRect.left || x > m_DragRect.right || y < m_DragRect.top || y > m_DragRect.bottom) return 0;
  m_pPreview->SetSelected(0, 0);
  ZItemRect& r = m_pPreview->m_Rect;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The size is kept and the corner follows the pen minus the grab offset: ground left 0, pen x
  // 100 and offset 12 give left 88.
  r.left = x - m_Ground.left - m_DragOffset.x;
  r.top = y - m_Ground.top - m_DragOffset.y;
  r.right = r.left + width;
  r.bottom = r.top + height;
  return 0;
}

// ==================================================================== messages

intptr_t CIslandWorld::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // When the base window's handler returns 0, the message is taken there and the world does
  // nothing more.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  switch (type) {
    case kWndMsgClick:
      // 101 comes from the status window and 201 from the repair window. Only the asking window
      // closes; the other window and m_pWindowItem stay.
      if (a == 101 || a == 201) {
        SelectItem(nullptr, 0);
        CWndRef& ref = a == 101 ? m_StatusWnd : m_RepairWnd;
        if (CBaseWnd* wnd = ref.Get()) {
          wnd->m_bVisible = 0;
          if (!wnd->IsDeletePending()) wnd->DeleteLater();
        }
        ref.Reset();
      }
      return 0;
    case kWndMsgReleaseSurfaces:
      // Surfaces and the sound are freed but their objects kept; the frame is remade by the next
      // Draw.
      ReleaseScenery();
      m_WndSound.UnloadSound(true);
      m_NightLayer.Destroy();
      m_SmallLight.Destroy();
      m_Frame.Destroy();
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      // Re-applying the current flags rebuilds the night surfaces for mode 1 and reloads the sky
      // quality.
      ApplyDrawOptions(m_nDrawFlags);
      if (m_pSky != nullptr) m_pSky->Load(false);
      if (m_pBackdrop != nullptr) m_pBackdrop->Load(LandscapeStore().FindSection("main_land_1"));
      if (m_nWndSoundId != 0) m_WndSound.LoadSound(m_nWndSoundId, false);
      return kWndAnswer;
    case WM_EARN_RESOURCE:
      // Passed up unchanged to the island screen.
      return NotifyParent(type, p, a);
    default:
      return kWndAnswer;
  }
}

ZRESULT CIslandWorld::Tick(uint32_t) {
  // Scenery moves only on the window's tick, so the model's own Tick can run without a window.
  TickScenery();
  return Tick();
}
