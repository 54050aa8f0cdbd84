/*
 * Runs the main options dialog: a graphics preset radio group, two volume bars worked by the pen,
 * the island name, and buttons that open the advanced and name dialogs. Create reads the draw
 * options from the current world or the user settings, and it keeps the speaker's volumes for
 * cancel to restore. Volume changes reach the speaker at once. Options and names come back from
 * the child dialogs as WM_DRAW_OPTIONS_CHOSEN and WM_ISLAND_NAME_EDITED. OK or exit applies the
 * preset, pushes the options to the world and writes options and volumes to the user settings.
 */
#include "island/windows/options_wnd.h"

#include <algorithm>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/core/island_world.h"
#include "island/windows/options_adv_wnd.h"
#include "island/windows/options_keyb_wnd.h"

namespace {

const char* const kPresetSections[4] = {"options_wnd_low_radio", "options_wnd_med_radio", "options_wnd_high_radio",
                                        "options_wnd_custom_radio"};
// The low byte each of the presets low, medium and high sets.
const uint32_t kPresetBytes[3] = {kDrawSkyLow | kDrawNightOff, kDrawSkyMedium | kDrawNightLow,
                                  kDrawSkyMedium | kDrawNightHigh};
constexpr uint32_t kPresetMask = 0xFF;
constexpr int kMaxVolume = 64;
// Above this music volume the game music plays.
constexpr int kSilentMusicVolume = 4;
constexpr int kMusicVolume = 64;
const WCHAR kDefaultName[] = u"Island";

bool Inside(const plat::Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Writes a value of the user settings, replacing the old one; nothing
// without the section.
template <class Write>
void Rewrite(const char* section, const char* key, Write write) {
  if (CInoSection* s = UserStore().FindSection(section); s && s->IsWritable()) {
    s->DeleteKey(key);
    write(*s, key);
  }
}

}  // namespace

COptionsWnd::COptionsWnd() : CDialogWnd("options_wnd") {}

COptionsWnd::~COptionsWnd() {
  if (GetFocusWnd() == this) SetFocus(nullptr);
}

// Presets are tried in order, and each only needs its bits to be present. Sky medium with both
// night low and night high set matches 2 first, while sky medium with night high alone gives 3.
int32_t COptionsWnd::PresetOf(uint32_t options) {
  for (int i = 0; i < 3; ++i)
    if ((options & kPresetBytes[i]) == kPresetBytes[i]) return i + 1;
  return kPresetCustom;
}

uint32_t COptionsWnd::ApplyPreset(uint32_t options, int32_t preset) {
  // -1 counts as high. Any other value outside low..high, such as custom, leaves the options
  // unchanged. Otherwise the low byte is replaced, and the bits from 0x100 up are kept.
  if (preset == -1) preset = kPresetHigh;
  if (preset < kPresetLow || preset > kPresetHigh) return options;
  return (options & ~kPresetMask) | kPresetBytes[preset - 1];
}

int32_t COptionsWnd::VolumeAt(int x, int l, int r) {
  if (r <= l) return 0;
  // With l 10 and r 110, x 60 gives 50/100*64 = 32. An x left of l goes negative and clamps to 0,
  // and r <= l answers 0 before any division.
  const double v = static_cast<double>(x - l) / static_cast<double>(r - l) * 64.0;
  return std::clamp(static_cast<int32_t>(v), 0, kMaxVolume);
}

bool COptionsWnd::ReadIslandDrawOptions(uint32_t* options) const {
  // Nonzero flags of the current world win, and zero falls through to the saved options. Without a
  // saved draw_options, *options is left as it was and false comes back.
  if (const CIslandWorld* world = CIslandWorld::Current()) {
    if (world->GetDrawFlags() != 0) {
      *options = world->GetDrawFlags();
      return true;
    }
  }
  const CInoSection* s = UserStore().FindSection("options");
  if (s == nullptr || s->FindValue("draw_options") == nullptr) return false;
  *options = s->GetUInt("draw_options", *options);
  return true;
}

void COptionsWnd::ApplyIslandDrawOptions(uint32_t options) {
  if (CIslandWorld* world = CIslandWorld::Current())
    world->ApplyDrawOptions(options);
  else
    g_bShowFrameRate = (options & kDrawFrameRate) != 0;
}

ZRESULT COptionsWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  AddButton(m_exit, kExitId, "options_wnd_exit_btn");
  AddButton(m_ok, kOkId, "options_wnd_ok_btn");
  AddButton(m_cancel, kCancelId, "options_wnd_cancel_btn");
  AddButton(m_change, kChangeNameId, "options_wnd_change_btn");
  AddButton(m_advanced, kAdvancedId, "options_wnd_advanced_btn");
  for (int i = 0; i < 4; ++i) {
    AddButton(m_presets[i], kPresetIds + i, kPresetSections[i], kWndStyleKeyedBlit);
    m_presets[i].m_nValue = i + 1;
    m_presets[i].Bind(&m_nPreset);
  }
  ReadIslandDrawOptions(&m_nDrawOptions);
  for (CRadioButton& radio : m_presets) radio.SetGroupValue(PresetOf(m_nDrawOptions));

