// Files a run leaves exactly as they stand. A program's own file that it
// could not read now (another program keeps it from being opened, a read
// error that passed, it changed while it was read) is not damaged, and what
// the program would write there later was made without it: the player's
// saved game, scores or state are in that file. Once left alone, nothing of
// this process replaces it (SafeSaveFile) or deletes it (DeleteFile) until
// the process ends; the next run reads it again.
#pragma once

#include <string>

namespace plat {

// Leaves the file at `path` alone for the rest of this process's run. The
// file stays open (O_PATH) until the process ends: its inode is not given
// to a new file while the run compares files by it.
void LeaveAloneThisRun(const std::string& path);

// Whether `path` is a file this run leaves alone: the same path, compared
// part by part (`<folder>//<name>` and `<folder>/./<name>` are one), or
// whatever path leads to the same file (SameFile).
bool LeftAloneThisRun(const std::string& path);

}  // namespace plat
