/*
 * Plays sounds and music through the platform speaker in g_pSpeaker. Raw data blocks read from
 * resource packages go into two id-sorted caches, one for sounds and one for music, and are shared
 * through reference counts. A CSoundObject has a sound part and a music part: each part finds its
 * package, takes or reads the block, builds a clip from it, plays that clip on a speaker channel
 * and keeps the channel's index. Unloading music frees a block once its last user is gone, while
 * unloading a sound leaves the block cached. CSoundBank keeps keyed lists of objects and plays one
 * key while it stops the others.
 */
#include "framework/app/sound_object.h"

#include <cstdlib>
#include <new>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "platform/system/text.h"

// Defined together and in this order: at exit g_GameMusic goes first, while
// the caches it refers to still exist.
CResPackList* g_pSoundPackList = nullptr;
// While this is null, no part can play, pause, resume or read a channel; the CSoundApp destructor
// clears it when its own speaker goes.
plat::Speaker* g_pSpeaker = nullptr;
CSoundDataCache g_SoundDataCache;
CSoundDataCache g_MusicDataCache;
CSoundObject g_GameMusic;

namespace {

// Used as the volume when a section gives none, and as the volume of every play started through a
// bank.
constexpr int kFullVolume = 64;
// Below this speaker music volume the bank plays no music.
constexpr int kAudibleMusicVolume = 5;

}  // namespace

// ---- CSoundDataCache --------------------------------------------------------

CSoundDataCache::~CSoundDataCache() { Clear(); }

