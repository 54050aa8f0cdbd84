#include "minigames/shell/kept_score.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "framework/core/settings_file.h"
#include "minigames/shell/high_score_table.h"
#include "platform/system/files.h"
#include "platform/system/left_alone.h"
#include "platform/system/notices.h"
#include "platform/system/thread.h"

namespace {

constexpr uint32_t kLookAgainMs = 50;

// Whether another program keeps `file` from being opened (a lease). The
// refused open tells it that someone wants the file.
bool KeptFromOpening(const std::string& file) {
  const plat::ReadOnlyFile probe(file);
  return !probe.IsOpen() && probe.error() == EWOULDBLOCK;
}

// Whether `file` is free (or not there) within `ms` of the real clock.
bool FreeWithin(const std::string& file, uint32_t ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (KeptFromOpening(file)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    plat::Sleep(kLookAgainMs);
  }
  return true;
}

}  // namespace

void TellScoreNotSaved(const std::string& file) {
  const std::string folder = plat::FolderOfPath(file);
  const bool folderShut = !plat::MayWriteIn(folder);
  std::fprintf(stderr, "%s cannot be written%s; the score entered is not kept\n", file.c_str(),
               folderShut ? " (the game may not write its folder)" : "");
  plat::PostNotice("Your score could not be saved:\n" +
                   (folderShut ? "the folder " + plat::FileNameOfPath(folder) : NameInItsFolder(file)) +
                   "\ncannot be written.");
}

namespace {

// The thread that takes the scores into HighScores.sco, in the order they
// were kept.
plat::JobThread& Exporter() {
  static plat::JobThread exporter("high scores");
  return exporter;
}

}  // namespace

void ExportKeptScore(const CWideString& folder, std::function<int()> write) {
  Exporter().Post([folder, write = std::move(write)] {
    CWideString path;
    if (BuildHighScoresPath(folder, path)) {
      const std::string file = path.ToUtf8();
      if (!plat::LeftAloneThisRun(file) && !FreeWithin(file, kHeldTableWaitMs)) {
        std::fprintf(stderr, "%s is kept by another program; left as it is, and not written in this run\n",
                     file.c_str());
        plat::LeaveAloneThisRun(file);
      }
    }
    if (write() == CHighScoreTable::kNotNow)
      plat::PostNotice(
          "Your score is kept in the game's\nhigh scores, but not in\nHighScores.sco: that file cannot\nbe read "
          "now. It is left as it is\nuntil the game starts again.");
  });
}

void FinishKeptScores() { Exporter().Flush(); }
