/*
 * Turns one document of a store into a file image and saves it through the platform's safe saver,
 * either queued for its writer thread (Queue) or at once (SaveNow, SaveAtExit). Each outcome
 * reaches Note, which under m_mutex keeps whether the last save failed. A run of failures
 * therefore gives one notice, and the next success gives one "saved again". SaveAtExit says its
 * own failure in full and leaves the state failing.
 */
#include "suite/settings_saver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/notices.h"

namespace {

// Why a save of `path` failed with `error`, as the player is told it.
std::string WhyNotWritten(int error, const std::string& path) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EROFS:
      return "the disk is read-only";
    case EACCES:
    case EPERM:
      return "its folder " + plat::FileNameOfPath(plat::FolderOfPath(path)) + "\nmay not be written";
    // The strerror text has its first letter lowered so that it reads on inside the notice's
    // sentence.
    default: {
      std::string why = error != 0 ? std::strerror(error) : "it could not be written";
      if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
      return why;
    }
  }
}

}  // namespace

CSettingsSaver::CSettingsSaver(std::string program, plat::SafeSaveHooks hooks)
    : m_program(std::move(program)), m_saver(std::move(hooks)) {
  // Runs on the writer thread.
  m_saver.SetOnDone([this](const std::string& path, const plat::SafeSaveResult& result) { Note(result.Ok(), path); });
}

bool CSettingsSaver::Queue(const CInoFile& store, int document, const std::string& path) {
  std::vector<uint8_t> bytes;
  // No path or no image of the document counts as a failed save and gets the same notice, without
  // reaching the saver.
  if (path.empty() || store.FileImage(document, bytes) != 1) {
    Note(false, path);
    return false;
  }
  m_saver.Save(path, std::move(bytes));
  return true;
}

plat::SafeSaveResult CSettingsSaver::WriteNow(const CInoFile& store, int document, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (path.empty() || store.FileImage(document, bytes) != 1) {
    plat::SafeSaveResult unwritten;
    // With no errno set, SaveAtExit reports "no content".
    unwritten.failed = plat::SaveStep::kWrite;
    return unwritten;
  }
  return m_saver.SaveNow(path, bytes.data(), bytes.size());
}

bool CSettingsSaver::SaveNow(const CInoFile& store, int document, const std::string& path) {
  const bool written = WriteNow(store, document, path).Ok();
  Note(written, path);
  return written;
}

bool CSettingsSaver::SaveAtExit(const CInoFile& store, int document, const std::string& path) {
  const plat::SafeSaveResult saved = WriteNow(store, document, path);
  if (saved.Ok()) {
    Note(true, path);
    return true;
  }
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    // A later failed Note stays quiet and a successful one says "saved again".
    m_bFailing = true;
  }
  // Only a path where nothing is says that nothing was saved before: one
  // that cannot be looked at now (its folder shut, an I/O error) may hold
  // the save, which stays as it was.
  struct stat st;
  const bool before = !path.empty() && (::lstat(path.c_str(), &st) == 0 || errno != ENOENT);
  std::fprintf(stderr, "%s: %s cannot be written at the end (%s); %s\n", m_program.c_str(), path.c_str(),
               saved.error != 0 ? std::strerror(saved.error) : "no content",
               before ? "the save before stays as it was" : "nothing was saved before");
  plat::PostNotice("The game cannot be saved\nas it ends (" + plat::FileNameOfPath(path) + "):\n" +
                   WhyNotWritten(saved.error, path) + ".\n" +
                   (before ? "The save before is kept as it was;\nwhat was played since is lost."
                           : "Nothing was saved before;\nwhat was played is lost."));
  return false;
}

void CSettingsSaver::Note(bool written, const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // For example: fail, fail, success gives one failure notice, then one recovery notice.
  if (!written && !m_bFailing) {
    std::fprintf(stderr, "%s: %s cannot be written\n", m_program.c_str(), path.c_str());
    // With no '/' in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // shown.
    plat::PostNotice("The game cannot be saved\n(" + path.substr(path.rfind('/') + 1) +
                     ").\nThe disk may be full or\nthe folder read-only.\nIt keeps trying.");
  } else if (written && m_bFailing) {
    std::fprintf(stderr, "%s: %s is written again\n", m_program.c_str(), path.c_str());
    plat::PostNotice("The game is saved again.");
  }
  m_bFailing = !written;
}
