/*
 * The island's screen window: it builds the world window, the main menu, the clock and resource
 * bars and the exit and to-game buttons, keeps the world in the user store's world_save section,
 * and in screen-saver mode hides the bars, turns off world input and draws a clock skin over the
 * picture. Tick drives every timed job through countdowns: backlight, fast-play rates, the game
 * clock, autosave, the blinking clock text, and a one-time run of the environment test lists.
 * g_nScreenSaverMode and g_GameClock are shared with the rest of the game. Create must run first;
 * it calls Build, which runs at most once.
 */
#include "island/core/island_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/test_hooks.h"
#include "framework/app/threaded_app.h"
#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/text_draw.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/core/world_people.h"
#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "platform/system/text.h"
#include "platform/system/time.h"

namespace {

// The stand-in of the earn window's request (see the header).
class CMiniGameRequester : public CBaseWnd {
 public:
  // Prints a line on WM_PLUGIN_RETURNED, hands itself to DeleteLater and answers kWndAnswer; every
  // other message goes to the base window.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type == WM_PLUGIN_RETURNED) {
      std::printf("island: requester told\n");
      std::fflush(stdout);
      DeleteLater();
      return kWndAnswer;
    }
    return CBaseWnd::OnMessage(type, p, a);
  }
};

// Room passed to AddSection when SaveWorld has to make the world_save section.
constexpr uint32_t kWorldSaveRoom = 1024;

// Loads a package image into a plain surface (nothing when the id is 0 or
// missing).
void LoadPackImage(uint32_t id, plat::Surface& out) {
  // Destroyed first, so an id of 0, a missing pack or a failed load leaves the surface empty
  // rather than holding an older image. Only frame 0 of the sprite is copied, and a nonzero
  // LoadFromPack result counts as failure.
  out.Destroy();
  CResPack* pack = (id != 0 && g_pWndPackList != nullptr) ? g_pWndPackList->FindPack(id) : nullptr;
  if (pack == nullptr) return;
  CSprite sprite;
  if (sprite.LoadFromPack(pack, id) != 0) return;
  if (const CImageSurface* frame = sprite.GetFrameSurface(0)) out.CopyFrom(*frame);
}

}  // namespace

CIslandScreen::CIslandScreen() = default;

CIslandScreen::~CIslandScreen() {
  SaveWorld();
  // Focus is dropped here because the focus pointer would otherwise name the member world window
  // being destroyed.
  if (CBaseWnd::GetFocusWnd() == &m_world) CBaseWnd::SetFocus(nullptr);
}

// ==================================================================== creation

ZRESULT CIslandScreen::Build(const plat::Rect& rect) {
  // A second Build does nothing and returns 0. When there are no packs, m_bBuilt stays false, so a
  // later call can try again.
  if (m_bBuilt) return 0;
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  m_bBuilt = true;
  // The screen's own rectangle, without joining any tree yet.
  m_rcWindow = rect;
  m_rcVisible = rect;
  ZRESULT hr = m_world.Create(kWorldWndId, rect, this, 0);
  // Only a world that could not be made at all stops the screen: one
  // without its person prototype still holds the island.
  if (hr == ZE_RESNOTREADY || hr == ZE_NOSECTION) return hr;
  StepIt();
  m_mainMenu.SetWorld(&m_world);
  // The main menu and the resources bar (in CreateBars) read the same resource table of the world.
  m_mainMenu.SetResourceTable(&m_world.GetResources());
  m_mainMenu.Create(kMainMenuId, plat::Rect{}, this, 0);
  StepIt();
  hr = CreateBars();
  if (ZFailed(hr)) return hr;
  if (const CInoSection* exit = GuiStore().FindSection("exit_btn")) {
    m_exitButton.CreateFromSection(kExitButtonId, nullptr, this, 0, exit);
    StepIt();
  }
  // The to-game button exists only in mode 2 and starts hidden. Tick shows it once fast play is
  // off, and m_bHasToGame records that it was made.
  if (g_nScreenSaverMode == 2) {
    if (const CInoSection* toGame = GuiStore().FindSection("to_game_btn")) {
      m_toGameButton.CreateFromSection(kToGameButtonId, nullptr, this, 0, toGame);
      m_toGameButton.m_bVisible = 0;
      m_bHasToGame = true;
      StepIt();
    }
  }
  // These are the rates restored after fast play. A tick rate of 0 falls back to the frame rate,
  // so frameRate 30 and tickRate 0 save 30 and 30.
  if (CAppBase* app = CAppBase::Current()) {
    m_nSavedFrameRate = app->GetConfig().frameRate;
    m_nSavedTickRate = app->GetConfig().tickRate != 0 ? app->GetConfig().tickRate : m_nSavedFrameRate;
  }
  LoadWorld();
  // In screen-saver mode the bars are hidden, world input is off, and the sky bottom, clock skin
  // and first clock text are made.
  if (g_nScreenSaverMode != 0) {
    ShowBars(false);
    m_world.m_bInputEnabled = 0;
    m_world.CreateSkyBottom();
    LoadClockSkin();
    FormatClockText();
  }
  return 0;
}

