/*
 * Turns layout settings and an ammo list into a working crossbow. LoadLayout fills m_cfg and the
 * visuals that every later step reads, so Init, LoadPuzzleAmmo and Load all call it first. Pen
 * input turns the angle only in the ready or loading state, and a release in the ready state asks
 * the window to call Fire, which switches to the firing state. Tick then steps the crossbow frames
 * until the phase ends, and Reload moves the queue's front into the gun, appends the next list
 * entry and starts loading, while the peg sinks and rises and the queue rolls down the board. With
 * no puzzle count, Save writes the gun bubble and queue as the list so that Load can rebuild them
 * through FillQueue.
 */
#include "minigames/bubble/bubble_gun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "platform/kit/blit.h"

namespace {

constexpr double kPi = 3.14;  // the game's own approximation
// Box handed to CBubble::Move for every moving bubble here; it starts 100 left of and above the
// origin.
const plat::Rect kBoardBox{-100, -100, 600, 700};

// Guards divisors: 0 becomes 1, so a missing layout value gives one step over the whole distance
// instead of a division by zero; negatives pass unchanged.
int NonZero(int v) { return v != 0 ? v : 1; }

// Loads the visual of the keys name + "Spt", "Mask", "X", "Y"; clears *ok
// when the sprite or its mask does not load.
void LoadVisual(const CInoSection& s, const char* name, CBubbleGun::Visual& v, bool* ok) {
  const std::string n(name);
  v.sprite.Release(true);
  v.mask.Release(true);
  if (!LoadBubbleImage(v.sprite, s.GetUInt((n + "Spt").c_str(), 0))) *ok = false;
  if (!LoadBubbleImage(v.mask, s.GetUInt((n + "Mask").c_str(), 0))) *ok = false;
  int w = 0, h = 0;
  // The place comes from the X and Y keys and the size from the sprite's frame; the mask's own
  // size is not read.
  v.sprite.GetFrameSize(&w, &h, -1);
  v.rect = plat::Rect::XYWH(s.GetInt((n + "X").c_str(), 0), s.GetInt((n + "Y").c_str(), 0), w, h);
}

// A looping animation of `ticks` per frame on the visual's sprite and mask.
void Animate(CBubbleGun::Visual& v, int ticks) {
  // Values under 1 are raised to 1, so a missing waterAnimSpeed (0) still animates at one tick per
  // frame.
  v.sprite.SetAnimation(1, std::max(1, ticks), 1, 0, 0);
  v.mask.SetAnimation(1, std::max(1, ticks), 1, 0, 0);
}

// Draws the sprite's frame through the mask's frame at the visual's place, unless x and y are
// given; INT32_MIN marks a coordinate as not given. Nothing is drawn when the mask has no frame
// surface or the sprite has no frames, and one source rect crops both.
void DrawVisual(plat::Surface& target, const CBubbleGun::Visual& v, const plat::Rect* source = nullptr,
                int x = INT32_MIN, int y = INT32_MIN) {
  const CImageSurface* mask = v.mask.GetFrameSurface(-1);
  if (mask == nullptr || v.sprite.GetFrameCount() == 0) return;
  v.sprite.DrawAlpha(target, -1, x == INT32_MIN ? v.rect.left : x, y == INT32_MIN ? v.rect.top : y, source, *mask,
                     source);
}

// Sprite and mask advance together so their frames stay paired.
void TickVisual(CBubbleGun::Visual& v) {
  v.sprite.Tick();
  v.mask.Tick();
}

// Inclusive overlap test: rects that only share an edge count as touching, e.g. one with right 10
// and one with left 10.
bool Intersects(const plat::Rect& a, const plat::Rect& b) {
  return std::max(a.left, b.left) <= std::min(a.right, b.right) && std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

}  // namespace

ZRESULT CBubbleGun::LoadLayout() {
  // All layout keys come from the gui store's "main_wnd" section; without it nothing is changed.
  const CInoSection* s = GuiStore().FindSection("main_wnd");
  if (s == nullptr) return ZE_FAIL;
  // ok only collects failures, so every visual still gets its load and all settings are still
  // read.
  bool ok = true;
  LoadVisual(*s, "backWash", m_backWash, &ok);
  LoadVisual(*s, "frontWash", m_frontWash, &ok);
  LoadVisual(*s, "water", m_water, &ok);
  LoadVisual(*s, "boardWash", m_boardWash, &ok);
  LoadVisual(*s, "boardPeg", m_peg, &ok);
  LoadVisual(*s, "crossBow", m_crossbow, &ok);
  LoadVisual(*s, "wheel", m_wheelVisual, &ok);
  Animate(m_water, s->GetInt("waterAnimSpeed", 0));
  Animate(m_wheelVisual, 10);
  // The crossbow is not auto-played; Tick picks its frame through m_nCrossbowFrame and
  // DrawCrossbow draws that frame.
  m_crossbow.sprite.SetPlaying(0);
  m_crossbow.mask.SetPlaying(0);
  // Marks the cached crossbow square stale so the new frames are rendered.
  m_nRenderedFrame = -1;
  if (m_pField != nullptr) m_pField->SetWaterRect(m_water.rect);
  m_cfg.pegRect = m_peg.rect;
  m_cfg.crossbowRect = m_crossbow.rect;
  // The frame size sets the aim radius in AimPoint and the work square in DrawCrossbow.
  m_cfg.crossbowW = m_cfg.crossbowRect.Width();
  m_cfg.crossbowH = m_cfg.crossbowRect.Height();
  m_cfg.gunCenterX = s->GetInt("gunCenterX", 0);
  m_cfg.gunCenterY = s->GetInt("gunCenterY", 0);
  m_cfg.gunRotCoeff = s->GetInt("gunRotCoeff", 100);
  m_cfg.bubYSpeed = s->GetInt("bubYSpeed", 0);
  // Each path point is two integers in one value; a missing key leaves the point at (0, 0), which
  // is why p is reset before the second read.
  int p[2] = {0, 0};
  if (const char* t = s->FindValue("TopBubPath")) TextReadInts(t, p, 2);
  m_cfg.topX = p[0];
  m_cfg.topY = p[1];
  p[0] = p[1] = 0;
  if (const char* t = s->FindValue("BotBubPath")) TextReadInts(t, p, 2);
  m_cfg.botX = p[0];
  m_cfg.botY = p[1];
  m_cfg.crossbowStartTick = s->GetInt("CrossbowStartTick", 0);
  m_cfg.crossbowFrameSpeed = s->GetInt("CrossbowFrameSpeed", 0);
  m_cfg.loadFirst = s->GetInt("CrossbowLoadFirstFrame", 0);
  m_cfg.loadLast = s->GetInt("CrossbowLoadLastFrame", 0);
  m_cfg.fireFirst = s->GetInt("CrossbowFireFirstFrame", 0);
  m_cfg.fireLast = s->GetInt("CrossbowFireLastFrame", 0);
  m_cfg.fireSpeed = s->GetInt("CrossbowFireSpeed", 0);
  m_cfg.afterFirePause = s->GetInt("CrossbowAfterFirePause", 0);
  m_cfg.bubblesStart = s->GetInt("BubblesStartTick", 0);
  m_cfg.bubblesEnd = s->GetInt("BubblesEndTick", 0);
  m_cfg.pegDownStart = s->GetInt("PegDownStartTick", 0);
  m_cfg.pegDownEnd = s->GetInt("PegDownEndTick", 0);
  m_cfg.pegUpStart = s->GetInt("PegUpStartTick", 0);
  m_cfg.pegUpEnd = s->GetInt("PegUpEndTick", 0);
  m_cfg.firstDX = s->GetDouble("FirstAmmoBubbleDX", 0);
  m_cfg.firstDY = s->GetDouble("FirstAmmoBubbleDY", 0);
  if (m_wheel.LoadLayout() != Z_OK) ok = false;
  // A missing trace prototype leaves a default bubble; Trace and DrawTrace use the gun bubble
  // whenever the small trace's width is not positive.
  if (m_bigTrace.LoadPrototype("BigTrace_bubble") != Z_OK) m_bigTrace = CBubble();
  if (m_smallTrace.LoadPrototype("SmallTrace_bubble") != Z_OK) m_smallTrace = CBubble();
  m_crossbowSound.LoadFromDescription("crossbow_sound");
  return ok ? Z_OK : ZE_FAIL;
}

void CBubbleGun::Rotate(int delta) {
  // Turning is allowed only while ready or loading; the angle is kept within ±kMaxAngle, e.g. 7900
  // + 300 gives 8000.
  if (m_nState != kReady && m_nState != kLoading) return;
  m_nAngle = std::clamp(m_nAngle + delta, -kMaxAngle, kMaxAngle);
}

void CBubbleGun::PenDown(int x, int y) {
  const plat::Rect& r = m_cfg.crossbowRect;
  // A drag starts only on a press inside the crossbow rect, edges included; the press x is kept
  // even on a miss.
  m_bDragging = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  m_nLastX = x;
}

void CBubbleGun::PenMove(int x, int) {
  if (!m_bDragging || (m_nState != kReady && m_nState != kLoading)) return;
  // Each pixel of horizontal movement turns by gunRotCoeff hundredths: with 100, dragging 5 px
  // right adds 500.
  Rotate((x - m_nLastX) * m_cfg.gunRotCoeff);
  m_nLastX = x;
}

int CBubbleGun::PenUp() {
  // A release fires only when the drag began on the crossbow and the gun is ready; a release
  // during loading just ends the drag.
  const bool fire = m_bDragging && m_nState == kReady;
  m_bDragging = false;
  return fire ? kFireRequest : 0;
}

// Puts the tip half the crossbow height from the gun centre along the angle. The integer division
// by 100 keeps whole degrees: 4550 becomes 45, so a = 45 * 3.14 / 180 ≈ 0.785. With crossbowH 80
// (half 40) and centre (200, 500), the tip is (228, 471) after truncation.
void CBubbleGun::AimPoint(int* x, int* y) const {
  const double a = (m_nAngle / 100) * kPi / 180;
  const double half = m_cfg.crossbowH / 2;
  *x = m_cfg.gunCenterX + static_cast<int>(half * std::sin(a));
  *y = static_cast<int>(m_cfg.gunCenterY - half * std::cos(a));
}

// The shot points from the gun centre toward the tip, divided by |bubYSpeed| (0 taken as 1) in
// integer arithmetic, so each part is truncated toward zero: with the tip above and speed 10, (200
// - 228) / 10 = -2 gives dx 2 and (500 - 471) / 10 = 2 gives dy -2.
void CBubbleGun::ShotVelocity(double* dx, double* dy) const {
  int tx = 0, ty = 0;
  AimPoint(&tx, &ty);
  const int s = NonZero(std::abs(m_cfg.bubYSpeed));
  *dx = -((m_cfg.gunCenterX - tx) / s);
  *dy = -((m_cfg.gunCenterY - ty) / s);
}

CBubble CBubbleGun::Fire() {
  // Fire does not check the state itself.
  m_nState = kFiring;
  double dx = 0, dy = 0;
  ShotVelocity(&dx, &dy);
  m_gunBubble.SetVelocity(dx, dy);
  m_gunBubble.SetState(0);
  m_nTick = 0;
  m_bFramesDone = false;
  m_nCountdown = m_cfg.fireSpeed;
  // Firing lasts afterFirePause plus fireSpeed ticks per frame step from fireFirst to fireLast:
  // pause 10, frames 2..6, speed 3 gives 22 ticks, after which Tick reloads.
  m_nPhaseLength = m_cfg.afterFirePause + (m_cfg.fireLast - m_cfg.fireFirst) * m_cfg.fireSpeed;
  m_nCrossbowFrame = m_cfg.fireFirst;
  // Each shot while the trace shows uses one trace shot; Tick hides the trace once fewer than 1
  // are left.
  if (m_bShowTrace) --m_nShootsToOff;
  m_crossbowSound.Play(1);
  // The caller gets a copy; m_gunBubble is not drawn while in the firing state.
  return m_gunBubble;
}

CBubbleCell CBubbleGun::Trace(std::vector<plat::Rect>* dots) {
  if (dots) dots->clear();
  if (m_pField == nullptr) return CBubbleCell{};
  int tx = 0, ty = 0;
  AimPoint(&tx, &ty);
  // The small trace bubble steps by its own size; without one, the gun
  // bubble's.
  CBubble tracer = m_smallTrace.GetRect().Width() > 0 ? m_smallTrace : m_gunBubble;
  const int w = tracer.GetRect().Width(), h = tracer.GetRect().Height();
  // The tracer starts centred on the gun centre.
  tracer.SetPosition(m_cfg.gunCenterX - w / 2, m_cfg.gunCenterY - h / 2);
  double dx = 0, dy = 0;
  ShotVelocity(&dx, &dy);
  tracer.SetVelocity(dx, dy);
  // Until the tracer rises to the tip it stays in state 5 and no dots are recorded.
  tracer.SetState(5);
  for (int i = 0; i < kTraceSteps; ++i) {
    const CBubbleCell cell = m_pField->FlyShot(&tracer, true);
    // Once the tracer's top is at or above the tip's y less half its height, it switches to state
    // 0.
    if (tracer.GetRect().top <= ty - h / 2) tracer.SetState(0);
    // A valid cell ends the trace before the stopping position is recorded as a dot.
    if (cell.IsValid()) return cell;
    if (dots && tracer.GetState() == 0) dots->push_back(tracer.GetRect());
  }
  // No cell within kTraceSteps steps gives a default cell.
  return CBubbleCell{};
}

// The call order is the layering, from back wash to trace. Draw also advances the water on every
// call and the water wheel only while the score wheel spins, so both animate per drawn frame.
ZRESULT CBubbleGun::Draw(plat::Surface* target) {
  if (target == nullptr) return Z_E_INVALIDARG;
  plat::Surface& t = *target;
  DrawVisual(t, m_backWash);
  DrawVisual(t, m_water);
  DrawVisual(t, m_water);
  TickVisual(m_water);
  if (m_pField != nullptr) m_pField->DrawParticles(target);
  DrawVisual(t, m_wheelVisual);
  if (m_bWheelSpinning) TickVisual(m_wheelVisual);
  DrawVisual(t, m_frontWash);
  DrawVisual(t, m_boardWash);
  m_wheel.Draw(target);
  const ZRESULT crossbow = DrawCrossbow(t);
  // The gun bubble is hidden while firing and whenever its index is below 1.
  if (m_nState != kFiring && m_gunBubble.GetIndex() >= 1) m_gunBubble.Draw(target);
  for (CBubble& b : m_queue) b.Draw(target);
  // The peg is cropped from the bottom by m_nPegOffset and drawn that much lower, so it seems to
  // sink: height 60 and offset 20 draw its top 40 rows starting 20 below its place.
  const plat::Rect visible{0, 0, m_peg.rect.Width(), m_peg.rect.Height() - m_nPegOffset};
  if (!visible.IsEmpty()) DrawVisual(t, m_peg, &visible, m_peg.rect.left, m_peg.rect.top + m_nPegOffset);
  if (m_bShowTrace) DrawTrace(t);
  // Only the crossbow's result is returned; the rest is drawn regardless.
  return crossbow;
}

ZRESULT CBubbleGun::DrawCrossbow(plat::Surface& target) {
  // Only frames both sprite and mask have are used, and the frame index is clamped into them.
  const int frames = std::min(m_crossbow.sprite.GetFrameCount(), m_crossbow.mask.GetFrameCount());
  const int h = m_cfg.crossbowH, w = m_cfg.crossbowW;
  // With no frames or a non-positive height nothing of the crossbow is drawn.
  if (frames == 0 || h <= 0) return ZE_FAIL;
  const int frame = std::clamp(m_nCrossbowFrame, 0, frames - 1);
  // The work surfaces are squares of the crossbow height, made again whenever that height changes.
  if (!m_work || m_work->Width() != h) {
    m_work = std::make_unique<CImageSurface>(h, h);
    m_workMask = std::make_unique<CImageSurface>(h, h);
    // New surfaces are blank, so the cache is marked stale.
    m_nRenderedFrame = -1;
  }
  // Renders again only when the angle or frame differs from the cached one; each render is counted
  // in m_nRenderCount.
  if (m_nAngle != m_nRenderedAngle || frame != m_nRenderedFrame) {
    // Both surfaces are cleared so no pixels of the previous rotation stay.
    m_work->Fill(0);
    m_workMask->Fill(0);
    // The crossbow stands centred at the top of the square and turns about
    // the square's centre.
    const plat::Rect dest = plat::Rect::XYWH((h - w) / 2, 0, w, h);
    plat::BlitFx fx;
    fx.rotation = m_nAngle;
    plat::StretchBlit(*m_work, dest, *m_crossbow.sprite.GetFrameSurface(frame), nullptr, plat::kBlitRotate, &fx);
    plat::StretchBlit(*m_workMask, dest, *m_crossbow.mask.GetFrameSurface(frame), nullptr, plat::kBlitRotate, &fx);
    m_nRenderedAngle = m_nAngle;
    m_nRenderedFrame = frame;
    ++m_nRenderCount;
  }
  // The square is placed with its centre on the gun centre, the point it turns about.
  return plat::AlphaBlit(target, m_cfg.gunCenterX - h / 2, m_cfg.gunCenterY - h / 2, *m_work, nullptr, *m_workMask,
                         nullptr);
}

void CBubbleGun::DrawTrace(plat::Surface& target) {
  // Runs Trace on every draw, then draws a dot bubble at each recorded position and the big trace
  // bubble on the cell the shot would stick to.
  const CBubbleCell cell = Trace(&m_traceDots);
  CBubble dot = m_smallTrace.GetRect().Width() > 0 ? m_smallTrace : m_gunBubble;
  dot.SetState(0);
  for (const plat::Rect& r : m_traceDots) {
    dot.SetPosition(r.left, r.top);
    dot.Draw(&target);
  }
  if (!cell.IsValid() || m_pField == nullptr) return;
  const plat::Rect pos = m_pField->GetCellPos(cell.col, cell.row);
  m_bigTrace.SetState(0);
  m_bigTrace.SetPosition(pos.left, pos.top);
  m_bigTrace.Draw(&target);
}

// Counts down one per tick; at zero it resets to speed and moves one frame, stopping at last - 1
// and then setting m_bFramesDone. A speed of 0 or less goes negative at once and never hits zero,
// so the frame stays at its first.
void CBubbleGun::StepFrames(int speed, int last) {
  if (--m_nCountdown == 0 && !m_bFramesDone) {
    m_nCountdown = speed;
    if (m_nCrossbowFrame + 1 < last)
      ++m_nCrossbowFrame;
    else
      m_bFramesDone = true;
  }
}

void CBubbleGun::MovePeg() {
  // The peg moves its full height over the down span, at the same speed both ways. With height 60,
  // down 10..20 and up 40..50, tick 15 and tick 45 both give offset 30; between spans the offset
  // stays where the last span left it, and it is kept within 0..height.
  const double speed = static_cast<double>(m_cfg.pegRect.Height()) / NonZero(m_cfg.pegDownEnd - m_cfg.pegDownStart);
  if (m_nTick >= m_cfg.pegDownStart && m_nTick <= m_cfg.pegDownEnd)
    m_nPegOffset = static_cast<int>((m_nTick - m_cfg.pegDownStart) * speed);
  if (m_nTick >= m_cfg.pegUpStart && m_nTick <= m_cfg.pegUpEnd)
    m_nPegOffset = static_cast<int>((m_cfg.pegUpEnd - m_nTick) * speed);
  m_nPegOffset = std::clamp(m_nPegOffset, 0, m_cfg.pegRect.Height());
}

void CBubbleGun::RollAmmo() {
  double rdx = 0, rdy = 0;
  RollingVelocity(&rdx, &rdy);
  // Front first, so each bubble is checked against its predecessor's new place this tick.
  for (size_t i = 0; i < m_queue.size(); ++i) {
    CBubble& b = m_queue[i];
    b.Move(kBoardBox);
    const plat::Rect r = b.GetRect();
    const bool atPeg = Intersects(r, m_cfg.pegRect);
    const bool atPrev = !atPeg && i > 0 && m_queue[i - 1].CollidesWith(b, false);
    // A free bubble gets the rolling velocity again, so one stopped last tick rolls on once the
    // bubble ahead has moved away.
    if (!atPeg && !atPrev) {
      b.SetVelocity(rdx, rdy);
      continue;
    }
    b.SetVelocity(0, 0);
    double x = 0;
    if (atPeg) {
      // Touching the peg puts the bubble flush against its left side.
      x = m_cfg.pegRect.left - r.Width();
    } else {
      const plat::Rect& p = m_queue[i - 1].GetRect();
      // Against the bubble ahead, the bubble is shifted left by their horizontal overlap.
      const int overlap = std::max(0, std::min(r.right, p.right) - std::max(r.left, p.left));
      x = RoundBubble(b.GetX()) - overlap;
    }
    // y puts the bubble's bottom on the line through the top and bottom path points.
    b.SetPosition(x, RoundBubble(Slope() * x + m_cfg.topY - r.Height()));
  }
}

void CBubbleGun::Tick() {
  // The wheel visual stops turning once the score wheel is idle.
  if (m_bWheelSpinning && m_wheel.IsIdle()) m_bWheelSpinning = false;
  if (m_nState == kFiring) {
    ++m_nTick;
    StepFrames(m_cfg.fireSpeed, m_cfg.fireLast);
    if (m_nTick >= m_nPhaseLength) Reload(false);
  } else if (m_nState == kLoading) {
    ++m_nTick;
    if (m_nTick >= m_cfg.crossbowStartTick) StepFrames(m_cfg.crossbowFrameSpeed, m_cfg.loadLast);
    // The loading state ends here, but the rest of this tick's loading work still runs.
    if (m_nTick >= m_nPhaseLength) m_nState = kReady;
    MovePeg();
    if (m_nTick >= m_cfg.bubblesStart) RollAmmo();
    if (m_gunBubble.GetDX() != 0 || m_gunBubble.GetDY() != 0) {
      m_gunBubble.Move(kBoardBox);
      const int w = m_gunBubble.GetRect().Width(), h = m_gunBubble.GetRect().Height();
      // The slide ends once x reaches the centre position and the bubble is snapped there; the
      // test expects the bubble to come from the left.
      if (m_gunBubble.GetX() >= m_cfg.gunCenterX - w / 2) {
        m_gunBubble.SetPosition(m_cfg.gunCenterX - w / 2, m_cfg.gunCenterY - h / 2);
        m_gunBubble.SetVelocity(0, 0);
      }
    }
  }
  // The trace is turned off only outside firing, so the last counted shot keeps its trace until
  // the reload.
  if ((m_nState == kReady || m_nState == kLoading) && m_nShootsToOff < 1) m_bShowTrace = false;
}

void CBubbleGun::AddTraceShots(int n) {
  m_nShootsToOff += n;
  // The trace shows at once, even for n of 0 or less; Tick hides it again when the count is under
  // 1.
  m_bShowTrace = true;
}

void CBubbleGun::AddScore(int points) {
  // A new score also starts the water wheel visual, which Tick stops once the score wheel is idle.
  m_bWheelSpinning = true;
  m_wheel.AddScore(points);
}

// --- ammo ----------------------------------------------------------------------

double CBubbleGun::Slope() const {
  // Rise of the board path per unit x from top to bottom point; equal x values give 0.
  const int dx = m_cfg.botX - m_cfg.topX;
  return dx != 0 ? static_cast<double>(m_cfg.botY - m_cfg.topY) / dx : 0.0;
}

void CBubbleGun::RollingVelocity(double* dx, double* dy) const {
  // Splits the path into bubblesEnd - bubblesStart equal steps: (0, 100) to (200, 140) over 20
  // ticks gives (10, 2) per tick.
  const int t = NonZero(m_cfg.bubblesEnd - m_cfg.bubblesStart);
  *dx = static_cast<double>(m_cfg.botX - m_cfg.topX) / t;
  *dy = static_cast<double>(m_cfg.botY - m_cfg.topY) / t;
}

// The y that puts a bubble of this height with its bottom on the path at x; the cast truncates
// toward zero.
int CBubbleGun::BoardY(double x, int height) const { return static_cast<int>(Slope() * x + m_cfg.topY - height); }

bool CBubbleGun::OnField(int index) const {
  if (m_pField == nullptr) return false;
  // Searches from the first row with bubbles down; only cells in state 0 count.
  for (int r = m_pField->GetFirstRow(); r < m_pField->GetRows(); ++r)
    for (int c = 0; c < m_pField->GetCols(); ++c) {
      const CBubble& b = m_pField->Cell(c, r);
      if (b.GetState() == 0 && b.GetIndex() == index) return true;
    }
  return false;
}

bool CBubbleGun::Queued(int index) const {
  // The gun bubble and the queue are searched, not the ammo list.
  if (m_gunBubble.GetIndex() == index) return true;
  for (const CBubble& b : m_queue)
    if (b.GetIndex() == index) return true;
  return false;
}

// A list entry as a store index; anything outside the store is colour 1.
int CBubbleGun::AmmoIndex(int index) const {
  const int size = m_pField ? m_pField->GetStoreSize() : 0;
  // With store size 10: 3 stays 3, while 0 and 12 become 1; a store of one entry or none gives 0.
  return index >= 1 && index < size ? index : (size > 1 ? 1 : 0);
}

// Builds queue length + 1 entries by random draws, each kept only if it passes its kind's rule,
// and stops after kDrawsPerEntry per wanted entry. The issued counts are not reset here, so each
// limit counts every entry issued before.
ZRESULT CBubbleGun::GenerateAmmo(int maxBombs, int maxMulti, int maxPointers, bool force) {
  if (m_pField == nullptr) return ZE_FAIL;
  // An empty field makes no list unless forced, as Init does.
  if (m_pField->m_nTotalBubbleCount == 0 && !force) return ZE_FAIL;
  const int n = m_nShowRandBubble + 1;
  m_maxBombs = maxBombs;
  m_maxMulti = maxMulti;
  m_maxPointers = maxPointers;
  m_ammo.clear();
  // count leaves out the store's entry 0.
  const int count = m_pField->GetStoreSize() - 1;
  const int P = m_pField->GetP(), B = m_pField->GetB(), M = m_pField->GetM();
  int draws = 0;
  while (static_cast<int>(m_ammo.size()) < n && draws++ < kDrawsPerEntry * n) {
    // Draws run from 1 to count + 5, so values above count come up; any above M are pulled down to
    // M when M is set.
    int c = BubbleRandMod(count + 5) + 1;
    if (M > 0 && c > M) c = M;
    // A pointer is one of the eight entries from P, other than B and M.
    const bool pointer = P > 0 && c >= P && c < P + 8 && c != B && c != M;
    // Multi, bomb, and pointer (while the queue holds at most one) are not drawn again while one
    // is in the gun or queue.
    if ((c == M || c == B || (pointer && m_queue.size() <= 1)) && Queued(c)) continue;
    if (c == M) {
      if (m_issuedMulti >= maxMulti) continue;
      ++m_issuedMulti;
    } else if (c == B) {
      if (m_issuedBombs >= maxBombs) continue;
      ++m_issuedBombs;
    } else if (pointer) {
      // A pointer is checked as colour (c % P) + 1: with P 20, entry 23 is checked as colour 4.
      if (m_issuedPointers >= maxPointers || !OnField((c % P) + 1)) continue;
      ++m_issuedPointers;
    } else if (c > count || !OnField(c)) {
      continue;
    }
    m_ammo.push_back(c);
  }
  // Settings that cannot be met: a colour of the field, else any colour.
  while (static_cast<int>(m_ammo.size()) < n) {
    // The random pick stays only when no colour 1..ColourCount is on the field; otherwise the
    // lowest one there is taken.
    int c = 1 + BubbleRandMod(m_pField->ColourCount());
    for (int k = 1; k <= m_pField->ColourCount(); ++k)
      if (OnField(k)) {
        c = k;
        break;
      }
    m_ammo.push_back(AmmoIndex(c));
  }
  m_nRandBubblesCount = n;
  // -1 makes the next AddAmmoToQueue start at entry 0.
  m_nCurRandBubble = -1;
  return Z_OK;
}

// Takes the next list entry as a prototype bubble, puts it on the board path and gives it the
// rolling velocity. With an empty queue it starts left of the top point; initial entries line up
// left of the last one; a later entry goes behind the last while that is still off-board (x < 0),
// else at x 0.
ZRESULT CBubbleGun::AddAmmoToQueue(bool initial) {
  if (m_ammo.empty() || m_pField == nullptr) return ZE_FAIL;
  m_nRandBubblesCount = static_cast<int>(m_ammo.size());
  // The cursor wraps to 0 past the end and from any negative value, such as the -1 left by
  // GenerateAmmo.
  if (++m_nCurRandBubble >= m_nRandBubblesCount || m_nCurRandBubble < 0) m_nCurRandBubble = 0;
  const int k = AmmoIndex(m_ammo[m_nCurRandBubble]);
  CBubble b = m_pField->Prototype(k);
  b.SetIndex(k);
  const int w = b.GetRect().Width(), h = b.GetRect().Height();
  double x = m_cfg.topX - w;
  if (!m_queue.empty() && (initial || m_queue.back().GetX() < 0)) x = m_queue.back().GetRect().left - w;
  else if (!m_queue.empty()) x = 0;
  b.SetPosition(x, BoardY(x, h));
  double dx = 0, dy = 0;
  RollingVelocity(&dx, &dy);
  b.SetVelocity(dx, dy);
  m_queue.push_back(b);
  return Z_OK;
}

ZRESULT CBubbleGun::FillQueue() {
  // Needs a positive count rather than a non-empty list; a failed entry leaves the queue partly
  // filled.
  if (m_nRandBubblesCount < 1) return Z_E_INVALIDARG;
  m_queue.clear();
  for (int i = 0; i < m_nShowRandBubble; ++i)
    if (AddAmmoToQueue(true) != Z_OK) return ZE_FAIL;
  return Z_OK;
}

// Moves the queue's front into the gun; a bubble still off-board is put just left of the peg on
// the path.
ZRESULT CBubbleGun::LoadGunBubble() {
  if (m_queue.empty()) {
    // A save with no queue: take the next list entry directly.
    if (AddAmmoToQueue(true) != Z_OK) return ZE_FAIL;
  }
  m_gunBubble = m_queue.front();
  const int w = m_gunBubble.GetRect().Width(), h = m_gunBubble.GetRect().Height();
  if (m_gunBubble.GetX() < 0) {
    const double x = m_cfg.pegRect.left - w;
    m_gunBubble.SetPosition(x, BoardY(x, h));
  }
  m_gunBubble.SetVelocity(m_cfg.firstDX, m_cfg.firstDY);
  // The phase grows to the ticks the slide needs: centre 200, width 20, left 100 and dx 2 give
  // (190 - 100) / 2 = 45.
  if (m_cfg.firstDX != 0)
    m_nPhaseLength = std::max(
        m_nPhaseLength, static_cast<int>((m_cfg.gunCenterX - w / 2 - m_gunBubble.GetRect().left) * (1 / m_cfg.firstDX)));
  m_queue.erase(m_queue.begin());
  return Z_OK;
}

void CBubbleGun::StartLoading() {
  m_nTick = 0;
  m_nCountdown = m_cfg.crossbowFrameSpeed;
  m_bFramesDone = false;
  // Loading lasts the longest of the slide, the load frames and the bubble and peg ends: start 5
  // with frames 0..4 at speed 2 gives 13, so bubblesEnd 20 and pegUpEnd 30 make it 30.
  m_nPhaseLength = std::max({m_nPhaseLength,
                             m_cfg.crossbowStartTick + (m_cfg.loadLast - m_cfg.loadFirst) * m_cfg.crossbowFrameSpeed,
                             m_cfg.bubblesEnd, m_cfg.pegDownEnd, m_cfg.pegUpEnd});
  m_nCrossbowFrame = m_cfg.loadFirst;
}

void CBubbleGun::Reload(bool keepList) {
  // Cleared first so LoadGunBubble and StartLoading set the phase anew; the gun takes the queue
  // front before a new entry is appended.
  m_nPhaseLength = 0;
  m_nState = kLoading;
  LoadGunBubble();
  AddAmmoToQueue(false);
  StartLoading();
  if (keepList) return;
  // With no puzzle count (-1), each reload makes a new list with the last limits.
  if (m_nPuzzleAmmoCount == -1) {
    GenerateAmmo(m_maxBombs, m_maxMulti, m_maxPointers, false);
    return;
  }
  --m_nPuzzleAmmoCount;
  // A puzzle count drops by one per reload; once no more than the queue length is left, the list
  // turns random with no bombs, multi or pointers.
  if (m_nPuzzleAmmoCount - m_nShowRandBubble <= 0) {
    GenerateAmmo(0, 0, 0, false);
    m_nPuzzleAmmoCount = -1;
  }
}

ZRESULT CBubbleGun::Init(CBubbleField* field, int ammoSize, int queueLength, int maxBombs, int maxMulti,
                         int maxPointers) {
  // ammoSize only stands until GenerateAmmo sets the count to queueLength + 1.
  if (ammoSize < 1 || queueLength < 1) return Z_E_INVALIDARG;
  m_pField = field;
  LoadLayout();
  m_nShowRandBubble = queueLength;
  m_nRandBubblesCount = ammoSize;
  m_nPuzzleAmmoCount = -1;
  GenerateAmmo(maxBombs, maxMulti, maxPointers, true);
  return FillQueue();
}

// Reads a level's list from the gui store sections level + "_bubble_gun" and level +
// "_bubble_gun_ammo".
ZRESULT CBubbleGun::LoadPuzzleAmmo(CBubbleField* field, const char* level) {
  m_pField = field;
  LoadLayout();
  const std::string name(level ? level : "");
  const CInoSection* g = GuiStore().FindSection((name + "_bubble_gun").c_str());
  const CInoSection* a = GuiStore().FindSection((name + "_bubble_gun_ammo").c_str());
  if (g == nullptr || a == nullptr) return ZE_FAIL;
  const int count = g->GetInt("m_nRandBubblesCount", 0);
  if (count < 0 || count > 4096) return ZE_FAIL;
  // The stored count is one less than the list length: 0..4096 gives 1..4097 entries.
  m_nRandBubblesCount = count + 1;
  m_nShowRandBubble = std::clamp(g->GetInt("m_nShowRandBubble", 0), 1, 64);
  // The stored cursor is taken one lower.
  m_nCurRandBubble = g->GetInt("m_nCurRandBubble", 0) - 1;
  m_bShowTrace = g->GetBool("m_bShowTrace", false);
  m_nShootsToOff = g->GetInt("m_nShootsToOff", 0);
  // The puzzle count starts at the list length; Reload counts it down.
  m_nPuzzleAmmoCount = m_nRandBubblesCount;
  m_ammo.clear();
  for (int i = 0; i < m_nRandBubblesCount; ++i)
    m_ammo.push_back(AmmoIndex(a->GetInt(NumberedKey("ammo_idx%d", i).c_str(), 0)));
  return FillQueue();
}

int CBubbleGun::Save(CInoFile& doc, int document) {
  auto add = [&](const char* name) {
    const int i = doc.AddSection(document, name, CInoFile::kSectionRoom);
    return i >= 0 ? doc.GetSection(i) : nullptr;
  };
  // With no puzzle count the list written is the gun bubble followed by the queue; otherwise the
  // list is written as it is.
  if (m_nPuzzleAmmoCount == -1) {
    m_ammo.clear();
    m_ammo.push_back(m_gunBubble.GetIndex());
    for (const CBubble& b : m_queue) m_ammo.push_back(b.GetIndex());
    m_nRandBubblesCount = static_cast<int>(m_ammo.size());
  }
  if (CInoSection* s = add("bubble_gun")) {
    s->SetInt("m_nRandBubblesCount", static_cast<int>(m_ammo.size()));
    s->SetInt("m_nShowRandBubble", static_cast<int>(m_queue.size()));
    s->SetInt("m_nCurRandBubble", m_nCurRandBubble);
    s->SetInt("m_bShowTrace", m_bShowTrace ? 1 : 0);
    s->SetInt("m_nShootsToOff", m_nShootsToOff);
    // Written plus one, so -1 is saved as 0, which Load turns back into -1.
    s->SetInt("m_nPuzzleAmmoCount", m_nPuzzleAmmoCount + 1);
  }
  if (CInoSection* s = add("bubble_gun_ammo"))
    for (size_t i = 0; i < m_ammo.size(); ++i) s->SetInt(NumberedKey("ammo_idx%d", static_cast<int>(i)).c_str(), m_ammo[i]);
  if (CInoSection* s = add("wheel_box")) m_wheel.Save(*s);
  // Sections that cannot be added are skipped; 0 is returned regardless.
  return 0;
}

ZRESULT CBubbleGun::Load(CBubbleField* field, const CInoFile& store) {
  m_pField = field;
  LoadLayout();
  const CInoSection* g = store.FindSection("bubble_gun");
  const CInoSection* a = store.FindSection("bubble_gun_ammo");
  if (g == nullptr || a == nullptr) return ZE_FAIL;
  const int count = g->GetInt("m_nRandBubblesCount", 0);
  const int queue = g->GetInt("m_nShowRandBubble", 0);
  // Accepts 1..4096 entries and a queue of 0..64.
  if (count < 1 || count > 4096 || queue < 0 || queue > 64) return ZE_FAIL;
  m_nRandBubblesCount = count;
  // A saved queue of 0 still loads the crossbow from the list.
  m_nShowRandBubble = std::max(1, queue);
  m_nPuzzleAmmoCount = g->GetInt("m_nPuzzleAmmoCount", -1);
  // With a puzzle count the cursor goes back by the queue length plus one; without one it is -1,
  // so filling starts at entry 0, the entry Save wrote for the gun bubble.
  m_nCurRandBubble = m_nPuzzleAmmoCount >= 1 ? g->GetInt("m_nCurRandBubble", 0) - m_nShowRandBubble - 1 : -1;
  if (m_nPuzzleAmmoCount < 1) m_nPuzzleAmmoCount = -1;
  m_bShowTrace = g->GetBool("m_bShowTrace", false);
  m_nShootsToOff = g->GetInt("m_nShootsToOff", 0);
  m_ammo.clear();
  for (int i = 0; i < count; ++i) m_ammo.push_back(AmmoIndex(a->GetInt(NumberedKey("ammo_idx%d", i).c_str(), 0)));
  // Zero limits mean the lists made after a load have no bombs, multi or pointers.
  m_maxBombs = m_maxMulti = m_maxPointers = 0;
  if (const CInoSection* w = store.FindSection("wheel_box")) m_wheel.Load(*w);
  return FillQueue();
}
