// COptionsWnd: the island game's options dialog. Four graphics presets as
// radio buttons (low, medium, high, custom), the sound and music volumes as
// two bars the stylus sets directly, the island's name (changed through the
// keyboard window) and a button to the advanced options.
//
//  - OK and exit apply the preset to the draw options, hand them to the
//    island (ApplyDrawOptions), store them in the user-settings value
//    `options.draw_options` and store the speaker's volumes in the registry
//    (the screen saver's own values in screen-saver mode).
//  - Cancel puts the volumes back as they were when the window opened.
//  - Whichever way it closes, the owner receives 32 with a = 17701, and the
//    window deletes itself.
//  - A name typed in the keyboard window (65737) is stored at once in
//    `main.island_name`, so cancel keeps it; new draw options from the
//    advanced window (65736) replace the window's and select their preset.
//
// Presets set the low byte of the draw options: low 0x24, medium 0x12, high
// 0x11; custom keeps what the advanced window chose; the bits above the low
// byte (the frame-rate display 0x100) stay.
//
// Volume bars: a tap at x on a bar {l, t, r, b} sets trunc((x - l) / (r - l)
// × 64) (0 for a bar without width); a drag keeps setting it with x held
// inside the bar; each bar shows the part of its image left of the volume.
// A music volume above 4 starts the game music when it is not playing.
//
// Keys of "options_wnd" besides the dialog pattern's (dialog_wnd.h; the
// header drag is never sticky): `sound_vol_rect`, `music_vol_rect`,
// `sound_vol_img`, `music_vol_img`, `player_name_rect` (no label without
// it), `player_name_font`, `player_name_font_a`, `player_name_font_chars`,
// `player_name_color`. Sections "options_wnd_{exit,ok,cancel,change,
// advanced}_btn" and "options_wnd_{low,med,high,custom}_radio".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/image_button.h"
#include "framework/ui/text_label.h"
#include "island/windows/dialog_wnd.h"

class COptionsWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 17701;
  static constexpr int32_t kOkId = 17801;
  static constexpr int32_t kCancelId = 17802;
  static constexpr int32_t kChangeNameId = 17805;
  static constexpr int32_t kAdvancedId = 17806;
  static constexpr int32_t kPresetIds = 101;  // 101..104
  static constexpr int32_t kNameLabelId = 201;
  static constexpr int32_t kKeyboardWndId = 19800;
  static constexpr int32_t kAdvancedWndId = 17800;
  enum Preset : int32_t { kPresetLow = 1, kPresetMedium = 2, kPresetHigh = 3, kPresetCustom = 4 };

  COptionsWnd();
  ~COptionsWnd() override;

  // The dialog pattern's Create (an empty rect: the section's), buttons,
  // presets from the island's draw options, the speaker's volumes, the bars
  // and the name; modal. 0, 0xC8661000 without packages, 0xC8660070 without
  // the section.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Header drag, or a volume set on a bar. 0.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  // 21 and 22 (also the bar images), 32 from the buttons (answers 0),
  // 65736 and 65737; else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The preset the draw options say (custom when none fits).
  static int32_t PresetOf(uint32_t options);
  // The draw options with a preset applied (custom, or anything but 1..3
  // and -1, changes nothing; -1 counts as high).
  static uint32_t ApplyPreset(uint32_t options, int32_t preset);
  // The volume a tap at x gives on a bar from l to r (0..64).
  static int32_t VolumeAt(int x, int l, int r);

  int32_t GetPreset() const { return m_nPreset; }
  uint32_t GetDrawOptions() const { return m_nDrawOptions; }
  const CWideString& GetIslandName() const { return m_sName; }
  CRadioButton& PresetRadio(int i) { return m_presets[i]; }
  CTextLabel& NameLabel() { return m_label; }

 protected:
  // The island's draw options: the current world's once it has applied
  // some, else the user-settings value `options.draw_options`. False when
  // there are none.
  virtual bool ReadIslandDrawOptions(uint32_t* options) const;
  // Hands new draw options to the current world (CIslandWorld::
  // ApplyDrawOptions: night mode, sky quality, frame-rate display); without
  // a world only the frame-rate display follows them.
  virtual void ApplyIslandDrawOptions(uint32_t options);

 private:
  struct Bar {
    plat::Rect rect;
    CSprite sprite;
    uint32_t id = 0;
    int32_t dragging = 0;
  };
  // Sets a volume from a bar tap (music: may start the game music).
  void SetVolumeFromBar(Bar& bar, bool music, int x);
  void DrawBar(plat::Surface& target, int x, int y, Bar& bar, int volume);
  // OK / exit (keep) or cancel; p is handed on to the owner.
  void Close(bool keep, intptr_t p);
  void OpenKeyboard();
  void OpenAdvanced();
  void TakeName(const CWideString& name);

  CImageButton m_exit;
  CImageButton m_ok;
  CImageButton m_cancel;
  CImageButton m_change;
  CImageButton m_advanced;
  int32_t m_nPreset = -1;
  CRadioButton m_presets[4];
  int32_t m_nSavedSoundVolume = 64;
  int32_t m_nSavedMusicVolume = 64;
  Bar m_sound;
  Bar m_music;
  uint32_t m_nDrawOptions = 0x11;
  CWideString m_sName;
  // The font goes after the label that draws with it.
  CBitmapFont m_font;
  CTextLabel m_label;
  int32_t m_bHasLabel = 0;
};