  if (g_pSpeaker != nullptr) {
    m_nSavedSoundVolume = g_pSpeaker->volumeSounds();
    m_nSavedMusicVolume = g_pSpeaker->volumeMusics();
  }
  m_pSection->GetRect("sound_vol_rect", m_sound.rect);
  m_pSection->GetRect("music_vol_rect", m_music.rect);
  m_sound.id = m_pSection->GetUInt("sound_vol_img", 0);
  m_music.id = m_pSection->GetUInt("music_vol_img", 0);
  LoadSprite(m_sound.sprite, m_sound.id);
  LoadSprite(m_music.sprite, m_music.id);

  m_sName = kDefaultName;
  if (const CInoSection* main = UserStore().FindSection("main")) main->GetString("island_name", m_sName);
  plat::Rect nameRect;
  if (m_pSection->GetRect("player_name_rect", nameRect)) {
    CBitmapFont* font = CreateFontFromSection(g_pWndPackList, &m_font, m_pSection, "player_name_font",
                                              "player_name_font_a", "player_name_font_chars");
    ZColorRef color = 0;
    m_pSection->GetColor("player_name_color", color);
    m_label.CreateWithFont(kNameLabelId, nameRect, this, kWndStyleKeyedBlit, font, m_sName.c_str(), kLabelAlignCenter,
                           color);
    m_bHasLabel = 1;
  }
  EndCreate(true);
  return Z_OK;
}

void COptionsWnd::SetVolumeFromBar(Bar& bar, bool music, int x) {
  const int32_t volume = VolumeAt(x, bar.rect.left, bar.rect.right);
  if (g_pSpeaker == nullptr) return;
  if (!music) {
    g_pSpeaker->volumeSounds(volume);
    return;
  }
  g_pSpeaker->volumeMusics(volume);
  // Music starts only when the volume rises above 4 and none is playing; Close stops it at 4 or
  // below, the same threshold.
  if (volume > kSilentMusicVolume && !g_GameMusic.IsMusicPlaying()) {
    g_GameMusic.LoadMusic(g_GameMusic.GetMusicId(), false);
    g_GameMusic.PlayMusic(0, kMusicVolume);
  }
}

ZRESULT COptionsWnd::PenDown(int x, int y, const ZPoint* screenPt) {
  // Presses in the header go to the dialog's own handling. Otherwise the bars take the press,
  // sound before music, and the base never sees it.
  if (Inside(m_rcHeader, x, y)) return CDialogWnd::PenDown(x, y, screenPt);
  if (Inside(m_sound.rect, x, y)) {
    SetVolumeFromBar(m_sound, false, x);
    m_sound.dragging = 1;
  } else if (Inside(m_music.rect, x, y)) {
    SetVolumeFromBar(m_music, true, x);
    m_music.dragging = 1;
  }
  return Z_OK;
}

ZRESULT COptionsWnd::PenMove(int x, int y, const ZPoint* screenPt) {
  if (m_bDragging) return CDialogWnd::PenMove(x, y, screenPt);
  // The pen is clamped to the bar, so dragging past either end holds the volume at 0 or 64 instead
  // of stopping the update. Only one bar drags, because PenDown sets only one flag.
  if (m_sound.dragging) SetVolumeFromBar(m_sound, false, std::clamp(x, m_sound.rect.left, m_sound.rect.right));
  else if (m_music.dragging) SetVolumeFromBar(m_music, true, std::clamp(x, m_music.rect.left, m_music.rect.right));
  return Z_OK;
}

ZRESULT COptionsWnd::PenUp(int x, int y, const ZPoint* screenPt) {
  m_sound.dragging = 0;
  m_music.dragging = 0;
  return CDialogWnd::PenUp(x, y, screenPt);
}

void COptionsWnd::DrawBar(plat::Surface& target, int x, int y, Bar& bar, int volume) {
  if (bar.sprite.GetFrameCount() == 0) return;
  // A bar 128 wide at volume 32 shows its left 64 pixels. Volume 0 gives width 0 and skips the
  // draw, but Tick still runs.
  const plat::Rect source{0, 0, bar.rect.Width() * volume / kMaxVolume, bar.rect.Height()};
  if (source.right > 0)
    bar.sprite.Draw(target, -1, x + m_rcWindow.left + bar.rect.left, y + m_rcWindow.top + bar.rect.top, &source,
                    plat::kBlitKeySrc);
  bar.sprite.Tick();
}

