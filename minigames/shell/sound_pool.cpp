/*
 * Implements the sound pool's channel objects and the pool itself. A `CClipChannel` loads its clip
 * from the sound package list, then plays, pauses, resumes and stops it through the speaker
 * channel that `LiveChannel` returns. The sound and music kinds differ only in how they find that
 * live channel and how they start a playback. `CSoundPool` keeps one channel object per id in two
 * maps, filled on demand or from the preload list, and it tracks the current music id so that
 * switching music stops the previous one.
 */
#include "minigames/shell/sound_pool.h"

#include <cstdlib>

#include "framework/app/sound_object.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"

namespace {

// Uses g_pSoundPackList when it is set, else g_ResPackList; every lookup in this file goes through
// here.
CResPackList& SoundPacks() { return g_pSoundPackList != nullptr ? *g_pSoundPackList : g_ResPackList; }

// Steps 1 to 5 of loading a clip: the package, the item, the clip. The
// caller has checked id 0 and an existing clip.
template <class ClipT>
ZRESULT LoadClip(uint32_t id, std::unique_ptr<ClipT>& clip) {
  CResPackList& packs = SoundPacks();
  if (packs.FindPack(id) == nullptr) return ZE_FAIL;
  void* block = nullptr;
  uint32_t size = 0;
  // A failed read is reported as out of memory, and the channel keeps no clip.
  if (!packs.ReadItem(id, &block, &size)) return Z_E_OUTOFMEMORY;
  auto fresh = std::make_unique<ClipT>();
  ZRESULT hr = fresh->load(block, size);
  // The block is freed whether or not the clip loads, so the clip must not keep pointing into it.
  std::free(block);
  if (hr != Z_OK) return hr;
  // The clip is replaced only on success, so a failed load leaves the channel's clip as it was.
  clip = std::move(fresh);
  return Z_OK;
}

// The description keys of a channel; false when the section is absent.
bool ReadDescription(const char* section, uint32_t* id, int* fadeSpeed, int* volume) {
  // A null section name is looked up as the empty name.
  const CInoSection* s = SoundStore().FindSection(section != nullptr ? section : "");
  if (s == nullptr) return false;
  *id = s->GetUInt("m_dwSoundRCID", 0xFFFFFFFFu);
  *fadeSpeed = static_cast<int>(s->GetUInt("m_dwVolumeDownSpeed", 0));
  *volume = static_cast<int>(s->GetUInt("m_dwVolume", 0));
  return true;
}

}  // namespace

// --- CClipChannel --------------------------------------------------------------

