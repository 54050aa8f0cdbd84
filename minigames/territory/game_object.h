// CGameObject: the base of everything that lives on the territory field
// (the cutter, the enemy and scenery types, the prizes). Data-driven: the
// field creates an object from an "enemy" section of the game store and the
// object reads its parameters from it. Positions, velocities and speeds are
// 8.8 fixed point; a position's mask cell is (x >> 8, y >> 8).
//
// Ownership: the field owns its objects; an object owns its sprites (their
// frames are shared through the frame cache). An object's target is only
// ever compared, never followed, and the field clears every target that
// refers to an object it deletes.
#pragma once

#include <cstdint>

#include "framework/core/ino_file.h"
#include "framework/core/pointer_array.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "minigames/territory/field_mask.h"
#include "minigames/territory/fixed_point.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CResPack;

// Game ticks per second.
constexpr int kTerritoryTickRate = 30;

// Shape kinds ("aprox_figure").
constexpr int kShapeCircleId = 20000;
constexpr int kShapeBoxId = 20001;
constexpr int kShapeCircle = 0;
constexpr int kShapeBox = 1;

// Object kinds.
constexpr int kKindCutter = 5;
constexpr int kKindChaser = 2;

// Tick flags.
constexpr uint32_t kTickAnimate = 1;
constexpr uint32_t kTickMove = 2;
constexpr uint32_t kTickFade = 4;

// Collision flags and response codes.
constexpr uint32_t kCollideRespond = 0x1000;
constexpr uint32_t kCollideAskOther = 0x2000;
constexpr uint32_t kResponseCircle = 0x100;
constexpr uint32_t kResponseBox = 0x200;

// Kill flags.
constexpr uint32_t kKillByCutter = 32;
constexpr uint32_t kKillByGodCutter = 64;
// StampDeathImage flag.
constexpr uint32_t kStampDeathMark = 0x1000;

// Animation parameters of a description ("play_param" and the like): start
// frame, frame step, ticks per frame, and a fourth value.
struct AnimParam {
  int v[4] = {0, 1, 1, 0};
  int start() const { return v[0]; }
  int step() const { return v[1]; }
  int ticks() const { return v[2]; }
};
// Reads four ints when the key is present (else keeps the defaults).
void ReadAnimParam(const CInoSection* section, const char* key, AnimParam& out);

// The font of the keys "<prefix>_font", "<prefix>_font_a" and
// "<prefix>_font_chars" of a section, from the global package list; null
// when it cannot be made. The caller owns it.
CBitmapFont* LoadSectionFont(const CInoSection* section, const char* prefix);

// The package that holds the first non-zero id of the list (null for none).
CResPack* FindPackOfIds(std::initializer_list<uint32_t> ids);
// Loads an image id into a sprite from a package, playing with the given
// ticks per frame and step (not once); with setStart at the start frame.
// An id of 0 or a failed load leaves the sprite empty.
void LoadAnimatedSprite(CSprite& sprite, CResPack* pack, uint32_t id, const AnimParam& anim, bool setStart);

class CGameObject {
 public:
  CGameObject();
  virtual ~CGameObject();
  CGameObject(const CGameObject&) = delete;
  CGameObject& operator=(const CGameObject&) = delete;

  // --- Virtual operations, in the order the field knows them ----------------
  virtual ZRESULT Load(const CInoSection* section, int x, int y);
  // Called once after the level's objects exist; ZE_FAIL drops the object.
  virtual ZRESULT OnLevelLoaded(plat::Surface* texture, CFieldMask* mask, int flags);
  virtual ZRESULT Draw(plat::Surface& target, const plat::Rect& field, uint32_t flags);
  virtual ZRESULT Tick(CFieldMask* mask, uint32_t flags);
  virtual ZRESULT StampDeathImage(plat::Surface* back, const plat::Rect& gameField, plat::Surface* texture,
                                  CFieldMask* mask, uint32_t flags);
  virtual int Step(CFieldMask* mask);
  virtual bool CanCollideWith(CGameObject* other, uint32_t flags);
  virtual ZRESULT SetTarget(CGameObject* other, uint32_t code);
  virtual bool AcceptsCollision(CGameObject* other);
  virtual int Advance(CFieldMask* mask);
  virtual void OnKeyDirection(int32_t key);
  virtual void OnKeyUp(int32_t key);
  virtual ZRESULT OnPenDown(const ZPoint& pt);
  virtual ZRESULT OnPenUp(const ZPoint& pt);
  virtual ZRESULT OnPenMove(const ZPoint& pt);
  virtual void RandomizeDirection();
  virtual bool IsInsideArea(CFieldMask* work, plat::Surface* texture, int x, int y);
  virtual bool IsMisplaced(CFieldMask* mask, plat::Surface* texture);
  virtual ZRESULT Kill(uint32_t flags);
  virtual void ApplySpeedFactor(int32_t factor, int seconds);
  virtual void RestoreSpeed();
  virtual void ReleaseImages(uint32_t flags);
  virtual void LoadImages(uint32_t flags);