ZRESULT COptionsWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, true);
  // The bars follow the speaker's live volumes, not the saved ones, so a drag shows at once.
  if (g_pSpeaker != nullptr) {
    DrawBar(target, x, y, m_sound, g_pSpeaker->volumeSounds());
    DrawBar(target, x, y, m_music, g_pSpeaker->volumeMusics());
  }
  return Z_OK;
}

void COptionsWnd::Close(bool keep, intptr_t p) {
  m_bVisible = 0;
  if (keep) {
    // The preset's bits go into the options first, so OK after choosing a preset keeps them even
    // without the advanced dialog.
    m_nDrawOptions = ApplyPreset(m_nDrawOptions, m_nPreset);
    ApplyIslandDrawOptions(m_nDrawOptions);
    Rewrite("options", "draw_options", [&](CInoSection& s, const char* key) { s.SetUInt(key, m_nDrawOptions); });
    if (g_pSpeaker != nullptr) {
      WriteSoundVolume(g_pSpeaker->volumeSounds());
      WriteMusicVolume(g_pSpeaker->volumeMusics());
    }
  } else if (g_pSpeaker != nullptr) {
    g_pSpeaker->volumeSounds(m_nSavedSoundVolume);
    g_pSpeaker->volumeMusics(m_nSavedMusicVolume);
  }
  // This is checked after either branch, so cancelling back to a low saved music volume also stops
  // and unloads the music.
  if (g_pSpeaker != nullptr && g_pSpeaker->volumeMusics() <= kSilentMusicVolume) {
    g_GameMusic.StopMusic();
    g_GameMusic.UnloadMusic(true);
  }
  CloseSelf(kWndMsgClick, p, kExitId);
}

void COptionsWnd::OpenKeyboard() {
  auto* keyboard = new COptionsKeybWnd;
  keyboard->SetText(m_bHasLabel ? m_label.m_text.c_str() : m_sName.c_str());
  // The dialog joins the root, not this window. A failed Create deletes it here, and a successful
  // one leaves it to delete itself on closing.
  if (ZFailed(keyboard->Create(kKeyboardWndId, plat::Rect{}, GetRootWnd(), 0))) {
    delete keyboard;
    return;
  }
  keyboard->m_pOwner = this;
}

void COptionsWnd::OpenAdvanced() {
  // The chosen preset is folded in first, so the advanced dialog opens showing that preset's sky
  // and night bits.
  m_nDrawOptions = ApplyPreset(m_nDrawOptions, m_nPreset);
  auto* advanced = new COptionsAdvWnd;
  advanced->SetDrawOptions(m_nDrawOptions);
  if (ZFailed(advanced->Create(kAdvancedWndId, plat::Rect{}, GetRootWnd(), 0))) {
    delete advanced;
    return;
  }
  advanced->m_pOwner = this;
}

void COptionsWnd::TakeName(const CWideString& name) {
  m_sName = name;
  if (m_bHasLabel) m_label.SetText(name);
  // The name is written to the user settings now, so cancelling the options afterwards does not
  // undo it.
  Rewrite("main", "island_name", [&](CInoSection& s, const char* key) { s.SetString(key, name); });
}

intptr_t COptionsWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      // The bar sprites are kept on release, and restore reloads only a sprite that has no frames.
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      if (m_sound.sprite.GetFrameCount() == 0) LoadSprite(m_sound.sprite, m_sound.id);
      if (m_music.sprite.GetFrameCount() == 0) LoadSprite(m_music.sprite, m_music.id);
      return kWndAnswer;
    case kWndMsgClick:
      if (a == kExitId || a == kOkId) Close(true, p);
      else if (a == kCancelId) Close(false, p);
      else if (a == kChangeNameId) OpenKeyboard();
      else if (a == kAdvancedId) OpenAdvanced();
      return 0;
    case WM_DRAW_OPTIONS_CHOSEN:
      m_nDrawOptions = static_cast<uint32_t>(p);
      // Options from the advanced dialog that match no preset put the group on kPresetCustom.
      for (CRadioButton& radio : m_presets) radio.SetGroupValue(PresetOf(m_nDrawOptions));
      return kWndAnswer;
    case WM_ISLAND_NAME_EDITED:
      if (p != 0) TakeName(reinterpret_cast<CBaseWnd*>(p)->m_text);
      return kWndAnswer;
    default:
      return kWndAnswer;
  }
}