ZRESULT CIslandScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // The same check runs before the base Create, so a screen without packs never joins its parent.
  if (!m_bBuilt && (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0)) return ZE_RESNOTREADY;
  CBaseWnd::Create(id, rect, parent, style | kWndStyleOverlay | kWndStyleReverseHit);
  const ZRESULT hr = Build(rect);
  if (ZFailed(hr)) return hr;
  // Focus goes to the world only when input is enabled, which is never the case in screen-saver
  // mode.
  if (m_world.m_bInputEnabled) CBaseWnd::SetFocus(&m_world);
  return 0;
}

// ================================================================ world store

ZRESULT CIslandScreen::SaveWorld() {
  // A world that never loaded the island must not write over it.
  if (!m_bWorldLoaded) return ZE_FAIL;
  CInoFile& store = UserStore();
  CInoSection* section = store.FindSection("world_save");
  // The section is added only when it is missing and the store holds at least one document; a
  // result of 0 or more means it was added, so it is looked up again. Otherwise Save gets null.
  if (section == nullptr && store.GetDocumentCount() > 0 && store.AddSection(0, "world_save", kWorldSaveRoom) >= 0)
    section = store.FindSection("world_save");
  return m_world.Save(section);
}

ZRESULT CIslandScreen::LoadWorld() {
  // Only a world that loaded may write itself back: an empty one made from
  // a file without its world_save would replace the island on disk.
  const ZRESULT hr = m_world.Load(UserStore().FindSection("world_save"));
  // This flag gates every SaveWorld, including the destructor's and the autosave.
  m_bWorldLoaded = ZSucceeded(hr);
  return hr;
}

// ================================================================= the clock

void CIslandScreen::ClearClockSkin() {
  for (plat::Surface* s : {&m_clockBack, &m_clockBackA, &m_night, &m_nightA}) s->Destroy();
}

void CIslandScreen::LoadClockSkin() {
  const CInoSection* section = GuiStore().FindSection("time_clock_skin");
  if (section == nullptr) return;
  CWideString chars;
  section->GetString("font_chars", chars);
  CWideString folder;
  {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, false);
    // The skin folder comes from the time_skin value of the island's machine key; with no folder,
    // only the section's pack images are used.
    if (key.IsOpen()) key.GetString(folder, u"time_skin", nullptr);
  }
  if (!folder.IsEmpty()) {
    std::string dir = folder.ToUtf8();
    // The folder is nonempty here, so back() is defined; a missing trailing '/' is added.
    if (dir.back() != '/') dir += '/';
    const std::string bmp = dir + "Time_font.bmp", png = dir + "Time_font.png";
    auto font = std::make_unique<CBitmapFont>();
    // The first try uses the BMP as the image and the PNG as its alpha; a non-null result means
    // success. On failure a fresh font is tried with the PNG alone.
    bool made = CreateFontFromFiles(g_pWndPackList, font.get(), plat::Utf8ToUtf16(bmp).c_str(),
                                    plat::Utf8ToUtf16(png).c_str(), chars.c_str()) != nullptr;
    if (!made) {
      // The image alone, without an alpha image.
      font = std::make_unique<CBitmapFont>();
      made = CreateFontFromFiles(g_pWndPackList, font.get(), plat::Utf8ToUtf16(png).c_str(), nullptr,
                                 chars.c_str()) != nullptr;
    }
    // The back and night images come from the folder only when its font was made.
    if (made) {
      m_pSkinFont = std::move(font);
      plat::LoadImageFromFile(dir + "Time_back.png", m_clockBack, &m_clockBackA);
      plat::LoadImageFromFile(dir + "Time_night.png", m_night, &m_nightA);
    }
  }
  // This fallback also runs when the folder's font failed. It uses the section's font resources
  // and the pack ids back, back_a, night and night_a, where 0 leaves a surface empty.
  if (!m_pSkinFont) {
    auto font = std::make_unique<CBitmapFont>();
    if (CreateFontFromSection(g_pWndPackList, font.get(), section, "font", "font_a", "font_chars") != nullptr)
      m_pSkinFont = std::move(font);
    LoadPackImage(section->GetUInt("back", 0), m_clockBack);
    LoadPackImage(section->GetUInt("back_a", 0), m_clockBackA);
    LoadPackImage(section->GetUInt("night", 0), m_night);
    LoadPackImage(section->GetUInt("night_a", 0), m_nightA);
  }
  // The draw font borrows from m_pSkinFont. It is null when no font was made, and DrawOverlay then
  // uses the default text.
  m_pClockFont = m_pSkinFont.get();
}

