// The sound pool of the paddle and bubble games: one preloaded channel object
// per resource id, a `CSoundChannel` for each sound effect and a
// `CMusicChannel` for each music, and the id of the current music.
//
// A channel object owns one clip of the sound library, loaded from the
// package item of its id (the clip keeps its own copy of the data), and
// remembers the speaker channel it last played on. The speaker reuses its
// channels for other sounds, so a sound channel checks that the speaker
// channel still plays its clip before it acts on it; the music has its own
// stream and needs no such check.
//
// Each game gives the ids it preloads (`SetPreloadList`) before the first
// `PreloadAll`; without one the paddle game's list is used.
//
// Ownership: the pool owns its channel objects; the clips belong to them.
// Packages come from g_ResPackList, the speaker is g_pSpeaker (none: playing
// does nothing).
//
// Threads: the game thread and the window thread use the pool, always under
// the application lock; it takes no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/system/types.h"

// What a sound channel and a music channel share: the id, the clip, the
// speaker channel it last played on, the stored volume and fade speed, and
// the flags. Each kind says how it finds its live speaker channel and how it
// starts a playback; a kind that tracks playing gives its flag (else 0).
template <class ClipT>
class CClipChannel {
 public:
  static constexpr uint32_t kLoaded = 0x10000;

  CClipChannel(const CClipChannel&) = delete;
  CClipChannel& operator=(const CClipChannel&) = delete;
  virtual ~CClipChannel() = default;

  // Stores the id, then Load.
  virtual ZRESULT SetResource(uint32_t id);
  // 0xC8660001 when no package holds the id; 0 (nothing done) for id 0 or
  // when loaded already; 0x8007000E when the item cannot be read; the clip's
  // own error when its data does not load.
  virtual ZRESULT Load();
  // The sound description store's section: "m_dwSoundRCID", the fade speed
  // "m_dwVolumeDownSpeed" and "m_dwVolume"; then Load.
  virtual ZRESULT LoadFromDescription(const char* section);
  virtual ZRESULT Unload();
  // Plays unless it plays already: count <= 0 loops. A paused channel
  // resumes, else a new playback starts at the stored volume.
  // 0xC8660001 when no channel plays it afterwards.
  virtual ZRESULT Play(int count);
  virtual ZRESULT Pause();
  virtual ZRESULT Resume();
  virtual ZRESULT Stop();

  void SetVolume(int volume);
  int GetVolume();
  bool IsPlaying();

  uint32_t GetId() const { return m_nId; }
  int GetChannel() const { return m_nChannel; }
  uint32_t GetFlags() const { return m_nFlags; }
  const ClipT* GetClip() const { return m_pClip.get(); }

 protected:
  explicit CClipChannel(uint32_t playingFlag) : m_nPlayingFlag(playingFlag) {}

  // The speaker channel that plays this clip now, or null.
  virtual plat::Channel* LiveChannel() = 0;
  // Starts a new playback of the clip on the speaker (there is one): the
  // speaker channel, or a negative value.
  virtual int StartPlayback() = 0;

  uint32_t m_nId = 0;
  std::unique_ptr<ClipT> m_pClip;
  int m_nChannel = -1;
  uint32_t m_nFlags = 0;
  int m_nFadeSpeed = 0;
  int m_nVolume = 50;

 private:
  const uint32_t m_nPlayingFlag;
};

extern template class CClipChannel<plat::SoundClip>;
extern template class CClipChannel<plat::MusicClip>;

class CSoundChannel : public CClipChannel<plat::SoundClip> {
 public:
  CSoundChannel() : CClipChannel(0) {}
  ~CSoundChannel() override;

 protected:
  // The speaker channel while it still plays this clip; else forgets it.
  plat::Channel* LiveChannel() override;
  int StartPlayback() override;
};

class CMusicChannel : public CClipChannel<plat::MusicClip> {
 public:
  static constexpr uint32_t kFade = 0x100;
  static constexpr uint32_t kPlaying = 0x1000;

  CMusicChannel() : CClipChannel(kPlaying) {}
  ~CMusicChannel() override;

  // Asks for one fade step.
  virtual void BeginFadeOut();
  // With a fade asked for and the music loaded: lowers the volume by the fade
  // speed, or stops the music when the speed is 0 or the volume would reach
  // 0. Each step needs its own BeginFadeOut.
  virtual void StepFade();

  void SetFadeSpeed(int speed) { m_nFadeSpeed = speed; }

 protected:
  plat::Channel* LiveChannel() override;
  int StartPlayback() override;
};

// The ids a game preloads.
struct SoundPreloadList {
  std::vector<uint32_t> sounds;
  std::vector<uint32_t> musics;
};

// The paddle game's: sounds 65600..65612 and 66800..66802, musics 66200 and
// 66201.
const SoundPreloadList& PaddleSoundPreloadList();

class CSoundPool {
 public:
  // The program's pool, made on first use and destroyed at exit.
  static CSoundPool& Instance();

  CSoundPool() = default;
  ~CSoundPool();
  CSoundPool(const CSoundPool&) = delete;
  CSoundPool& operator=(const CSoundPool&) = delete;

  // The ids PreloadAll loads (copied).
  void SetPreloadList(const SoundPreloadList& list) { m_preload = list; }
  // Loads every id of the preload list once; failures of single ids are
  // ignored.
  void PreloadAll();
  bool IsPreloaded() const { return m_bPreloaded; }

  // True when the id is kept (loaded now or before); an id that does not
  // load is not kept.
  bool LoadSound(uint32_t id);
  bool LoadMusic(uint32_t id);

  // Sets the volume and plays; an id that is not kept does nothing.
  void PlaySound(uint32_t id, int volume = 50, int count = 1);
  // Stops the current music when it is another id, plays this one (a music
  // that plays already only gets the volume) and makes it current.
  void PlayMusic(uint32_t id, int volume = 50, int count = 0);
  // Stops the current music; it stays current.
  void StopMusic();
  void PlayMusicById(uint32_t id, int volume, int count);
  void StopMusicById(uint32_t id);
  void PauseMusicById(uint32_t id);
  void ResumeMusicById(uint32_t id);
  void PauseCurrentMusic() { PauseMusicById(m_nCurrentMusic); }
  void ResumeCurrentMusic() { ResumeMusicById(m_nCurrentMusic); }
  // The speaker's overall volumes.
  void SetMusicVolume(int volume);
  void SetSoundVolume(int volume);

  uint32_t GetCurrentMusic() const { return m_nCurrentMusic; }
  CSoundChannel* FindSound(uint32_t id) const;
  CMusicChannel* FindMusic(uint32_t id) const;

  // Deletes every channel and forgets the current music and the preload
  // (a game that starts again, or a test).
  void Reset();

 private:
  uint32_t m_nCurrentMusic = 0;
  std::map<uint32_t, std::unique_ptr<CSoundChannel>> m_sounds;
  std::map<uint32_t, std::unique_ptr<CMusicChannel>> m_musics;
  bool m_bPreloaded = false;
  SoundPreloadList m_preload = PaddleSoundPreloadList();
};

// Plays a sound effect of the program's pool once at the usual volume.
inline void PlayPoolSound(uint32_t id) { CSoundPool::Instance().PlaySound(id, 50, 1); }
