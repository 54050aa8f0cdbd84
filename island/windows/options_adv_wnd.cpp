/*
 * Turns the island's draw options into the choices of two three-button radio groups and a check
 * box, and turns the controls' state back into options. SetDrawOptions must come before Create,
 * which reads the choices from m_nDrawOptions and binds the radios to m_nSky and m_nNight and the
 * check box to m_bFrameRate. OK or exit hides the dialog and hands BuildDrawOptions' result to the
 * owner through CloseSelf; cancel closes quietly.
 */
#include "island/windows/options_adv_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"

namespace {

const char* const kSkySections[3] = {"options_adv_wnd_sky_low_radio", "options_adv_wnd_sky_med_radio",
                                     "options_adv_wnd_sky_high_radio"};
const char* const kNightSections[3] = {"options_adv_wnd_night_off_radio", "options_adv_wnd_night_low_radio",
                                       "options_adv_wnd_night_high_radio"};
// The bit of each choice (1..3).
const uint32_t kSkyBits[3] = {kDrawSkyLow, kDrawSkyMedium, kDrawSkyHigh};
const uint32_t kNightBits[3] = {kDrawNightOff, kDrawNightLow, kDrawNightHigh};
// The bits the window rebuilds.
constexpr uint32_t kRebuiltBits = 0xFFF;

// The choice (1..3) of the first of the bits set, `otherwise` when none is.
int32_t ChoiceOf(uint32_t options, const uint32_t (&bits)[3], int32_t otherwise) {
  // Bits are tried in array order, so options with both the low and the high sky bit set give 1.
  for (int i = 0; i < 3; ++i)
    if (options & bits[i]) return i + 1;
  return otherwise;
}

// The bit of a choice; anything but 1..3 counts as the middle one.
uint32_t BitOf(int32_t choice, const uint32_t (&bits)[3]) {
  // The members' starting value -1, for instance, yields bits[1].
  return choice >= 1 && choice <= 3 ? bits[choice - 1] : bits[1];
}

}  // namespace

COptionsAdvWnd::COptionsAdvWnd() : CDialogWnd("options_adv_wnd") {}

COptionsAdvWnd::~COptionsAdvWnd() {
  if (GetFocusWnd() == this) SetFocus(nullptr);
}

int32_t COptionsAdvWnd::SkyChoiceOf(uint32_t options) { return ChoiceOf(options, kSkyBits, 2); }

int32_t COptionsAdvWnd::NightChoiceOf(uint32_t options) { return ChoiceOf(options, kNightBits, 2); }

ZRESULT COptionsAdvWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_nOvershadow = 0;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "options_adv_wnd_exit_btn");
  AddButton(m_ok, kOkId, "options_adv_wnd_ok_btn");
  AddButton(m_cancel, kCancelId, "options_adv_wnd_cancel_btn");
  for (int i = 0; i < 3; ++i) {
    AddButton(m_sky[i], kSkyIds + i, kSkySections[i], kWndStyleKeyedBlit);
    m_sky[i].m_nValue = i + 1;
    m_sky[i].Bind(&m_nSky);
    AddButton(m_night[i], kNightIds + i, kNightSections[i], kWndStyleKeyedBlit);
    m_night[i].m_nValue = i + 1;
    m_night[i].Bind(&m_nNight);
  }
  AddButton(m_frameRate, kFrameRateId, "options_adv_wnd_fps_check", kWndStyleKeyedBlit);
  m_frameRate.Bind(&m_bFrameRate);

  m_sky[0].SetGroupValue(SkyChoiceOf(m_nDrawOptions));
  m_night[0].SetGroupValue(NightChoiceOf(m_nDrawOptions));
  m_frameRate.SetChecked((m_nDrawOptions & kDrawFrameRate) ? 1 : 0);
  // The other buttons of each group show the group's value too.
  for (int i = 1; i < 3; ++i) {
    m_sky[i].SetGroupValue(m_nSky);
    m_night[i].SetGroupValue(m_nNight);
  }
  EndCreate(true);
  return Z_OK;
}

uint32_t COptionsAdvWnd::BuildDrawOptions() {
  // Options 0x1234 keep 0x1000 and lose 0x234 before the chosen bits go in, so no earlier choice
  // in the low twelve bits survives next to the new one.
  uint32_t options = m_nDrawOptions & ~kRebuiltBits;
  options |= BitOf(m_nSky, kSkyBits);
  options |= BitOf(m_nNight, kNightBits);
  if (m_frameRate.IsChecked()) options |= kDrawFrameRate;
  return options;
}

intptr_t COptionsAdvWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  // Messages other than clicks keep the base's handling and answer kWndAnswer.
  if (type != kWndMsgClick) return kWndAnswer;
  if (a == kExitId || a == kOkId) {
    m_bVisible = 0;
    CloseSelf(WM_DRAW_OPTIONS_CHOSEN, static_cast<intptr_t>(BuildDrawOptions()), 0);
  } else if (a == kCancelId) {
    CloseQuietly();
  }
  // Clicks from the radios and the check box land here too and also answer 0.
  return 0;
}