void CIslandScreen::FormatClockText() {
  const plat::LocalTime now = plat::GetLocalTime();
  std::u16string text;
  if (plat::Is24HourClock()) {
    text = plat::FormatW(u"%02d:%02d", static_cast<int>(now.hour), static_cast<int>(now.minute));
  } else {
    // Hour 0 shows as 12am, 12 as 12pm and 13:05 as "01:05pm".
    const int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
    text = plat::FormatW(u"%02d:%02d%s", hour12, static_cast<int>(now.minute), now.hour < 12 ? u"am" : u"pm");
  }
  // Every other call puts a space in place of the colon, so the colon blinks; Tick calls this once
  // every 31 ticks.
  if (!m_bColon) {
    const size_t colon = text.find(u':');
    if (colon != std::u16string::npos) text[colon] = u' ';
  }
  m_bColon = !m_bColon;
  m_sClockText = CWideString(text.c_str());
}

void CIslandScreen::DrawClockImage(plat::Surface& target, const plat::Surface& image, const plat::Surface& alpha) {
  if (!image.IsValid()) return;
  // The image is centered across the target and sits on its bottom edge: a 480-wide target and a
  // 200-wide image give x = 140.
  const int x = target.Width() / 2 - image.Width() / 2;
  const int y = target.Height() - image.Height();
  if (alpha.IsValid())
    plat::AlphaBlit(target, x, y, image, nullptr, alpha, nullptr);
  else
    plat::Blit(target, x, y, image);
}

ZRESULT CIslandScreen::DrawOverlay(plat::Surface& target, int, int, intptr_t) {
  // Outside screen-saver mode the overlay is only the key cursor.
  if (g_nScreenSaverMode == 0) {
    m_keyCursor.Draw(target, CKeyCursor::ScopeOf(this), &m_world);
    return 0;
  }
  DrawClockImage(target, m_clockBack, m_clockBackA);
  if (m_pClockFont != nullptr) {
    DrawBitmapText(target, target.Width() / 2, target.Height() - m_pClockFont->Height(), m_sClockText.c_str(),
                   m_pClockFont, plat::kTextCenter);
  } else {
    DrawDefaultText(target, 0, target.Height() - 10, m_sClockText.c_str(), 0, plat::kTextLeft);
  }
  // The night image goes last, over the back image and the text, whenever the phase is not day.
  if (g_GameClock.GetPhase() != kPhaseDay) DrawClockImage(target, m_night, m_nightA);
  return 0;
}

// ====================================================================== ticks

void CIslandScreen::SetRates(uint32_t frameRate, uint32_t tickRate) {
  CAppBase* app = CAppBase::Current();
  if (app == nullptr) return;
  app->SetFrameRate(frameRate);
  // The frame rate reaches any app; the tick rate reaches only a threaded one.
  if (auto* threaded = dynamic_cast<CThreadedApp*>(app)) threaded->SetTickRate(tickRate);
}

float CIslandScreen::MeasureTickRate() {
  auto* threaded = dynamic_cast<CThreadedApp*>(CAppBase::Current());
  // 0 means unknown, and Tick then sets the speed to 400 percent.
  return threaded != nullptr ? threaded->GetTickTimer()->ActualRate() : 0.0f;
}

bool CIslandScreen::OnExternalPower() { return IsOnExternalPower(); }

