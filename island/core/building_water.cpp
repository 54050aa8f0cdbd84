/*
 * Loads a building's water from its section and plays it. Each draw rebuilds an off-screen surface
 * the size of the crop mask: the water animation first, then the sky, then any waves that are due.
 * The surface is then alpha-blitted onto the target through the mask, at the section's offset.
 * Load clears the loaded flag first and sets it only at its end, and Tick, Draw and IsHit do
 * nothing until it is set. Each wave counts down a random number of seconds in ticks and then
 * plays its animation. Draw moves it to a new random place once it reaches its last frame.
 */
#include "island/core/building_water.h"

#include <algorithm>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {
// The wave delays in water_wave_param are in seconds, and the countdown runs in ticks at this
// rate.
constexpr int kTicksPerSecond = 30;
constexpr uint16_t kWhite565 = 0xFFFF;

// Until the scenery's scrolling strip is in, the reflection is an empty sky.
class CStillWaterSky : public CWaterSky {
 public:
  void Update() override {}
  void Draw(plat::Surface&) override {}
};

double Random01() { return plat::Rand() / 32767.0; }

// start frame -1: the last one.
void Play(CSprite& sprite, int startFrame, int step, int ticksPerFrame) {
  // A start frame of -1 becomes the last frame; any other value is used as given.
  sprite.SetFrame(startFrame == -1 ? sprite.GetFrameCount() - 1 : startFrame);
  sprite.SetAnimation(1, ticksPerFrame, step, 0, 0);
}
}  // namespace

std::unique_ptr<CWaterSky> CreateWaterSky(CInoSection* section) {
  if (section == nullptr) return nullptr;
  // Any non-null section gives a still sky; nothing in the section is read.
  return std::make_unique<CStillWaterSky>();
}

