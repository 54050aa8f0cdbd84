// COptionsAdvWnd: the advanced options dialog behind the options window. It
// edits the graphics bits of the island's draw options: sky quality (radios
// 201-203: low 0x20, medium 0x10, high 0x40), night effect (radios 301-303:
// off 4, low 2, high 1) and the frame-rate display (check box 401, 0x100).
// OK and exit send 65736 (p = the new draw options, a = 0) to the owner;
// cancel closes without an answer. Either way the window deletes itself.
//
// Building the answer clears the low twelve bits of the options it was given
// and sets the chosen ones; bits from 0x1000 up come back unchanged.
//
// Keys of "options_adv_wnd": the dialog pattern's (dialog_wnd.h; no
// overshadow, no sticky header). Sections "options_adv_wnd_exit_btn",
// "options_adv_wnd_ok_btn", "options_adv_wnd_cancel_btn",
// "options_adv_wnd_sky_{low,med,high}_radio",
// "options_adv_wnd_night_{off,low,high}_radio", "options_adv_wnd_fps_check".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_button.h"
#include "island/core/island_world.h"
#include "island/windows/dialog_wnd.h"

// The message that hands new draw options to the options window.
constexpr uint32_t WM_DRAW_OPTIONS_CHOSEN = 65736;


class COptionsAdvWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 18701;
  static constexpr int32_t kOkId = 18801;
  static constexpr int32_t kCancelId = 18802;
  static constexpr int32_t kSkyIds = 201;    // 201..203
  static constexpr int32_t kNightIds = 301;  // 301..303
  static constexpr int32_t kFrameRateId = 401;

  COptionsAdvWnd();
  ~COptionsAdvWnd() override;

  // The options the window opens with (before Create).
  void SetDrawOptions(uint32_t options) { m_nDrawOptions = options; }
  // The dialog pattern's Create (an empty rect: the section's), the buttons
  // and the controls set from the draw options; modal. 0, 0xC8661000
  // without packages, 0xC8660070 without the section.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // 32 from exit, OK or cancel (answers 0); else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The choices the options give: sky 1 low, 2 medium, 3 high; night 1 off,
  // 2 low, 3 high (medium and low when no bit says).
  static int32_t SkyChoiceOf(uint32_t options);
  static int32_t NightChoiceOf(uint32_t options);
  // The options the controls now say, on top of the bits from 0x1000 up.
  uint32_t BuildDrawOptions();

  int32_t GetSkyChoice() const { return m_nSky; }
  int32_t GetNightChoice() const { return m_nNight; }
  CRadioButton& SkyRadio(int i) { return m_sky[i]; }
  CRadioButton& NightRadio(int i) { return m_night[i]; }
  CCheckButton& FrameRateCheck() { return m_frameRate; }

 private:
  CImageButton m_exit;
  CImageButton m_ok;
  CImageButton m_cancel;
  int32_t m_nSky = -1;
  CRadioButton m_sky[3];
  int32_t m_nNight = -1;
  CRadioButton m_night[3];
  int32_t m_bFrameRate = 0;
  CCheckButton m_frameRate;
  uint32_t m_nDrawOptions = kDefaultDrawOptions;
};