// Binary search for the first index whose id is not below `id`; Insert keeps the pairs sorted
// ascending. Example: ids 3, 7, 9 and id 8: mid 1 (7 < 8) gives lo 2, then mid 2 (9 >= 8) gives hi
// 2, so the result is 2.
int CSoundDataCache::LowerBound(uint32_t id) const {
  int lo = 0, hi = m_pairs.GetSize();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (m_pairs[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int CSoundDataCache::FindIndex(uint32_t id) const {
  // Insert never stores id 0, so it is reported absent without a search.
  if (id == 0) return -1;
  const int i = LowerBound(id);
  return i < m_pairs.GetSize() && m_pairs[i].id == id ? i : -1;
}

CSoundDataEntry* CSoundDataCache::Find(uint32_t id) const {
  const int i = FindIndex(id);
  return i < 0 ? nullptr : m_pairs[i].entry;
}

void CSoundDataCache::Insert(CSoundDataEntry* entry, uint32_t id) {
  if (!entry || id == 0) return;
  const int i = LowerBound(id);
  // When the id is already cached, the existing entry stays and the new one is left to the caller.
  if (i < m_pairs.GetSize() && m_pairs[i].id == id) return;
  m_pairs.InsertAt(i, Pair{id, entry});
}

void CSoundDataCache::Remove(uint32_t id, bool free) {
  const int i = FindIndex(id);
  if (i < 0) return;
  CSoundDataEntry* entry = m_pairs[i].entry;
  m_pairs.RemoveAt(i);
  // With free false the entry is only unlinked, and its block stays with whoever still holds it.
  if (free) {
    std::free(entry->data);
    delete entry;
  }
}

void CSoundDataCache::Clear() {
  for (const Pair& p : m_pairs) {
    std::free(p.entry->data);
    delete p.entry;
  }
  m_pairs.RemoveAll();
}

// ---- CSoundObject -----------------------------------------------------------

CSoundObject::~CSoundObject() {
  // The sound's block stays cached; the music's block is freed when this object was its last user.
  UnloadSound(false);
  UnloadMusic(true);
}

const plat::SoundClip* CSoundObject::GetSoundClip() const {
  // The part stores the clip as a base pointer; NewClip chose the concrete type from IsMusicPart,
  // and this cast follows the same choice.
  return static_cast<const plat::SoundClip*>(m_sound.clip);
}

const plat::MusicClip* CSoundObject::GetMusicClip() const {
  return static_cast<const plat::MusicClip*>(m_music.clip);
}

ZRESULT CSoundObject::LoadSound(uint32_t id, bool rememberOnly) {
  return Load(m_sound, g_SoundDataCache, id, rememberOnly);
}
ZRESULT CSoundObject::LoadSoundFile(const WCHAR* path) { return LoadFile(m_sound, g_SoundDataCache, path); }
ZRESULT CSoundObject::UnloadSound(bool freeWhenLast) { return Unload(m_sound, g_SoundDataCache, freeWhenLast); }
ZRESULT CSoundObject::PlaySound(int times, int volume) { return Play(m_sound, times, volume); }
ZRESULT CSoundObject::StopSound() { return Stop(m_sound); }
ZRESULT CSoundObject::PauseSound() { return Pause(m_sound); }
ZRESULT CSoundObject::ResumeSound() { return Resume(m_sound); }
bool CSoundObject::IsSoundPlaying() { return IsPlaying(m_sound); }
void CSoundObject::SetSoundVolume(int volume) { SetVolume(m_sound, volume); }
int CSoundObject::GetSoundVolume() { return GetVolume(m_sound); }

ZRESULT CSoundObject::LoadMusic(uint32_t id, bool rememberOnly) {
  return Load(m_music, g_MusicDataCache, id, rememberOnly);
}
ZRESULT CSoundObject::LoadMusicFile(const WCHAR* path) { return LoadFile(m_music, g_MusicDataCache, path); }
ZRESULT CSoundObject::UnloadMusic(bool freeWhenLast) { return Unload(m_music, g_MusicDataCache, freeWhenLast); }
ZRESULT CSoundObject::PlayMusic(int times, int volume) { return Play(m_music, times, volume); }
ZRESULT CSoundObject::StopMusic() { return Stop(m_music); }
ZRESULT CSoundObject::PauseMusic() { return Pause(m_music); }
ZRESULT CSoundObject::ResumeMusic() { return Resume(m_music); }
bool CSoundObject::IsMusicPlaying() { return IsPlaying(m_music); }
void CSoundObject::SetMusicVolume(int volume) { SetVolume(m_music, volume); }
int CSoundObject::GetMusicVolume() { return GetVolume(m_music); }

plat::Clip* CSoundObject::NewClip(const Part& part) const {
  if (IsMusicPart(part)) return new (std::nothrow) plat::MusicClip;
  return new (std::nothrow) plat::SoundClip;
}

ZRESULT CSoundObject::Load(Part& part, CSoundDataCache& cache, uint32_t id, bool rememberOnly) {
  // Id 0 keeps the remembered id, so LoadSound(0, false) or LoadMusic(0, false) loads whatever was
  // remembered, as the bank's loadFirst does.
  if (id != 0 && id != part.id) {
    part.id = id;
    part.pack = nullptr;  // a new id may live in another package
  }
  // rememberOnly stores the id alone; the package and the data are looked up at a later load.
  if (part.id == 0 || rememberOnly) return Z_OK;
  if (!g_pSoundPackList) return ZE_FAIL;
  if (!part.pack) {
    part.pack = g_pSoundPackList->FindPack(part.id);
    if (!part.pack) return ZE_FAIL;
  }
  // A clip that is already loaded is kept, and no second reference is counted.
  if (part.clip) return Z_OK;

  CSoundDataEntry* entry = cache.Find(part.id);
  void* data = entry ? entry->data : nullptr;
  uint32_t size = entry ? entry->size : 0;
  // A cached block is shared; otherwise it is read from the package, and a failed read is reported
  // as out of memory.
  if (!entry && !part.pack->ReadItemById(part.id, &data, &size)) return Z_E_OUTOFMEMORY;
  // A block read here belongs to us until the cache takes it.
  auto dropBlock = [&] {
    if (!entry) std::free(data);
  };

  plat::Clip* clip = NewClip(part);
  if (!clip) {
    dropBlock();
    return Z_E_OUTOFMEMORY;
  }
  const ZRESULT r = clip->load(data, size);
  if (r != Z_OK) {
    delete clip;
    dropBlock();
    return r;
  }
  if (!entry) {
    entry = new (std::nothrow) CSoundDataEntry{part.id, 0, data, size, 0};
    if (!entry) {
      delete clip;
      std::free(data);
      return Z_E_OUTOFMEMORY;
    }
    // Find missed this id just above, so the insert always takes the entry.
    cache.Insert(entry, part.id);
  }
  // Every clip loaded from an entry counts once, the first one included; Unload takes the count
  // back.
  ++entry->refCount;
  part.entry = entry;
  part.clip = clip;
  return Z_OK;
}

ZRESULT CSoundObject::LoadFile(Part& part, CSoundDataCache& cache, const WCHAR* path) {
  if (!path) return Z_OK;
  // The current clip is dropped first. A clip loaded from a file takes no cache entry, so
  // part.entry stays null after Unload.
  if (part.clip) Unload(part, cache, IsMusicPart(part));
  plat::Clip* clip = NewClip(part);
  if (!clip) return Z_E_OUTOFMEMORY;
  const ZRESULT r = clip->loadFile(plat::Utf16ToUtf8(path).c_str());
  if (r != Z_OK) {
    delete clip;
    return r;
  }
  part.clip = clip;
  return Z_OK;
}

ZRESULT CSoundObject::Unload(Part& part, CSoundDataCache& cache, bool freeWhenLast) {
  Stop(part);
  delete part.clip;
  part.clip = nullptr;
  if (part.entry) {
    // The count never goes below zero.
    if (part.entry->refCount > 0) --part.entry->refCount;
    // The entry's own id: the stored id may have changed since the load.
    if (part.entry->refCount == 0 && freeWhenLast) cache.Remove(part.entry->id, true);
    part.entry = nullptr;
  }
  part.channel = -1;
  // The package is looked up again at the next load: the package list may
  // have been rebuilt meanwhile.
  part.pack = nullptr;
  return Z_OK;
}

namespace {

// The part's channel while it still plays the part's clip. A channel that is
// gone or plays something else is forgotten (index -1). Null as well without
// a channel index or a speaker; the index is then kept.
plat::Channel* OwnChannel(int& channel, const plat::Clip* clip) {
  if (channel < 0 || !g_pSpeaker) return nullptr;
  plat::Channel* ch = g_pSpeaker->channel(channel);
  if (!ch || !clip || ch->playingObject() != clip) {
    channel = -1;
    return nullptr;
  }
  return ch;
}

}  // namespace

ZRESULT CSoundObject::Play(Part& part, int times, int volume) {
  if (!IsPlaying(part) && g_pSpeaker && part.clip) {
    // Only whether times is positive matters here: zero or less loops, and any positive count
    // plays once without a loop.
    part.clip->loop(times <= 0);
    // A part paused on its own channel is resumed instead of taking a new channel.
    if (Resume(part) != Z_OK) {
      // The speaker returns the new channel's index; a negative index means nothing started, and
      // the result below reports that.
      part.channel = IsMusicPart(part)
                         ? g_pSpeaker->playMusic(static_cast<plat::MusicClip*>(part.clip), plat::kPlayFlags)
                         : g_pSpeaker->playSound(static_cast<plat::SoundClip*>(part.clip), plat::kPlayFlags);
    }
    // The volume is stored for later resumes and applied once a channel is known.
    SetVolume(part, volume);
  }
  // Reads the channel index, so a part that was already playing also returns Z_OK.
  return part.channel < 0 ? ZE_FAIL : Z_OK;
}

ZRESULT CSoundObject::Stop(Part& part) {
  if (part.channel < 0) return ZE_FAIL;
  // The channel is stopped only while it still plays this clip, but the index is forgotten either
  // way.
  if (plat::Channel* ch = OwnChannel(part.channel, part.clip)) ch->stop();
  part.channel = -1;
  return Z_OK;
}

ZRESULT CSoundObject::Pause(Part& part) {
  plat::Channel* ch = OwnChannel(part.channel, part.clip);
  if (!ch) return ZE_FAIL;
  ch->pause();
  return Z_OK;
}

ZRESULT CSoundObject::Resume(Part& part) {
  plat::Channel* ch = OwnChannel(part.channel, part.clip);
  // Only a channel paused on this clip is resumed, and the part's stored volume is applied to it
  // again.
  if (!ch || !ch->paused()) return ZE_FAIL;
  ch->resume();
  ch->volume(part.volume);
  return Z_OK;
}

bool CSoundObject::IsPlaying(Part& part) {
  if (!part.clip) return false;
  plat::Channel* ch = OwnChannel(part.channel, part.clip);
  return ch && ch->playing();
}

void CSoundObject::SetVolume(Part& part, int volume) {
  part.volume = volume;
  if (plat::Channel* ch = OwnChannel(part.channel, part.clip)) ch->volume(volume);
}

int CSoundObject::GetVolume(Part& part) {
  // While a channel plays the clip, its volume is read back and stored; otherwise the last volume
  // set is returned.
  if (plat::Channel* ch = OwnChannel(part.channel, part.clip)) part.volume = ch->volume();
  return part.volume;
}

// ---- CSoundBank -------------------------------------------------------------

CSoundBank::~CSoundBank() {
  // A bank that owns its objects deletes them; otherwise it only unloads them, and the objects
  // stay with their owner.
  if (m_bOwnsObjects) {
    DeleteAll();
  } else {
    UnloadAll();
  }
}

CSoundObject* CSoundBank::Add(bool music, uint32_t key, uint32_t id, bool rememberOnly, int volume) {
  CSoundObject* object = new (std::nothrow) CSoundObject;
  if (!object) return nullptr;
  // A rememberOnly add succeeds without a speaker or a package list; a failed load deletes the
  // object, and no key is recorded.
  const ZRESULT r = music ? object->LoadMusic(id, rememberOnly) : object->LoadSound(id, rememberOnly);
  if (r != Z_OK) {
    delete object;
    return nullptr;
  }
  if (music) {
    object->SetMusicVolume(volume);
    m_music.Add(object);
    // Objects and keys are parallel arrays: the key at an index belongs to the object at the same
    // index.
    m_musicKeys.Add(key);
  } else {
    object->SetSoundVolume(volume);
    m_sounds.Add(object);
    m_soundKeys.Add(key);
  }
  return object;
}

CSoundObject* CSoundBank::AddSound(uint32_t key, uint32_t id, bool rememberOnly, int volume) {
  return Add(false, key, id, rememberOnly, volume);
}

CSoundObject* CSoundBank::AddMusic(uint32_t key, uint32_t id, bool rememberOnly, int volume) {
  return Add(true, key, id, rememberOnly, volume);
}

CSoundObject* CSoundBank::AddSoundFromSection(uint32_t key, const CInoSection* section, bool rememberOnly) {
  if (!section) return nullptr;
  // A missing "soundRCID" gives id 0, and the object then holds no sound; a missing volume gives
  // full volume.
  return AddSound(key, section->GetUInt("soundRCID", 0), rememberOnly, section->GetInt("sound_vol", kFullVolume));
}

CSoundObject* CSoundBank::AddMusicFromSection(uint32_t key, const CInoSection* section, bool rememberOnly) {
  if (!section) return nullptr;
  return AddMusic(key, section->GetUInt("musicRCID", 0), rememberOnly, section->GetInt("music_vol", kFullVolume));
}

void CSoundBank::DeleteList(bool music) {
  CPointerArray<CSoundObject*>& objects = music ? m_music : m_sounds;
  for (CSoundObject* object : objects) delete object;
  objects.RemoveAll();
  (music ? m_musicKeys : m_soundKeys).RemoveAll();
}

void CSoundBank::DeleteAllMusic() { DeleteList(true); }
void CSoundBank::DeleteAllSounds() { DeleteList(false); }
void CSoundBank::DeleteAll() {
  DeleteAllMusic();
  DeleteAllSounds();
}

void CSoundBank::UnloadList(bool music) {
  for (CSoundObject* object : music ? m_music : m_sounds) {
    if (music) {
      object->UnloadMusic(true);
    } else {
      object->UnloadSound(false);
    }
  }
}

void CSoundBank::UnloadAllMusic() { UnloadList(true); }
void CSoundBank::UnloadAllSounds() { UnloadList(false); }
void CSoundBank::UnloadAll() {
  UnloadAllMusic();
  UnloadAllSounds();
}

CSoundObject* CSoundBank::FindMusic(uint32_t key) const {
  for (int i = 0; i < m_music.GetSize(); ++i) {
    // Linear search in which the first match wins, whereas Play picks the last object with a
    // repeated key.
    if (m_musicKeys[i] == key) return m_music[i];
  }
  return nullptr;
}

CSoundObject* CSoundBank::FindSound(uint32_t key) const {
  for (int i = 0; i < m_sounds.GetSize(); ++i) {
    if (m_soundKeys[i] == key) return m_sounds[i];
  }
  return nullptr;
}

ZRESULT CSoundBank::Play(bool music, uint32_t key, int times, bool unloadOthers, bool loadFirst) {
  const CPointerArray<CSoundObject*>& objects = music ? m_music : m_sounds;
  const CPointerArray<uint32_t>& keys = music ? m_musicKeys : m_soundKeys;
  if (objects.IsEmpty()) return ZE_FAIL;

  CSoundObject* choice = nullptr;
  for (int i = 0; i < objects.GetSize(); ++i) {
    CSoundObject* object = objects[i];
    if (keys[i] == key) {
      choice = object;  // with repeated keys the last one wins
      continue;
    }
    // Other objects that are not playing are left alone; playing ones are stopped, and unloaded as
    // well when asked.
    if (music ? !object->IsMusicPlaying() : !object->IsSoundPlaying()) continue;
    if (music) {
      object->StopMusic();
      if (unloadOthers) object->UnloadMusic(true);
    } else {
      object->StopSound();
      if (unloadOthers) object->UnloadSound(false);
    }
  }
  if (!choice) return ZE_FAIL;

  if (!music) {
    // loadFirst loads the remembered id again, which an object added with rememberOnly or unloaded
    // since needs before it can play.
    if (loadFirst) choice->LoadSound(0, false);
    // Every play through the bank sets the volume to kFullVolume, in place of the volume given at
    // Add.
    choice->PlaySound(times, kFullVolume);
    return Z_OK;
  }
  // Without a speaker there is no music volume to go by: nothing plays.
  const bool audible = g_pSpeaker && g_pSpeaker->volumeMusics() >= kAudibleMusicVolume;
  if (audible) {
    // Music that is already playing is not restarted; a sound relies on Play's own check instead.
    if (!choice->IsMusicPlaying()) {
      if (loadFirst) choice->LoadMusic(0, false);
      choice->PlayMusic(times, kFullVolume);
    }
  } else if (choice->IsMusicPlaying()) {
    choice->UnloadMusic(true);
  }
  return Z_OK;
}

ZRESULT CSoundBank::PlayMusic(uint32_t key, int times, bool unloadOthers, bool loadFirst) {
  return Play(true, key, times, unloadOthers, loadFirst);
}

ZRESULT CSoundBank::PlaySound(uint32_t key, int times, bool unloadOthers, bool loadFirst) {
  return Play(false, key, times, unloadOthers, loadFirst);
}

ZRESULT CSoundBank::Stop(bool music, uint32_t key, bool unload) {
  CSoundObject* object = music ? FindMusic(key) : FindSound(key);
  if (!object) return ZE_FAIL;
  if (music) {
    object->StopMusic();
    if (unload) object->UnloadMusic(true);
  } else {
    object->StopSound();
    if (unload) object->UnloadSound(false);
  }
  return Z_OK;
}

ZRESULT CSoundBank::StopMusic(uint32_t key, bool unload) { return Stop(true, key, unload); }
ZRESULT CSoundBank::StopSound(uint32_t key, bool unload) { return Stop(false, key, unload); }
