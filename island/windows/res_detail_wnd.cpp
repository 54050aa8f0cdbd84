/*
 * Runs a panel that fades in over a resource counter and shows one good's name, count, day income
 * and hourly income. Show picks the good, places the panel, restarts a hold of kHoldTicks ticks
 * and starts or turns round a fade-in. Hide starts the fade-out at once or, while a fade runs,
 * leaves a request. Tick moves m_nAlpha by the fade step, acts on that request once the fade-in
 * ends, rewrites only the labels that changed and passes the alpha to the labels. Draw blends the
 * background at m_nAlpha.
 */
#include "island/windows/res_detail_wnd.h"

#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "island/core/resources.h"
#include "platform/kit/blit.h"
#include "platform/system/text.h"

namespace {

constexpr int32_t kDefaultFadeIn = 25;
constexpr int32_t kDefaultFadeOut = -25;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kSecondsPerHour = 3600;

// Upper case for the letters the labels' fonts carry: Latin, Latin-1 and
// Cyrillic.
WCHAR ToUpper(WCHAR c) {
  // Below 0x80 the platform's ASCII rule applies; 0xF7 has no capital and is skipped. The two
  // Cyrillic ranges move by different offsets, so 0x451 becomes 0x401.
  if (c < 0x80) return plat::WideToUpperAscii(c);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
  return c;
}

// Formats one integer with a printf-style pattern: %lu for the count, %d for the incomes.
CWideString Number(const WCHAR* format, int64_t value) {
  CWideString s;
  s.Format(format, value);
  return s;
}

}  // namespace

CResDetailWnd::CResDetailWnd() { m_nZOrder = kZOrder; }

CResDetailWnd::~CResDetailWnd() = default;

int32_t CResDetailWnd::HourIncome(int32_t dayIncome, uint32_t gameSeconds) {
  // The hour counts from the start of the game day, 0 to 23, so the divisor is never 0. At 90000
  // seconds the day is 3600 seconds old, the hour is 1, and an income of 50 gives 25.
  const int32_t hour = static_cast<int32_t>((gameSeconds % kSecondsPerDay) / kSecondsPerHour);
  return dayIncome / (hour + 1);
}

ZRESULT CResDetailWnd::LoadImages() {
  // Both sprites are released first, so a reload on the restore message starts empty. Without a
  // `sprite` id or pack the result is Z_OK with no background, and Draw then draws nothing.
  m_back.Release(true);
  m_backAlpha.Release(true);
  const uint32_t id = m_pSection->GetUInt("sprite", 0);
  CResPack* pack = id != 0 ? g_pWndPackList->FindPack(id) : nullptr;
  if (pack == nullptr) return Z_OK;  // no background
  ZRESULT r = m_back.LoadFromPack(pack, id);
  if (ZFailed(r)) {
    m_back.Release(true);
    return r;
  }
  const uint32_t alphaId = m_pSection->GetUInt("sprite_a", 0);
  CResPack* alphaPack = alphaId != 0 ? g_pWndPackList->FindPack(alphaId) : nullptr;
  if (alphaPack == nullptr) return Z_OK;
  r = m_backAlpha.LoadFromPack(alphaPack, alphaId);
  // A failed alpha load keeps the background, which Draw then blits colour-keyed, and returns the
  // error.
  if (ZFailed(r)) m_backAlpha.Release(true);
  return r;
}

