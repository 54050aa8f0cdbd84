// Notices for the player: what a program must say in its window, not only
// on stderr (a damaged file kept aside, saving that fails). Any layer posts
// one; the program shows them once its window is up.
//
// A program that shows no window (the services host and the screen-saver
// library it loads, which may find the registry damaged before any game
// starts; the island while it is the screen saver; a mini-game whose
// window is gone at its end) keeps what it posts in a file; the next
// program that shows its notices takes them from there.
//
// Threads: any thread may post and take.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// Adds a notice (plain text, "\n" between lines) for the window. The
// poster writes its own line to stderr.
void PostNotice(const std::string& text);
// The notices posted since the last call, oldest first; the list empties.
// A notice told again and again is one: in the words it was first told,
// where it was told last, with a last line saying how many times it was
// told. Told again means the same words of the same files; only the mark
// of a file kept aside may differ (a registry kept aside at each start as
// "registry.db.corrupt-<date>-<time>", a file kept as "<file>.broken",
// "<file>.broken.1"): such a name then says how many files were kept and
// the name they share ("registry.db.corrupt-* (40 files)"). A file whose
// name differs in a number ("Zephyrholm.3", "Zephyrholm.4") is another
// file, and an amount another amount.
std::vector<std::string> TakeNotices();

// From now on the notices are kept in `file` for the next program that
// shows them, instead of in this program's list: those not taken yet and
// every one posted later. The file (mode 0600) never grows past 64 KiB: a
// notice that does not fit in it, or cannot be written, stays in the list.
// What stands at its place and is not a file (a FIFO, a folder, a link)
// is kept aside as "<file>.broken" (or ".broken.<n>"), never removed, a
// fresh file starts there, and a notice kept in it says so. A file there
// that the program may not read and write (its owner or mode) is no
// damaged one: it is left as it is, the notices stay in the program's
// list, and a notice says so, with what to do. "" ends the keeping.
void KeepNoticesFor(const std::string& file);
// Posts the notices another program kept in `file`, oldest first, and
// removes the file (taken once, also by programs doing so at the same
// time). Nothing when there is none. What a taker that ended before it was
// done left under its taken name ("<file>.taken-<pid>", the process gone)
// is taken first. A file larger than 64 KiB (not written by this suite) is
// read that far and kept aside, never removed, and a notice says where; so
// is anything else at the place that is not a file. A file the program may
// not read and write is left as it is, and a notice says so, with what to
// do.
void TakeKeptNotices(const std::string& file);

// For tests: called as a program begins to wait for another's lock on a
// kept file, adding to it or taking it (`taking`). A test that holds the
// lock acts there, at a moment that is otherwise too short to meet.
// Empty: nothing is called.
void SetKeptNoticesWaitHookForTests(std::function<void(bool taking)> hook);

}  // namespace plat
