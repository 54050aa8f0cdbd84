// Sounds and music of the games: sound effects and music modules that are
// items of the resource packages, played through the speaker.
//
//  - CSoundObject: one effect and one music piece, each loaded by resource id,
//    each with its own channel and volume (0..64, 64 at first).
//  - CSoundDataCache: the two process-wide caches (g_SoundDataCache,
//    g_MusicDataCache) that map a resource id to the unpacked item with a count
//    of the loaded clips made from it, so that an item is unpacked once.
//  - CSoundBank: keyed lists of sound objects, one for music and one for
//    effects, for a screen that plays one piece of a kind at a time.
//
// A channel index is trusted only while the speaker's channel of that index
// still plays this object's clip (the channel reports the clip it plays); a
// channel that was taken over by another sound is forgotten. This holds for
// the music channel too.
//
// Ownership: an object owns its clips and holds one reference to a cache
// entry per loaded part; the caches own their entries and the item blocks
// (C heap). Effect data stays cached once loaded (objects unload effects
// keeping the data); music data is freed with its last user.
//
// Threads: nothing here takes a lock. The games call every sound operation
// under the application lock, or from the start-up loader while no other
// thread plays sounds.
//
// Lifetime: the caches and g_GameMusic are defined together, the caches
// first, so g_GameMusic goes before them at exit. A sound object must not
// outlive the caches: keep other sound objects out of namespace-scope statics
// of other files (function-local statics and members are fine).
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "platform/sound/sound.h"
#include "platform/system/types.h"

class CInoSection;
class CResPack;
class CResPackList;

// One cached item.
struct CSoundDataEntry {
  uint32_t id;        // resource id
  uint32_t reserved;  // always 0
  void* data;         // the unpacked item, C heap
  uint32_t size;      // bytes
  int32_t refCount;   // loaded clips made from this data
};

class CSoundDataCache {
 public:
  CSoundDataCache() = default;
  virtual ~CSoundDataCache();
  CSoundDataCache(const CSoundDataCache&) = delete;
  CSoundDataCache& operator=(const CSoundDataCache&) = delete;

  // Index of the id (binary search over ids compared as unsigned); -1 when
  // absent and for id 0.
  int FindIndex(uint32_t id) const;
  CSoundDataEntry* Find(uint32_t id) const;
  // Adds the pair at its sorted place; nothing for a null entry, id 0 or an id
  // already present (the first entry stays; the caller keeps the one it gave).
  void Insert(CSoundDataEntry* entry, uint32_t id);
  // Removes the pair; with `free` the entry's data and the entry are freed,
  // else the caller takes the entry. Nothing for id 0 or an absent id.
  void Remove(uint32_t id, bool free);
  // Frees every entry with its data.
  void Clear();
  int GetCount() const { return m_pairs.GetSize(); }

 private:
  struct Pair {
    uint32_t id;
    CSoundDataEntry* entry;
  };
  // Where the id is or would be inserted (before the first greater id).
  int LowerBound(uint32_t id) const;

  CPointerArray<Pair> m_pairs;
};

class CSoundObject {
 public:
  CSoundObject() = default;
  // Unloads the effect keeping its data cached, then the music freeing data
  // that no other object uses.
  virtual ~CSoundObject();
  CSoundObject(const CSoundObject&) = delete;
  CSoundObject& operator=(const CSoundObject&) = delete;

  // A non-zero id replaces the stored one (0 keeps it). Then, unless there is
  // no id or `rememberOnly` is set, loads it: the package that holds the id is
  // looked up at the first load and kept until the id changes (a new id may
  // live in another package); an object already loaded is not reloaded; the
  // item comes from the cache or is unpacked into it.
  // 0; 0xC8660001 without package list or package; 0x8007000E when the item
  // cannot be read or no clip can be made; the clip's own error when its data
  // does not load (nothing is cached then).
  ZRESULT LoadSound(uint32_t id, bool rememberOnly);
  // Loads the effect from a file (no id, no cache). 0 for a null path; a loaded
  // effect is unloaded first (keeping its data cached).
  ZRESULT LoadSoundFile(const WCHAR* path);
  // Stops and deletes the clip and drops the cache reference; with
  // `freeWhenLast` the cached data goes when no clip uses it any more. The id
  // stays, so LoadSound(0, false) loads the same effect again. 0.
  ZRESULT UnloadSound(bool freeWhenLast);
  // Plays the effect unless it plays already: `times` <= 0 loops, > 0 plays
  // once; a paused channel of it resumes, else it starts on a new channel; the
  // channel takes `volume`. 0 when a channel plays it afterwards, else
  // 0xC8660001 (not loaded, no speaker, no channel).
  ZRESULT PlaySound(int times, int volume);
  ZRESULT StopSound();
  ZRESULT PauseSound();
  ZRESULT ResumeSound();
  bool IsSoundPlaying();
  // Stores the volume and gives it to the channel.
  void SetSoundVolume(int volume);
  // The channel's volume (stored as well), else the stored one.
  int GetSoundVolume();

  // The same for the music piece, with the music cache and the music stream.
  ZRESULT LoadMusic(uint32_t id, bool rememberOnly);
  ZRESULT LoadMusicFile(const WCHAR* path);
  ZRESULT UnloadMusic(bool freeWhenLast);
  ZRESULT PlayMusic(int times, int volume);
  ZRESULT StopMusic();
  ZRESULT PauseMusic();
  ZRESULT ResumeMusic();
  bool IsMusicPlaying();
  void SetMusicVolume(int volume);
  int GetMusicVolume();