ZRESULT CResDetailWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection("res_detail_wnd");
  if (m_pSection == nullptr) return ZE_NOSECTION;
  m_rcSection = rect;
  // m_rcSection also keeps the top that Show adds the menu's y to.
  if (rect.IsEmpty()) m_pSection->GetRect("rect", m_rcSection);
  m_nZOrder = kZOrder;
  CBaseWnd::Create(id, m_rcSection, parent, style);
  // The image result is returned only after the fonts and labels exist, so a window whose images
  // failed still has its labels.
  const ZRESULT loaded = LoadImages();

  m_pTextFont = CreateFontFromPrefix(g_pWndPackList, &m_textFontStore, m_pSection, "text");
  m_pNameFont = CreateFontFromPrefix(g_pWndPackList, &m_nameFontStore, m_pSection, "name");
  ZColorRef textColor = 0, nameColor = 0;
  m_pSection->GetColor("text_color", textColor);
  m_pSection->GetColor("name_color", nameColor);
  const int32_t fadeIn = m_pSection->GetInt("fade_in_speed", kDefaultFadeIn);
  const int32_t fadeOut = m_pSection->GetInt("fade_out_speed", kDefaultFadeOut);
  // A step of 0 would never end its fade, one of the wrong sign would never
  // reach its end: both keep their direction.
  m_nFadeIn = fadeIn != 0 ? std::abs(fadeIn) : kDefaultFadeIn;
  // For example, a fade_in_speed of -10 gives 10 and a fade_out_speed of 30 gives -30.
  m_nFadeOut = fadeOut != 0 ? -std::abs(fadeOut) : kDefaultFadeOut;

  // A label's slot is its id minus kCountId, 0 to 3. Both income labels use the text font with the
  // name colour.
  struct LabelSpec {
    int32_t id;
    const char* rectKey;
    CBitmapFont* font;
    ZColorRef color;
  } const specs[4] = {{kCountId, "text_rect", m_pTextFont, textColor},
                      {kNameId, "name_rect", m_pNameFont, nameColor},
                      {kDayId, "day_inc_rect", m_pTextFont, nameColor},
                      {kHourId, "hour_inc_rect", m_pTextFont, nameColor}};
  for (const LabelSpec& s : specs) {
    plat::Rect r;
    m_pSection->GetRect(s.rectKey, r);
    m_labels[s.id - kCountId].CreateWithFont(s.id, r, this, kWndStyleKeyedBlit, s.font, s.id == kCountId ? u"0" : u"",
                                             kLabelAlignCenter, s.color);
  }
  m_bMakeUpper = m_pSection->GetBool("name_make_upper", false);
  // The window starts hidden at alpha 0, so ApplyOpacity hides the labels too.
  m_bVisible = 0;
  ApplyOpacity();
  return loaded;
}

void CResDetailWnd::Show(int x, int y, CResource* resource) {
  m_pResource = resource;
  m_bVisible = 1;
  m_bHideRequest = false;
  // A fade-out under way turns round: the stylus is down again.
  if ((m_nFade == 0 && m_nAlpha == 0) || m_nFade < 0) m_nFade = m_nFadeIn;
  if (resource != nullptr) {
    // The top is the section's, moved by the menu's: calling again never
    // moves it further.
    MoveTo(x + resource->layout.press.left, m_rcSection.top + y);
    // A null good leaves the position and labels as they were. Tick stops rewriting them because
    // m_pResource is null.
    CWideString name = resource->title;
    if (m_bMakeUpper) {
      CWideString upper;
      for (const WCHAR* c = name.c_str(); *c != 0; ++c) upper += ToUpper(*c);
      name = upper;
    }
    Label(kNameId).SetText(name);
    // All labels are rewritten, so switching goods never leaves the old good's numbers.
    WriteLabels(true);
  }
  m_nHold = kHoldTicks;
  ApplyOpacity();
}

void CResDetailWnd::Hide() {
  // The fade-out starts here only when the panel is shown and not fading. Otherwise the request is
  // stored: Tick calls Hide again when a fade-in ends, and Show clears the request.
  if (m_nFade == 0 && m_nAlpha > 0) {
    m_bHideRequest = false;
    m_nFade = m_nFadeOut;
  } else {
    m_bHideRequest = true;
  }
}

