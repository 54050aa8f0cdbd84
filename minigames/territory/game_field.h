// CGameField: the playing field of the territory game. A wood texture laid
// over a background, one mask byte per field pixel, the list of game objects
// (cutter, enemies, prizes, scenery), the prize spawners, the blinking
// effects, the laser and the bottom panel with the level number and the
// level-pass bar. It loads the "game_filed" description and one "level" of
// the game store, steps every object once per game tick, runs the cutter's
// death sequence and the lives, cuts, fills and scores, and draws itself.
//
// The field registers itself as the one current field while it exists:
// objects reach it through CGameField::Current() (to report a kill, a trail
// hit or a capture) and never keep a pointer of their own to it.
//
// Deleting objects: an object leaves the list at once (a capture inside the
// cutter's tick removes the objects of the captured ground), every target
// that referred to it is cleared, and while the tick's walk over the list
// runs the object itself is only freed when the walk has ended; the walk
// goes on over the objects that remain.
//
// Threads: no lock of its own. Step runs on the game thread, Draw and the
// input on the window thread, all under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/pointer_array.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "minigames/territory/field_mask.h"
#include "minigames/territory/game_object.h"
#include "platform/kit/surface.h"

class CCutter;

// The level-done command the field sends to the main window.
constexpr uint32_t kCmdLevelDone = 20006;

// Flags of DrawLaser.
constexpr uint32_t kDrawLaserImage = 1u << 24;
constexpr uint32_t kDrawLaserBeam = 1u << 25;

// Object types of the "enemy" sections.
constexpr int kTypeBouncing = 100000;
constexpr int kTypeAnimated = 200000;
constexpr int kTypeChaser = 300000;
constexpr int kTypeShuttle = 400000;
constexpr int kTypeStatic = 500000;
constexpr int kTypePrize = 600000;
constexpr int kTypeCutter = 999999;

struct CPrizeSpawner {
  uint32_t id = 0;
  int timer = -1;  // ticks; -1 = not armed
  int minSeconds = 0;
  int maxSeconds = 0;
  int maxAlive = 0;
  int remaining = 0;
};

struct CFieldEffect {
  CSprite sprite;
  int kind = 0;
  plat::Rect rect;
  plat::Rect rect2;
  int lifetime = 0;  // ticks
  int delay = 0;     // ticks
  int period = 0;
  int phase = 0;
};

class CGameField {
 public:
  CGameField();
  ~CGameField();
  CGameField(const CGameField&) = delete;
  CGameField& operator=(const CGameField&) = delete;

  // The field that exists now (the last one constructed), or null.
  static CGameField* Current();

  ZRESULT LoadDescription(const CInoSection* section);
  ZRESULT LoadLevel(CInoFile* store, int difficulty, int level);
  CGameObject* CreateObject(uint32_t id, int x, int y);
  ZRESULT AddObject(CGameObject* object);
  void Clear();
  void Step();
  ZRESULT Draw(plat::Surface& target, int ox, int oy);
  ZRESULT DrawLaser(plat::Surface& target, int ox, int oy, uint32_t flags);

  void OnKeyDown(int32_t key);
  void OnKeyUp(int32_t key);
  ZRESULT OnPenDown(int x, int y);
  ZRESULT OnPenUp(int x, int y);
  ZRESULT OnPenDoubleClick(int x, int y);
  ZRESULT OnPenMove(int x, int y);
  ZPoint ScreenToField(int x, int y) const;

  void OnObjectKilled(CGameObject* object);
  ZRESULT OnTrailHit(CGameObject* object, const ZPoint& pt);
  bool IsCollidingWithAny(CGameObject* object);
  void AddLives(int count) { m_nLives += count; }
  void SetCutterGodMode(int seconds);
  void ApplySpeedToOthers(int32_t factor, int seconds);
  void ApplySpeedToCutter(int32_t speed, int seconds);
  void RestoreOthersSpeed();
  // timing: enabled, lifetime seconds, delay seconds, blink period (ticks);
  // anim: start frame, step, ticks per frame, play once.
  ZRESULT AddEffect(int kind, const int (&timing)[4], uint32_t imageId, const plat::Rect& rect,
                    const plat::Rect& rect2, const int (&anim)[4]);
  void ClearEffects();
  void TickEffects();
  void DrawEffects(plat::Surface& target, int ox, int oy);
  void StartLaserDeath();
  void ReloadLaser();
  void PlayLaserWorkSound();
  void ComposeBackground();
  void SetBackImage(const CSprite* sprite);
  void ReleaseObjectImages();
  void LoadObjectImages();
  void PauseSounds();
  void ResumeSounds();
  void RemoveMisplacedObjects();
  void UpdatePrizeTimers();