  // --- Helpers ----------------------------------------------------------------
  // Position = point x 256; the current rectangle follows.
  void SetPos(int x, int y);
  // Position = an 8.8 point; the current rectangle follows the cell.
  void SetFixedPos(int32_t x, int32_t y);
  static bool CollideCircles(const CGameObject* a, const CGameObject* b);
  static bool CollideCircleBox(int* side, const CGameObject* a, const CGameObject* b);
  static bool CollideBoxes(int* side, const CGameObject* a, const CGameObject* b);
  // Samples the mask at the offsets around the position; true when a sample
  // touches terrain the object may not enter (out: the mean contact point,
  // 8.8). A trail cell is reported to the field (the cutter is hit).
  bool BounceSample(CFieldMask* mask, const CPointArray& offsets, FixedVec* out);
  void SnapToAllowedAngle();
  // Fade one step (while dying): true when the fade is over.
  bool FadeStep();
  // The velocity rescaled to the current speed (direction kept).
  void RescaleVelocity();
  // Position += velocity, kept shape parameter 3 pixels inside the field. 1.
  int AdvanceClamped(CFieldMask* mask);
  // Reflects a coordinate that left the field's margin (shape parameter 3).
  void BounceOffMargins(CFieldMask* mask);
  // Steps back by a fifth of the velocity while the samples touch terrain
  // (at most seven times); the contact point of the last touching sample.
  FixedVec StepBackOutOf(CFieldMask* mask, const CPointArray& points, FixedVec contact);

  int CellX() const { return m_nX >> 8; }
  int CellY() const { return m_nY >> 8; }
  int Radius() const { return m_shapeParam[2]; }
  bool IsDying() const { return m_bDying != 0; }
  bool IsRemoved() const { return m_bRemoved != 0; }
  bool Collides() const { return m_bCollide != 0; }
  bool Processes() const { return m_bProcess != 0; }

  // --- Fields -------------------------------------------------------------------
  const CInoSection* m_pSection = nullptr;
  uint32_t m_nID = 0;
  int m_nKind = 0;
  int32_t m_nSpeed = 256;
  plat::Rect m_rect;         // image rectangle relative to the position
  plat::Rect m_rcCurrent;    // moved by the position's cell
  int m_nShape = kShapeCircle;
  int m_shapeParam[8] = {};
  plat::Rect m_box;          // relative to the position (box shapes)
  ZPoint m_start = {0, 0};
  uint32_t m_nMoveOn = 2;
  uint8_t m_bProcess = 0;
  uint8_t m_bCollide = 0;
  int32_t m_nX = 0, m_nY = 0;
  FixedVec m_vel{256, 256};
  uint32_t m_nTestFill = 1;
  CResPack* m_pPack = nullptr;
  CGameObject* m_pTarget = nullptr;
  int m_bDying = 0;
  int m_bRemoved = 0;
  int m_death[4] = {255, 0, 15, 255};
  ZColorRef m_nDeathColor = 0;
  CSprite* m_pCurImage = nullptr;
  CSprite* m_pCurAlpha = nullptr;
  plat::Rect m_blowRect;
  uint32_t m_nBlowImg = 0, m_nBlowImgA = 0;
  CSprite m_blow, m_blowA;
  int m_blowParam[4] = {0, 1, 1, 0};
  bool m_bHasBlow = false;
  plat::Rect m_markRect;
  uint32_t m_nMarkImg = 0, m_nMarkImgA = 0;
  CSprite m_mark, m_markA;
  int m_bSpeedEffect = 0;
  int32_t m_nSavedSpeed = 256;
  int m_nSpeedTimer = -1;
  CIntArray m_angles;
};
