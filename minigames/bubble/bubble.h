// One bubble of the bubble game in every role it plays: a prototype of the
// bubble store, a field cell (empty when its prototype index is 0), the shot
// in flight, an ammo bubble, a falling or dying bubble, a trace dot.
//
// Bubbles are held by value and copied freely; a copy shares the sprites'
// reference-counted frames. Position and velocity are doubles; the screen
// rectangle follows the position (nearest integers) and keeps the size of
// the on-field visual.
#pragma once

#include <cstdint>

#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;

class CBubble {
 public:
  // The seven visuals, selected by state.
  enum Visual { kOnField, kInArmor, kInGun, kDead, kDown, kFlash, kStars, kVisualCount };
  // States: 0 idle on the field, 1 and 2 from data only, 3 falling, 4 dying,
  // 5 gone or hidden, 6 on-field look with colour key (from data only).
  static constexpr int kStateCount = 7;
  // Types.
  enum Type { kOrdinary = 0, kMulticolour = 1, kBomb = 2, kPointer = 3 };

  CBubble() = default;

  // Fills a prototype from its description section of the gui store.
  // ZE_FAIL for a wrong "res_type", "bub_type" or "bub_state" or a visual
  // that cannot load; Z_E_INVALIDARG without "BubOnField".
  ZRESULT LoadPrototype(const char* sectionName);
  // Loads one visual from its sprite section; a missing section or image
  // shares the on-field visual (ZE_FAIL when that has no frames).
  ZRESULT LoadVisual(const char* sectionName, CSprite& sprite, CSprite& mask);

  // One move step inside the box with bounces; the bottom bounces only while
  // `m_bBubCantFall` is set.
  void Move(const plat::Rect& box);
  // Contact with a moving bubble: rectangles that meet and centres within
  // the sum of the half widths (times 0.75 when scaled).
  bool CollidesWith(const CBubble& other, bool scaled) const;
  // Draws the visual of the state, advancing the animations; a dying bubble
  // turns to state 5 after its last frame. Null target: nothing.
  void Draw(plat::Surface* target);

  void Kill() { m_nPhizBubIdx = 0; m_curBubState = 5; }
  void StartFalling() { m_dDX = 0; m_dDY = 0.5; m_curBubState = 3; }
  void ShowFlash() { m_bShowFlash = true; }
  void ShowStars() { m_bShowStars = true; }
  bool IsFlashing() const { return m_bShowFlash; }
  bool IsStarring() const { return m_bShowStars; }

  void SetPosition(double x, double y);
  void SetRect(const plat::Rect& rect);
  const plat::Rect& GetRect() const { return m_oRect; }
  double GetX() const { return m_dX; }
  double GetY() const { return m_dY; }
  double GetDX() const { return m_dDX; }
  double GetDY() const { return m_dDY; }
  void SetVelocity(double dx, double dy) { m_dDX = dx; m_dDY = dy; }
  int GetState() const { return m_curBubState; }
  void SetState(int state) { m_curBubState = state; }
  int GetType() const { return m_nBubType; }
  void SetType(int type) { m_nBubType = type; }
  int GetIndex() const { return m_nPhizBubIdx; }
  void SetIndex(int index) { m_nPhizBubIdx = index; }
  bool IsOccupied() const { return m_nPhizBubIdx > 0; }

  // The thirteen saved keys, in order. Load reads over the bubble (the
  // visuals stay); a state outside 0..6 reads as 5.
  void Save(CInoSection& section) const;
  void Load(const CInoSection& section);

  CSprite& Sprite(int visual) { return m_sprites[visual]; }
  CSprite& Mask(int visual) { return m_masks[visual]; }
  const CSprite& Sprite(int visual) const { return m_sprites[visual]; }
  const CSprite& Mask(int visual) const { return m_masks[visual]; }

  bool m_bBubHitUpWall = false;
  bool m_bBubHitBotWall = false;
  bool m_bBubCantFall = false;

 private:
  void DrawOverlay(plat::Surface& target, int visual, bool& flag);

  double m_dDX = 0, m_dDY = 0;
  double m_dX = 0, m_dY = 0;
  int m_curBubState = 0;
  bool m_bShowFlash = false;
  bool m_bShowStars = false;
  plat::Rect m_oRect;
  int m_nPhizBubIdx = 0;
  int m_nBubType = 0;
  CSprite m_sprites[kVisualCount];
  CSprite m_masks[kVisualCount];
};

// Nearest integer as the game rounds: add 0.5 and truncate toward zero.
inline int RoundBubble(double v) { return static_cast<int>(v + 0.5); }

// One move step of a position inside a box: bounces off the sides and the
// top, and off the bottom only with `bounceBottom`. The rectangle of size
// w, h at the new position (nearest integers).
plat::Rect MoveInBox(double& x, double& y, double& dx, double& dy, int w, int h, const plat::Rect& box,
                     bool bounceBottom);

// Loads a sprite from the package item with the id; false when it does not
// read or load.
bool LoadBubbleImage(CSprite& sprite, uint32_t id);