  // Cutting, filling and scoring.
  int FillArea(int x, int y, uint8_t bits, bool redraw, bool askObjects);
  int FillAreaInverse(int x, int y, uint8_t bits, bool redraw, bool askObjects);
  bool IsAnyObjectInRegion(int x, int y);
  bool TagRegion(CFieldMask* work, plat::Surface* texture, int sx, int sy, int tx, int ty, bool paint);
  int GetRemovedPercent(const CFieldMask& mask) const;
  void UpdateScore();
  // The capture after a closed cut (seeds and cut start are field points,
  // -1 when not set).
  void Capture(CCutter* cutter, const ZPoint& seed1, const ZPoint& seed2, const ZPoint& cutStart);

  // Where the field sends the level-done command.
  void SetMainWnd(CBaseWnd* wnd) { m_mainWnd = CWndRef(wnd); }

  CCutter* GetCutter() const { return m_pCutter; }
  int GetObjectCount() const { return m_objects.GetSize(); }
  CGameObject* GetObject(int i) const { return m_objects.GetData()[i]; }
  CFieldMask& Mask() { return m_mask; }
  CFieldMask& WorkMask() { return m_work; }
  plat::Surface& Texture() { return m_texture; }
  plat::Surface& BackSurface() { return m_back; }
  const plat::Rect& GameFieldRect() const { return m_rcGameField; }
  const plat::Rect& BackRect() const { return m_rcBack; }
  bool IsLoaded() const { return m_mask.IsValid(); }

  // --- Fields ---------------------------------------------------------------------
  const CInoSection* m_pDesc = nullptr;
  int m_nDifficulty = 1, m_nLevel = 1;
  int m_nPassPercent = 100, m_nPercentPrice = 1;
  int m_nPercent = 0, m_nLastPercent = 0, m_nInitialPercent = 0;
  plat::Rect m_rcBar;
  int m_nScore = 0, m_nScoreAtLevelStart = 0;
  plat::Rect m_rcBack, m_rcGameField, m_rcStylus;
  ZPoint m_fillStart = {0, 0};
  CInoFile* m_pStore = nullptr;
  const CInoSection* m_pLevel = nullptr;
  CResPack* m_pPack = nullptr;
  uint32_t m_nBackImg = 0, m_nTextureImg = 0;
  plat::Surface m_back;
  CSprite m_backImage;
  plat::Surface m_texture;
  CFieldMask m_mask, m_work;
  ZColorRef m_nBordersColor = 0;
  CPointerArray<CGameObject*> m_objects;
  CCutter* m_pCutter = nullptr;
  int m_nLives = 10, m_nLivesAtLevelStart = 10;
  ZPoint m_laserStart = {0, 0};
  std::vector<CPrizeSpawner> m_spawners;
  std::vector<CFieldEffect*> m_effects;
  plat::Rect m_rcLaser;
  CSprite m_laser;
  CSoundObject m_laserSound, m_reloadSound, m_deathSound, m_blinkSound;
  plat::Rect m_rcBott, m_rcBottLevel;
  CSprite m_bottImage;
  plat::Surface m_bottSurface;  // the bottom panel with this level's number
  CBitmapFont* m_pBottFont = nullptr;
  ZColorRef m_nBottColor = 0;
  int m_nDeathCountdown = -1;
  int m_nFramesSincePass = 0;
  plat::Rect m_rcPass;
  CSprite m_barImage;

 private:
  void RemoveObjectAt(int index);
  void DeleteObject(CGameObject* object);
  ZRESULT LoadBorders();
  CGameObject* NewObjectOfType(int type);
  int RandomCoord(int size) const;

  CWndRef m_mainWnd;
  CPointStack m_stack;
  int m_nWalk = -1;        // index of the object the tick's walk is at; -1 outside the walk
  std::vector<CGameObject*> m_graveyard;  // removed during the walk, freed after it
  CGameField* m_pPrevious = nullptr;
};
