// Notices for the player: what a program must say in its window, not only
// on stderr (a damaged file kept aside, saving that fails). Any layer posts
// one; the program shows them once its window is up.
//
// A program that shows no window (the services host, which may find the
// registry damaged before any game starts) keeps what it posts in a file;
// the next program that shows its notices takes them from there.
//
// Threads: any thread may post and take.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Adds a notice (plain text, "\n" between lines) for the window. The
// poster writes its own line to stderr.
void PostNotice(const std::string& text);
// The notices posted since the last call, oldest first; the list empties.
std::vector<std::string> TakeNotices();

// From now on every notice posted is also added to `file` (created with
// mode 0600; what is not a regular file there is left alone).
void KeepNoticesFor(const std::string& file);
// Posts the notices another program kept in `file`, oldest first, and
// removes the file (taken once, also by programs doing so at the same
// time). Nothing when there is none.
void TakeKeptNotices(const std::string& file);

}  // namespace plat
