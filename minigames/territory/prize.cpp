/*
 * Implements the pick-up's life: Load reads the prize's type, parameters, optional icon and timers
 * from its section, then loads its images and plays the appear sound. Tick fades a dying prize and
 * counts the self-death timer down, starting the fade at zero. The cutter's touch reaches Kill,
 * which forwards to Apply. Apply hands the effect, the icon and the pick-up sound to the current
 * field, then marks the prize dying so its next fading ticks remove it.
 */
#include "minigames/territory/prize.h"

#include "minigames/territory/game_field.h"

CPrize::CPrize() = default;
CPrize::~CPrize() = default;

ZRESULT CPrize::Load(const CInoSection* section, int x, int y) {
  if (CImageObject::Load(section, x, y) != Z_OK) return ZE_FAIL;
  m_nKind = 0;
  m_nPrizeType = section->GetUInt("prize_type", 0);
  // "self_death_timer" is in seconds and is turned into ticks: the default 10 gives 10 * 30 = 300
  // ticks.
  m_nSelfDeath = static_cast<int>(section->GetUInt("self_death_timer", 10)) * kTerritoryTickRate;
  section->GetFourInts("prize_param", m_prizeParam);
  // The icon keys are read only when "ico_param" exists and its first value is non-zero; otherwise
  // m_nIcoImage stays 0 and Apply adds no icon effect.
  if (section->GetFourInts("ico_param", m_icoParam) && m_icoParam[0] != 0) {
    m_nIcoImage = section->GetUInt("ico_image", 0);
    section->GetRect("ico_rect", m_rcIco);
    section->GetRect("ico_text_rect", m_rcIcoText);
    section->GetFourInts("ico_animate", m_icoAnimate);
  }
  LoadImages(0);
  m_nGetSound = section->GetUInt("get_prize_sound", 0);
  if (m_sound.LoadSound(section->GetUInt("appear_sound", 0), false) == Z_OK) m_sound.PlaySound(1, 64);
  return Z_OK;
}

ZRESULT CPrize::Draw(plat::Surface& target, const plat::Rect& field, uint32_t flags) {
  return CGameObject::Draw(target, field, flags) == Z_OK ? Z_OK : ZE_FAIL;
}

ZRESULT CPrize::Tick(CFieldMask* mask, uint32_t flags) {
  CGameObject::Tick(mask, flags);
  // The fade is handled before the timer, so a prize whose timer reaches 0 on this tick starts
  // fading on the next tick that carries kTickFade.
  if ((flags & kTickFade) && m_bDying) FadeOrRemove();
  // At 0 the prize starts dying: it fades out (no death mark, no sound).
  if (m_nSelfDeath == 0)
    m_bDying = 1;
  else if (m_nSelfDeath > 0)
    --m_nSelfDeath;
  return Z_OK;
}

bool CPrize::CanCollideWith(CGameObject* other, uint32_t flags) {
  if (!CGameObject::CanCollideWith(other, flags)) return false;
  int side = 0;
  // A circle target is tested circle against circle, any other shape circle against box; the side
  // that the box test reports is not used.
  bool contact = other->m_nShape == kShapeCircle ? CollideCircles(this, other) : CollideCircleBox(&side, this, other);
  if (contact) return true;
  // Once the two objects no longer touch, a target that pointed at the other object is dropped.
  if (other == m_pTarget) m_pTarget = nullptr;
  return false;
}

ZRESULT CPrize::SetTarget(CGameObject* other, uint32_t code) {
  return CGameObject::SetTarget(other, code) == Z_OK ? Z_OK : ZE_FAIL;
}

// Only the cutter kind counts as a collision, so enemies and other objects pass through the prize.
bool CPrize::AcceptsCollision(CGameObject* other) { return other != nullptr && other->m_nKind == kKindCutter; }

ZRESULT CPrize::Kill(uint32_t flags) { return Apply(flags); }

ZRESULT CPrize::Apply(uint32_t) {
  // A prize that is already dying, by timeout or an earlier touch, gives nothing a second time.
  if (m_bDying) return ZE_FAIL;
  CGameField* field = CGameField::Current();
  // With no current field, or a type outside 1..4, no effect is given, but the prize still dies
  // below.
  if (field != nullptr && m_nPrizeType >= kPrizeLives && m_nPrizeType <= kPrizeOthersSpeed) {
    if (m_icoParam[0] != 0 && m_nIcoImage != 0)
      field->AddEffect(static_cast<int>(m_nPrizeType), m_icoParam, m_nIcoImage, m_rcIco, m_rcIcoText, m_icoAnimate);
    m_sound.StopSound();
    m_sound.UnloadSound(false);
    if (m_sound.LoadSound(m_nGetSound, false) == Z_OK) m_sound.PlaySound(1, 64);
    const int p0 = m_prizeParam[0], p1 = m_prizeParam[1];
    switch (m_nPrizeType) {
      case kPrizeLives: field->AddLives(p0); break;
      case kPrizeGodMode: field->SetCutterGodMode(p0); break;
      case kPrizeCutterSpeed: field->ApplySpeedToCutter(static_cast<int>(p0 * 256.0f + 0.5f), p1); break;
      // Others' speed is a percentage turned into 8.8 fixed point: 50 gives 50 * 0.01 * 256 + 0.5
      // = 128.5, truncated to 128; the cutter's value is a whole multiple instead, so 2 gives 512.
      case kPrizeOthersSpeed: field->ApplySpeedToOthers(static_cast<int>(p0 * 0.01 * 256.0 + 0.5), p1); break;
      default: break;
    }
  }
  m_bDying = 1;
  return ZE_FAIL;
}
