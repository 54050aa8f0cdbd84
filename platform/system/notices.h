// Notices for the player: what a program must say in its window, not only
// on stderr (a damaged file kept aside, saving that fails). Any layer posts
// one; the program shows them once its window is up.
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

}  // namespace plat