ZRESULT CIslandScreen::Tick(uint32_t) {
  // Every 301 ticks the backlight is set to -1, but only while on external power.
  if (m_nBacklightCountdown > 0) {
    --m_nBacklightCountdown;
  } else {
    m_nBacklightCountdown = 300;
    if (OnExternalPower()) SetBacklightLevel(-1);
  }

  if (g_GameClock.IsFastPlay()) {
    m_world.m_bTicking = 1;
    // On entering fast play, the starting tick rate is measured once, then the frame rate drops to
    // 2 and the tick rate becomes m_nFastTickRate.
    if (!m_bFastPlay) {
      m_fStartTickRate = MeasureTickRate();
      SetRates(2, m_nFastTickRate);
      m_bFastPlay = 1;
    }
    m_fTickRate = MeasureTickRate();
    // The speed is measured against the start: a start of 30 and a measured 60 give 200 percent.
    g_GameClock.SetSpeedPercent(m_fTickRate > 0.0f && m_fStartTickRate > 0.0f
                                    ? static_cast<int32_t>(m_fTickRate / m_fStartTickRate * 100.0f)
                                    : 400);
    if (m_nFastClockCountdown > 0) {
      --m_nFastClockCountdown;
    } else {
      m_nFastClockCountdown = 30;
      // While fast play lasts, the shown time moves on by kGameClockStep every 31 ticks.
      g_GameClock.SetDisplayedTime(g_GameClock.GetDisplayedTime() + kGameClockStep);
    }
  } else {
    m_world.m_bTicking = 1;
    if (g_nScreenSaverMode == 2 && m_bHasToGame) m_toGameButton.m_bVisible = 1;
    // On leaving fast play, the saved rates come back, the fast tick rate resets to 210 and the
    // speed to 100 percent.
    if (m_bFastPlay) {
      SetRates(m_nSavedFrameRate, m_nSavedTickRate);
      m_nFastTickRate = 210;
      m_bFastPlay = 0;
      g_GameClock.SetSpeedPercent(100);
    }
  }

  if (m_nClockCountdown > 0) {
    --m_nClockCountdown;
  } else {
    m_nClockCountdown = 30;
    g_GameClock.AdvanceFromSystemClock();
  }

  // Every 601 ticks the world is saved and the root is asked to save settings.
  if (m_nAutosaveCountdown > 0) {
    --m_nAutosaveCountdown;
  } else {
    m_nAutosaveCountdown = 600;
    SaveWorld();
    if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = kCmdSaveSettings;
  }

  if (g_nScreenSaverMode != 0) {
    if (m_nClockTextCountdown > 0) {
      --m_nClockTextCountdown;
    } else {
      m_nClockTextCountdown = 30;
      FormatClockText();
    }
  }

  // The test lists and the minigame request run on the first tick only, after Build has loaded the
  // world. A new request text replaces any earlier one.
  if (!m_bTicked) {
    m_bTicked = true;
    BuildFromEnvironment();
    RepairFromEnvironment();
    if (const char* request = TestHook("ZEPH_MINIGAME_REQUEST")) {
      auto* requester = new CMiniGameRequester;
      requester->Create(2, plat::Rect{}, this, 0);
      CBaseWnd::PushModal(requester);
      delete m_pRequestText;
      m_pRequestText = new CWideString(plat::Utf8ToUtf16(request).c_str());
      m_bRequestValid = 1;
      m_nPendingCommand = 3;
    }
  }
  return 0;
}

namespace {

// Runs `entry` on each ';'-separated entry of the environment variable and
// prints "island: <said> <how many entries answered true>"; nothing when the
// variable is unset or empty.
void RunEnvironmentList(const char* variable, const char* said, const std::function<bool(const char*)>& entry) {
  const char* list = TestHook(variable);
  if (list == nullptr) return;
  int done = 0;
  const std::string text(list);
  size_t at = 0;
  // Each ';' starts a new entry, so "a;b" gives "a" and "b", and an empty middle entry is passed
  // on and fails its parse. A trailing ';' adds no entry.
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    if (entry(text.substr(at, end - at).c_str())) ++done;
    at = end + 1;
  }
  std::printf("island: %s %d\n", said, done);
  std::fflush(stdout);
}

}  // namespace

void CIslandScreen::BuildFromEnvironment() {
  RunEnvironmentList("ZEPH_ISLAND_BUILD", "built", [this](const char* entry) {
    char name[64] = {};
    int column = 0, row = 0;
    // An entry reads "name column row", with a name of up to 63 characters, and counts when
    // BuildAt returns 0; "mill 3 4" builds a mill at column 3, row 4.
    return std::sscanf(entry, " %63s %d %d", name, &column, &row) == 3 && m_world.BuildAt(name, column, row) == 0;
  });
}