void CResDetailWnd::WriteLabels(bool all) {
  const CResource* r = m_pResource;
  if (r == nullptr) return;
  // Unless all is set, a value is formatted again only when it differs from the last one written.
  // The hour income is recomputed on each call because the game clock moves.
  if (all || r->count != m_nShownCount) {
    m_nShownCount = r->count;
    Label(kCountId).SetText(Number(u"%lu", r->count));
  }
  if (all || r->income != m_nShownDay) {
    m_nShownDay = r->income;
    Label(kDayId).SetText(Number(u"%d", r->income));
  }
  const int32_t hour = HourIncome(r->income, g_GameClock.GetGameTime());
  if (all || hour != m_nShownHour) {
    m_nShownHour = hour;
    Label(kHourId).SetText(Number(u"%d", hour));
  }
}

void CResDetailWnd::ApplyOpacity() {
  for (CTextLabel& label : m_labels) {
    // Opacity 0 is a plain blit for a window: a label of a panel at 0 is not
    // drawn at all.
    label.m_bVisible = m_nAlpha > 0 ? 1 : 0;
    label.m_nOpacity = m_nAlpha >= 255 ? 0 : m_nAlpha;
  }
}

ZRESULT CResDetailWnd::Tick(uint32_t) {
  // The hold counts down on every tick, whether the panel is fading or not.
  if (m_nHold > 0) --m_nHold;
  if (m_nFade > 0) {
    // With step 25 the alpha runs 25, 50 ... 250, then 275 is clamped to 255: eleven ticks.
    m_nAlpha += m_nFade;
    if (m_nAlpha < 0) {
      m_nAlpha = 0;
      m_nFade = 0;
    } else if (m_nAlpha >= 256) {
      m_nAlpha = 255;
      m_nFade = 0;
    }
    // A Hide received during the fade-in starts its fade-out now, but the fade-out still waits for
    // the hold to reach 0.
    if (m_nFade == 0 && m_bHideRequest) Hide();
  } else if (m_nFade < 0 && m_nHold == 0) {
    // From 255 with step -25 the alpha reaches -20 on the eleventh tick. It is clamped to 0, and
    // the panel hides and forgets its good before any label refresh.
    m_nAlpha += m_nFade;
    if (m_nAlpha < 0 || m_nAlpha > 255) {
      m_nAlpha = m_nAlpha < 0 ? 0 : 255;
      m_nFade = 0;
      m_bVisible = 0;
      m_pResource = nullptr;
      ApplyOpacity();
      return Z_OK;
    }
  }
  if (m_pResource != nullptr) WriteLabels(false);
  ApplyOpacity();
  return Z_OK;
}

ZRESULT CResDetailWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const CImageSurface* back = m_back.GetFrameSurface(0);
  // The opacity flag is set only below 255, so a fully faded-in panel blits without blending. The
  // background is alpha-blended when there is an alpha image and colour-keyed otherwise.
  if (back == nullptr || m_nAlpha <= 0) return Z_OK;
  plat::BlitFx fx;
  fx.opacity = static_cast<uint32_t>(m_nAlpha);
  const uint32_t opacity = m_nAlpha < 255 ? plat::kBlitOpacity : 0;
  const int px = x + m_rcWindow.left, py = y + m_rcWindow.top;
  if (const CImageSurface* alpha = m_backAlpha.GetFrameSurface(0))
    plat::AlphaBlit(target, px, py, *back, nullptr, *alpha, nullptr, opacity, &fx);
  else
    plat::Blit(target, px, py, *back, nullptr, plat::kBlitKeySrc | opacity, &fx);
  return Z_OK;
}

ZRESULT CResDetailWnd::PenDown(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CResDetailWnd::PenUp(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CResDetailWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CResDetailWnd::PenMove(int, int, const ZPoint*) { return Z_OK; }

intptr_t CResDetailWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    m_back.Release(true);
    m_backAlpha.Release(true);
  } else if (type == kWndMsgRestoreSurfaces && m_pSection != nullptr && g_pWndPackList != nullptr) {
    LoadImages();
  }
  return kWndAnswer;
}