template <class ClipT>
ZRESULT CClipChannel<ClipT>::SetResource(uint32_t id) {
  m_nId = id;
  return Load();
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Load() {
  // The package check runs before the id-0 and already-loaded checks, so an id that no package
  // holds fails even when a clip is already held.
  if (SoundPacks().FindPack(m_nId) == nullptr) return ZE_FAIL;
  // A channel that already holds a clip keeps it when SetResource gives it another id; only Unload
  // clears the way for a new clip.
  if (m_nId == 0 || (m_nFlags & kLoaded) != 0 || m_pClip) return Z_OK;
  ZRESULT hr = LoadClip(m_nId, m_pClip);
  if (hr == Z_OK) m_nFlags |= kLoaded;
  return hr;
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::LoadFromDescription(const char* section) {
  uint32_t id = 0;
  // The fade speed and volume are written even when the id check below fails.
  if (!ReadDescription(section, &id, &m_nFadeSpeed, &m_nVolume)) return Z_E_INVALIDARG;
  // 0xFFFFFFFF is the default when "m_dwSoundRCID" is missing, so a section without an id fails
  // here.
  if (id == 0xFFFFFFFFu) return ZE_FAIL;
  m_nId = id;
  return Load();
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Unload() {
  // The playback is stopped before the clip it plays is freed.
  Stop();
  m_pClip.reset();
  m_nChannel = -1;
  m_nFlags &= ~kLoaded;
  return Z_OK;
}

template <class ClipT>
bool CClipChannel<ClipT>::IsPlaying() {
  if (m_pClip == nullptr) return false;
  plat::Channel* ch = LiveChannel();
  return ch != nullptr && ch->playing();
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Play(int count) {
  if (IsPlaying()) return Z_OK;
  if (m_pClip == nullptr || g_pSpeaker == nullptr) return ZE_FAIL;
  // Only the sign of count matters: any count above 0 gives the same non-looping play.
  m_pClip->loop(count <= 0);
  // A paused playback resumes on its old channel; only when there is none does a new playback
  // start and replace the remembered channel.
  if (Resume() != Z_OK) m_nChannel = StartPlayback();
  // Any negative result from StartPlayback is stored as -1, the value that every LiveChannel
  // treats as no channel.
  if (m_nChannel < 0) {
    m_nChannel = -1;
    return ZE_FAIL;
  }
  SetVolume(m_nVolume);
  // For a sound channel the playing flag is 0, so this changes nothing.
  m_nFlags |= m_nPlayingFlag;
  return Z_OK;
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Pause() {
  plat::Channel* ch = LiveChannel();
  if (ch == nullptr) return ZE_FAIL;
  ch->pause();
  // The channel is still remembered, so Resume can find it again.
  m_nFlags &= ~m_nPlayingFlag;
  return Z_OK;
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Resume() {
  plat::Channel* ch = LiveChannel();
  // This failure is what makes Play start a new playback instead.
  if (ch == nullptr || !ch->paused()) return ZE_FAIL;
  ch->resume();
  ch->volume(m_nVolume);
  m_nFlags |= m_nPlayingFlag;
  return Z_OK;
}

template <class ClipT>
ZRESULT CClipChannel<ClipT>::Stop() {
  if (plat::Channel* ch = LiveChannel()) ch->stop();
  m_nChannel = -1;
  m_nFlags &= ~m_nPlayingFlag;
  return Z_OK;
}

template <class ClipT>
void CClipChannel<ClipT>::SetVolume(int volume) {
  // The volume is stored first, so the next playback uses it even when nothing plays now.
  m_nVolume = volume;
  if (plat::Channel* ch = LiveChannel()) ch->volume(volume);
}

template <class ClipT>
int CClipChannel<ClipT>::GetVolume() {
  plat::Channel* ch = LiveChannel();
  // The speaker's own volume comes first; StepFade lowers the volume from this value.
  return ch != nullptr ? ch->volume() : m_nVolume;
}

// With the extern declarations in the header, these two are the only instantiations.
template class CClipChannel<plat::SoundClip>;
template class CClipChannel<plat::MusicClip>;

// --- CSoundChannel -------------------------------------------------------------

CSoundChannel::~CSoundChannel() { Unload(); }

plat::Channel* CSoundChannel::LiveChannel() {
  if (m_nChannel < 0) return nullptr;
  plat::Channel* ch = g_pSpeaker != nullptr ? g_pSpeaker->channel(m_nChannel) : nullptr;
  // The speaker reuses its channels, so the index counts only while that channel still plays this
  // clip; otherwise it is dropped and the next Play starts afresh.
  if (ch == nullptr || m_pClip == nullptr || ch->playingObject() != m_pClip.get()) {
    m_nChannel = -1;
    return nullptr;
  }
  return ch;
}

// Play has already checked g_pSpeaker before it gets here.
int CSoundChannel::StartPlayback() { return g_pSpeaker->playSound(m_pClip.get(), plat::kPlayFlags); }

// --- CMusicChannel -------------------------------------------------------------

CMusicChannel::~CMusicChannel() { Unload(); }

plat::Channel* CMusicChannel::LiveChannel() {
  if (m_nChannel < 0 || g_pSpeaker == nullptr) return nullptr;
  // The music trusts its remembered channel without checking which clip the channel plays.
  return g_pSpeaker->channel(m_nChannel);
}

int CMusicChannel::StartPlayback() { return g_pSpeaker->playMusic(m_pClip.get(), plat::kPlayFlags); }

void CMusicChannel::BeginFadeOut() { m_nFlags |= kFade; }

// One step per BeginFadeOut. For example, with volume 50 and speed 20 the steps give 30, then 10,
// and the next step (-10) stops the music. A speed of 0 stops the music on the first step.
void CMusicChannel::StepFade() {
  if ((m_nFlags & kFade) == 0 || (m_nFlags & kLoaded) == 0) return;
  m_nFlags &= ~kFade;
  int volume = GetVolume() - m_nFadeSpeed;
  if (m_nFadeSpeed == 0 || volume <= 0) {
    Stop();
    return;
  }
  SetVolume(volume);
}

// --- CSoundPool ----------------------------------------------------------------

const SoundPreloadList& PaddleSoundPreloadList() {
  static const SoundPreloadList list = [] {
    SoundPreloadList l;
    // 13 ids, 65600 to 65612 inclusive.
    for (uint32_t id = 65600; id <= 65612; ++id) l.sounds.push_back(id);
    l.sounds.insert(l.sounds.end(), {66800, 66801, 66802});
    l.musics = {66200, 66201};
    return l;
  }();
  return list;
}

CSoundPool& CSoundPool::Instance() {
  // A function-local static, made on the first call and destroyed at program exit.
  static CSoundPool pool;
  return pool;
}

CSoundPool::~CSoundPool() { Reset(); }

// The list given by SetPreloadList is kept; only the done flag drops, so PreloadAll runs again.
void CSoundPool::Reset() {
  m_sounds.clear();
  m_musics.clear();
  m_nCurrentMusic = 0;
  m_bPreloaded = false;
}

void CSoundPool::PreloadAll() {
  // The flag is set even when some ids failed, so PreloadAll does not retry them; LoadSound or
  // LoadMusic can.
  if (m_bPreloaded) return;
  for (uint32_t id : m_preload.sounds) LoadSound(id);
  for (uint32_t id : m_preload.musics) LoadMusic(id);
  m_bPreloaded = true;
}

bool CSoundPool::LoadSound(uint32_t id) {
  // A kept id returns true without loading again.
  if (m_sounds.count(id) != 0) return true;
  auto channel = std::make_unique<CSoundChannel>();
  // A channel that does not load is destroyed here and is not kept.
  if (channel->SetResource(id) != Z_OK) return false;
  m_sounds[id] = std::move(channel);
  return true;
}

bool CSoundPool::LoadMusic(uint32_t id) {
  if (m_musics.count(id) != 0) return true;
  auto channel = std::make_unique<CMusicChannel>();
  if (channel->SetResource(id) != Z_OK) return false;
  m_musics[id] = std::move(channel);
  return true;
}

CSoundChannel* CSoundPool::FindSound(uint32_t id) const {
  auto it = m_sounds.find(id);
  return it != m_sounds.end() ? it->second.get() : nullptr;
}

CMusicChannel* CSoundPool::FindMusic(uint32_t id) const {
  auto it = m_musics.find(id);
  return it != m_musics.end() ? it->second.get() : nullptr;
}

void CSoundPool::PlaySound(uint32_t id, int volume, int count) {
  if (CSoundChannel* s = FindSound(id)) {
    s->SetVolume(volume);
    s->Play(count);
  }
}

void CSoundPool::PlayMusic(uint32_t id, int volume, int count) {
  // The same id is not stopped, so a music that is already playing goes on and only gets the new
  // volume.
  if (m_nCurrentMusic != 0 && m_nCurrentMusic != id) StopMusicById(m_nCurrentMusic);
  PlayMusicById(id, volume, count);
  // The id becomes current even when it is not kept.
  m_nCurrentMusic = id;
}

void CSoundPool::StopMusic() { StopMusicById(m_nCurrentMusic); }

void CSoundPool::PlayMusicById(uint32_t id, int volume, int count) {
  if (CMusicChannel* m = FindMusic(id)) {
    m->SetVolume(volume);
    m->Play(count);
  }
}

void CSoundPool::StopMusicById(uint32_t id) {
  if (CMusicChannel* m = FindMusic(id)) m->Stop();
}

void CSoundPool::PauseMusicById(uint32_t id) {
  if (CMusicChannel* m = FindMusic(id)) m->Pause();
}

void CSoundPool::ResumeMusicById(uint32_t id) {
  if (CMusicChannel* m = FindMusic(id)) m->Resume();
}

// These act on the speaker's overall volumes, not on the volumes stored in the channel objects.
void CSoundPool::SetMusicVolume(int volume) {
  if (g_pSpeaker != nullptr) g_pSpeaker->volumeMusics(volume);
}

void CSoundPool::SetSoundVolume(int volume) {
  if (g_pSpeaker != nullptr) g_pSpeaker->volumeSounds(volume);
}
