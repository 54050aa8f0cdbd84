#include "suite/settings_saver.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/system/notices.h"

CSettingsSaver::CSettingsSaver(std::string program, plat::SafeSaveHooks hooks)
    : m_program(std::move(program)), m_saver(std::move(hooks)) {
  // Runs on the writer thread.
  m_saver.SetOnDone([this](const std::string& path, const plat::SafeSaveResult& result) { Note(result.Ok(), path); });
}

bool CSettingsSaver::Queue(const CInoFile& store, int document, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (path.empty() || store.FileImage(document, bytes) != 1) {
    Note(false, path);
    return false;
  }
  m_saver.Save(path, std::move(bytes));
  return true;
}

bool CSettingsSaver::SaveNow(const CInoFile& store, int document, const std::string& path) {
  std::vector<uint8_t> bytes;
  const bool written = !path.empty() && store.FileImage(document, bytes) == 1 &&
                       m_saver.SaveNow(path, bytes.data(), bytes.size()).Ok();
  Note(written, path);
  return written;
}

void CSettingsSaver::Note(bool written, const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (!written && !m_bFailing) {
    std::fprintf(stderr, "%s: %s cannot be written\n", m_program.c_str(), path.c_str());
    plat::PostNotice("The game cannot be saved\n(" + path.substr(path.rfind('/') + 1) +
                     ").\nThe disk may be full or\nthe folder read-only.\nIt keeps trying.");
  } else if (written && m_bFailing) {
    std::fprintf(stderr, "%s: %s is written again\n", m_program.c_str(), path.c_str());
    plat::PostNotice("The game is saved again.");
  }
  m_bFailing = !written;
}