ZRESULT CBuildingWater::Load(CInoSection* s, const CInoFile& store) {
  m_bLoaded = false;
  if (s == nullptr) return ZE_FAIL;
  plat::Rect r;
  // Without an offset key, the offset keeps whatever value it held before.
  if (s->GetRect("offset", r)) m_Offset = r;
  // Start frame 0, step 1 and ticks per frame 0 are passed on unless GetEightInts overwrites them.
  int play[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  s->GetEightInts("water_play", play);
  std::copy(play, play + 8, m_Play);
  const uint32_t waterId = s->GetUInt("water", 0);
  CResPack* pack = g_ResPackList.FindPack(waterId);
  if (pack == nullptr || m_Image.LoadFromPack(pack, waterId) != 0) return ZE_FAIL;
  Play(m_Image, m_Play[0], m_Play[1], m_Play[2]);
  const uint32_t maskId = s->GetUInt("crop_a", 0);
  // The mask is looked up in the water image's package, not in a package of its own.
  if (m_Mask.LoadFromPack(pack, maskId) != 0) return ZE_FAIL;
  int w = 0, h = 0;
  m_Mask.GetFrameSize(&w, &h, -1);
  // The working surface takes the mask's frame size; every wave is placed within this same
  // rectangle.
  if (!m_Surface.Create(w, h)) return Z_E_OUTOFMEMORY;
  m_Surface.SetClip(nullptr);
  const char* skyName = s->FindValue("water_sky");
  m_pSky = CreateWaterSky(skyName ? store.FindSection(skyName) : nullptr);
  if (!m_pSky) return Z_E_OUTOFMEMORY;
  m_Waves.clear();
  // Waves exist only when the first parameter, the wave count, is positive, and the count is
  // capped at 64. Parameters 1 and 2 are the shortest and longest delays; 3 to 5 are start frame,
  // step and ticks per frame.
  if (s->GetEightInts("water_wave_param", m_WaveParam) && m_WaveParam[0] > 0) {
    const uint32_t waveId = s->GetUInt("water_wave_img", 0);
    const uint32_t waveMaskId = s->GetUInt("water_wave_img_a", 0);
    CResPack* wavePack = g_ResPackList.FindPack(waveId);
    if (wavePack == nullptr || m_WaveImage.LoadFromPack(wavePack, waveId) != 0 ||
        m_WaveMask.LoadFromPack(wavePack, waveMaskId) != 0)
      return ZE_FAIL;
    Play(m_WaveImage, m_WaveParam[3], m_WaveParam[4], m_WaveParam[5]);
    Play(m_WaveMask, m_WaveParam[3], m_WaveParam[4], m_WaveParam[5]);
    m_Waves.resize(static_cast<size_t>(std::min(m_WaveParam[0], 64)));
    for (Wave& wave : m_Waves) {
      wave.rect = plat::Rect{0, 0, w, h};
      wave.image = m_WaveImage;
      wave.mask = m_WaveMask;
      std::copy(m_WaveParam, m_WaveParam + 8, wave.param);
      StartWave(wave);
    }
  }
  m_bLoaded = true;
  return 0;
}

void CBuildingWater::StartWave(Wave& wave) {
  int fw = 0, fh = 0;
  wave.image.GetFrameSize(&fw, &fh, -1);
  // The wave's frame is centred on a random point of the water. Example: with a mask 200 wide, a
  // frame 40 wide and a random value of 0.5, x = 0 + 100 - 20 = 80.
  wave.x = wave.rect.left + static_cast<int>(Random01() * (wave.rect.right - wave.rect.left)) - fw / 2;
  wave.y = wave.rect.top + static_cast<int>(Random01() * (wave.rect.bottom - wave.rect.top)) - fh / 2;
  const int shortest = wave.param[1], longest = wave.param[2];
  // Example: delays of 2 and 6 seconds with a random value of 0.25 give (2 + 1) * 30 = 90 ticks.
  wave.countdown = (shortest + static_cast<int>(Random01() * (longest - shortest))) * kTicksPerSecond;
  wave.image.SetFrame(0);
  wave.mask.SetFrame(0);
}

void CBuildingWater::Tick() {
  if (!m_bLoaded) return;
  m_Image.Tick();
  m_Mask.Tick();
  if (m_pSky) m_pSky->Update();
  for (Wave& wave : m_Waves) {
    // A wave at zero keeps animating on every tick until Draw restarts it, which sets a new
    // countdown.
    if (wave.countdown > 0) {
      --wave.countdown;
    } else {
      wave.image.Tick();
      wave.mask.Tick();
    }
  }
}

void CBuildingWater::Draw(plat::Surface& target, int x, int y) {
  if (!m_bLoaded) return;
  m_Image.Draw(m_Surface, -1, 0, 0);
  if (m_pSky) m_pSky->Draw(m_Surface);
  for (Wave& wave : m_Waves) {
    // Waves still counting down are neither drawn nor checked for their end.
    if (wave.countdown != 0) continue;
    if (const CImageSurface* mask = wave.mask.GetFrameSurface(-1))
      wave.image.DrawAlpha(m_Surface, -1, wave.x, wave.y, nullptr, *mask, nullptr);
    // A wave is restarted only from Draw, so it stays at its last frame if nothing is drawn.
    if (wave.image.GetCurrentFrame() >= wave.image.GetFrameCount() - 1) StartWave(wave);
  }
  if (const CImageSurface* mask = m_Mask.GetFrameSurface(-1))
    plat::AlphaBlit(target, x + m_Offset.left, y + m_Offset.top, m_Surface, nullptr, *mask, nullptr);
}

int CBuildingWater::IsHit(int x, int y) const {
  const CImageSurface* mask = m_Mask.GetFrameSurface(-1);
  uint16_t pixel = 0;
  if (!m_bLoaded || mask == nullptr || !plat::ReadPixel(*mask, x - m_Offset.left, y - m_Offset.top, &pixel)) return 0;
  // Only a pure white pixel (0xFFFF in 16-bit colour) is a hit. Greyer mask edges, and points
  // outside the mask where ReadPixel fails, are not hits.
  return pixel == kWhite565 ? 1 : 0;
}