void CIslandScreen::RepairFromEnvironment() {
  RunEnvironmentList("ZEPH_ISLAND_REPAIR", "repairs", [this](const char* entry) {
    char name[64] = {};
    double energy = 0;
    // Every item with the name tries StartRepair with the energy, and the entry counts if any of
    // them started.
    if (std::sscanf(entry, " %63s %lf", name, &energy) != 2) return false;
    bool started = false;
    for (CMapItem* item : m_world.GetItems())
      if (item->m_pName != nullptr && std::strcmp(item->m_pName, name) == 0 && item->StartRepair(energy) == 0)
        started = true;
    return started;
  });
}

// ====================================================================== input

int32_t CIslandScreen::KeyDown(int32_t code, uint32_t rawKey) {
  // In screen-saver mode keys are ignored, while a pen touch asks the root to quit.
  if (g_nScreenSaverMode != 0) return 0;
  m_keyCursor.KeyDown(CKeyCursor::ScopeOf(this), &m_world, code, rawKey);
  return 0;
}

ZRESULT CIslandScreen::PenDown(int, int, const ZPoint*) {
  if (g_nScreenSaverMode != 0) {
    if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = kCmdQuitGame;
  }
  return 0;
}

ZRESULT CIslandScreen::CreateBars() {
  // The mailboxes are set before Create; the resource table is bound after it.
  m_menuClock.SetMailboxes(&IslandInbox(), &BossOutbox());
  ZRESULT hr = m_menuClock.Create(kClockMenuId, plat::Rect{}, this, 0);
  if (ZFailed(hr)) return hr;
  StepIt();
  hr = m_menuResources.Create(kResourcesMenuId, plat::Rect{}, this, 0);
  if (ZFailed(hr)) return hr;
  m_menuResources.SetResourceTable(&m_world.GetResources());
  m_menuResources.BindResources();
  StepIt();
  return 0;
}

void CIslandScreen::ShowBars(bool show) {
  m_mainMenu.m_bVisible = show ? 1 : 0;
  m_menuClock.m_bVisible = show ? 1 : 0;
  m_menuResources.m_bVisible = show ? 1 : 0;
}

void CIslandScreen::LeaveScreenSaver() {
  // The mode is cleared first, so drawing and input return to normal play from the next frame on.
  g_nScreenSaverMode = 0;
  ShowBars(true);
  m_world.DeleteSkyBottom();
  m_toGameButton.m_bVisible = 0;
  m_world.m_bInputEnabled = 1;
  ClearClockSkin();
  if (g_pIslandSpeaker == nullptr) return;
  // The volumes of normal play now.
  g_pIslandSpeaker->volumeSounds(ReadSoundVolume());
  const int32_t musicVolume = ReadMusicVolume();
  g_pIslandSpeaker->volumeMusics(musicVolume);
  // Quiet music goes; music already playing keeps playing; otherwise it
  // starts again.
  if (musicVolume < 5) {
    g_GameMusic.UnloadMusic(true);
  } else if (!g_GameMusic.IsMusicPlaying()) {
    if (!g_GameMusic.IsMusicLoaded() && g_GameMusic.GetMusicId() != 0)
      g_GameMusic.LoadMusic(g_GameMusic.GetMusicId(), false);
    g_GameMusic.PlayMusic(-1, 64);
  }
}

intptr_t CIslandScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (type == kWndMsgReleaseSurfaces) {
    // Release and restore are paired. A repeated release, or a restore without a release, returns
    // kWndSkipChildren and goes no further.
    if (m_bReleased) return kWndSkipChildren;
    m_bReleased = 1;
  } else if (type == kWndMsgRestoreSurfaces) {
    if (!m_bReleased) return kWndSkipChildren;
    m_bReleased = 0;
  }
  // A base result of 0 ends handling here.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  if (type == WM_EARN_RESOURCE) {
    SendToChildId(this, kMainMenuId, type, p, a);
    return kWndAnswer;
  }
  // Other messages besides clicks are answered with kWndAnswer. A click carries the button id in
  // a, and the to-game button acts only in mode 2.
  if (type != kWndMsgClick) return kWndAnswer;
  if (a == kExitButtonId) {
    if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = kCmdQuitGame;
  } else if (a == kToGameButtonId && g_nScreenSaverMode == 2) {
    LeaveScreenSaver();
  }
  return 0;
}