  // State, for the games' checks and for tests.
  uint32_t GetSoundId() const { return m_sound.id; }
  uint32_t GetMusicId() const { return m_music.id; }
  bool IsSoundLoaded() const { return m_sound.clip != nullptr; }
  bool IsMusicLoaded() const { return m_music.clip != nullptr; }
  int GetSoundChannel() const { return m_sound.channel; }
  int GetMusicChannel() const { return m_music.channel; }
  const CSoundDataEntry* GetSoundEntry() const { return m_sound.entry; }
  const CSoundDataEntry* GetMusicEntry() const { return m_music.entry; }
  const plat::SoundClip* GetSoundClip() const;
  const plat::MusicClip* GetMusicClip() const;

 private:
  // One part: the effect or the music piece.
  struct Part {
    CResPack* pack = nullptr;
    uint32_t id = 0;
    plat::Clip* clip = nullptr;
    int channel = -1;
    int volume = 64;
    CSoundDataEntry* entry = nullptr;
  };

  ZRESULT Load(Part& part, CSoundDataCache& cache, uint32_t id, bool rememberOnly);
  ZRESULT LoadFile(Part& part, CSoundDataCache& cache, const WCHAR* path);
  ZRESULT Unload(Part& part, CSoundDataCache& cache, bool freeWhenLast);
  ZRESULT Play(Part& part, int times, int volume);
  ZRESULT Stop(Part& part);
  ZRESULT Pause(Part& part);
  ZRESULT Resume(Part& part);
  bool IsPlaying(Part& part);
  void SetVolume(Part& part, int volume);
  int GetVolume(Part& part);
  plat::Clip* NewClip(const Part& part) const;
  bool IsMusicPart(const Part& part) const { return &part == &m_music; }

  Part m_sound;
  Part m_music;
};

class CSoundBank {
 public:
  CSoundBank() = default;
  // Owning: deletes every object; else unloads them.
  virtual ~CSoundBank();
  CSoundBank(const CSoundBank&) = delete;
  CSoundBank& operator=(const CSoundBank&) = delete;

  // A new object that loads (or remembers) the id at the volume, added under
  // the key; null when loading fails. Keys need not be unique.
  CSoundObject* AddSound(uint32_t key, uint32_t id, bool rememberOnly, int volume);
  CSoundObject* AddMusic(uint32_t key, uint32_t id, bool rememberOnly, int volume);
  // The same with the id and volume of a description section: "soundRCID"
  // (default 0) and "sound_vol" (default 64), or "musicRCID" and "music_vol".
  // Null without a section.
  CSoundObject* AddSoundFromSection(uint32_t key, const CInoSection* section, bool rememberOnly);
  CSoundObject* AddMusicFromSection(uint32_t key, const CInoSection* section, bool rememberOnly);

  void DeleteAllMusic();
  void DeleteAllSounds();
  void DeleteAll();
  // Music unloads freeing its data, effects keeping theirs; the objects stay.
  void UnloadAllMusic();
  void UnloadAllSounds();
  void UnloadAll();

  CSoundObject* FindMusic(uint32_t key) const;  // the first with the key
  CSoundObject* FindSound(uint32_t key) const;

  // Plays the music of the key (the last one with that key) and stops every
  // other playing piece, unloading them with `unloadOthers`. With the
  // speaker's music volume at 5 or more, a piece that plays already goes on,
  // else it is loaded first with `loadFirst` and played at volume 64; below 5
  // nothing plays and the chosen piece is unloaded when it played. 0, or
  // 0xC8660001 when no music has the key.
  ZRESULT PlayMusic(uint32_t key, int times, bool unloadOthers, bool loadFirst);
  // The same for effects, without the music volume rule.
  ZRESULT PlaySound(uint32_t key, int times, bool unloadOthers, bool loadFirst);
  // Stops the first object with the key (and unloads it with `unload`);
  // 0xC8660001 when none has the key.
  ZRESULT StopMusic(uint32_t key, bool unload);
  ZRESULT StopSound(uint32_t key, bool unload);

  void SetOwnsObjects(bool owns) { m_bOwnsObjects = owns; }
  bool OwnsObjects() const { return m_bOwnsObjects; }
  int GetMusicCount() const { return m_music.GetSize(); }
  int GetSoundCount() const { return m_sounds.GetSize(); }

 private:
  CSoundObject* Add(bool music, uint32_t key, uint32_t id, bool rememberOnly, int volume);
  ZRESULT Play(bool music, uint32_t key, int times, bool unloadOthers, bool loadFirst);
  ZRESULT Stop(bool music, uint32_t key, bool unload);
  void DeleteList(bool music);
  void UnloadList(bool music);

  CPointerArray<CSoundObject*> m_music;
  CPointerArray<uint32_t> m_musicKeys;
  CPointerArray<CSoundObject*> m_sounds;
  CPointerArray<uint32_t> m_soundKeys;
  bool m_bOwnsObjects = true;
};

// The package list sound and music ids are looked up in, and the speaker the
// sounds play on. Set by the application when it creates its surfaces; none
// before. The application sets g_pSpeaker back to null before its speaker is
// destroyed (sound objects that outlive it then only free their clips).
extern CResPackList* g_pSoundPackList;
extern plat::Speaker* g_pSpeaker;

extern CSoundDataCache g_SoundDataCache;
extern CSoundDataCache g_MusicDataCache;

// The main program's game music (the island screen, the options and game-over
// windows).
extern CSoundObject g_GameMusic;
