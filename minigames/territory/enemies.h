// The enemy and scenery types of the territory field: the bouncing enemy
// that ricochets through the wood, the animated obstacle whose collision box
// follows its animation, the chaser that hunts the cutter in eight
// directions, the shuttle that moves along one axis, and the static image
// that is stamped into the wood at level start and leaves a slowing disc.
#pragma once

#include <vector>

#include "minigames/territory/game_object.h"

// Base of the types that show one image with its alpha image.
class CImageObject : public CGameObject {
 public:
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  void ReleaseImages(uint32_t flags) override;
  void LoadImages(uint32_t flags) override;
  int Advance(CFieldMask* mask) override { return AdvanceClamped(mask); }

 protected:
  // One fade step while dying; the removed flag at its end.
  void FadeOrRemove();
  bool m_bKeepAnimation = false;  // the animation survives release and reload

 public:
  AnimParam m_play;
  uint32_t m_nImage = 0, m_nImageA = 0;
  CSprite m_image, m_imageA;
};

class CBouncingEnemy : public CImageObject {
 public:
  ~CBouncingEnemy() override;
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Step(CFieldMask* mask) override;
  bool CanCollideWith(CGameObject* other, uint32_t flags) override;
  ZRESULT SetTarget(CGameObject* other, uint32_t code) override;

  std::vector<CPointArray*> m_frames;  // sample points per animation frame
  const CPointArray* m_pPoints = nullptr;
};

class CAnimatedObject : public CImageObject {
 public:
  CAnimatedObject() { m_bKeepAnimation = true; }
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Advance(CFieldMask*) override { return 1; }

  std::vector<plat::Rect> m_boxes;  // collision box per animation frame
};

class CMultiPartObject : public CGameObject {
 public:
  CMultiPartObject();
  ~CMultiPartObject() override;
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Step(CFieldMask* mask) override;
  bool CanCollideWith(CGameObject* other, uint32_t flags) override;
  int Advance(CFieldMask* mask) override { return AdvanceClamped(mask); }
  void ReleaseImages(uint32_t flags) override;
  void LoadImages(uint32_t flags) override;
  void SetDirection(int direction);

  AnimParam m_play;
  uint32_t m_ids[8][2] = {};
  CSprite m_parts[8][2];
  std::vector<CPointArray*> m_points;
  std::vector<plat::Rect> m_boxes;
  int m_nDirection = 0;
  int m_nPart = 0;
  int m_nTurnCounter = 2;
  const CPointArray* m_pPoints = nullptr;

 private:
  void UsePart();
};

class CTwoPointMover : public CImageObject {
 public:
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT Tick(CFieldMask* mask, uint32_t flags) override;
  int Step(CFieldMask* mask) override;
  bool CanCollideWith(CGameObject* other, uint32_t flags) override;
  ZRESULT SetTarget(CGameObject* other, uint32_t code) override;
  int Advance(CFieldMask* mask) override;

  CPointArray m_points1, m_points2;
  bool m_bHorizontal = true;

 private:
  void KeepBoxInside(CFieldMask* mask, bool reflect);
};

class CStaticImageObject : public CGameObject {
 public:
  ZRESULT Load(const CInoSection* section, int x, int y) override;
  ZRESULT OnLevelLoaded(plat::Surface* texture, CFieldMask* mask, int flags) override;
  ZRESULT Draw(plat::Surface&, const plat::Rect&, uint32_t) override { return Z_OK; }
  ZRESULT Tick(CFieldMask*, uint32_t) override { return Z_OK; }
  int Advance(CFieldMask*) override { return 1; }
};
