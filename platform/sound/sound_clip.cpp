/*
 * Links clips to the users that keep state about them in both directions: attachClip enters each
 * in the other's list, and whichever side goes first removes itself from the other's list, with
 * clipGone called whenever a clip's data is dropped, reloaded or destroyed.
 */
#include <algorithm>
#include <new>

#include "platform/sound/sound.h"
#include "platform/sound/sound_format.h"
#include "platform/system/files.h"

namespace plat {

namespace {

template <typename T>
void Erase(std::vector<T*>& list, T* item) {
  // Removes every copy of the pointer, not just the first.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- ClipUser ---------------------------------------------------------------

ClipUser::~ClipUser() {
  for (Clip* clip : clips_) Erase(clip->users_, this);
}

void ClipUser::attachClip(Clip& clip) {
  if (std::find(clips_.begin(), clips_.end(), &clip) != clips_.end()) return;
  clips_.push_back(&clip);
  clip.users_.push_back(this);
}

void ClipUser::releaseClips() {
  std::vector<Clip*> clips;
  // The loop walks a private copy, and clips_ is already empty while each clipGone runs.
  clips.swap(clips_);
  for (Clip* clip : clips) {
    Erase(clip->users_, this);
    clipGone(*clip);
  }
}

// ---- Clip -------------------------------------------------------------------

Clip::~Clip() { notifyUsers(); }

void Clip::notifyUsers() {
  std::vector<ClipUser*> users;
  users.swap(users_);
  for (ClipUser* user : users) {
    Erase(user->clips_, this);
    user->clipGone(*this);
  }
}

ZRESULT Clip::load(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t duration = 0;
  const ClipFormat format = DetectClipFormat(bytes, size, music_, &duration);
  std::vector<uint8_t> copy;  // taken before unload(): `data` may be our own
  if (format != ClipFormat::None) {
    try {
      copy.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
      // Every failure path unloads too, so users are told and the clip ends unloaded, as load()
      // promises.
      unload();
      return Z_E_OUTOFMEMORY;
    }
  }
  unload();
  if (format == ClipFormat::None) return Z_E_INVALIDARG;
  data_.swap(copy);
  format_ = format;
  durationMs_ = duration;
  return Z_OK;
}

ZRESULT Clip::loadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (!path || !*path || !ReadWholeFile(path, bytes, kMaxFileBytes)) {
    unload();
    return ZE_NOFILE;
  }
  return load(bytes.data(), bytes.size());
}

void Clip::unload() {
  notifyUsers();
  data_.clear();
  data_.shrink_to_fit();
  format_ = ClipFormat::None;
  durationMs_ = 0;
}

int Clip::plays() const {
  if (loop_) return -1;
  // A looping clip gives -1; otherwise maxplaybacks 0 or -3 gives 1, and 3 gives 3.
  return maxPlaybacks_ < 1 ? 1 : maxPlaybacks_;
}

}  // namespace plat
