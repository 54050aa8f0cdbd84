// The runtime folder: where the running programs of the suite meet (window
// entries and their sockets; the single-instance locks belong here too). It
// is private to the user, because whatever lies in it is trusted: a planted
// window entry would send a program's messages to a stranger, or name a file
// for the cleanup to delete.
//
// The folder is "zephyrholms" in $XDG_RUNTIME_DIR when that is a folder of
// the user's that nobody else can write, else "zephyrholms-<uid>" in the
// system's temporary folder ($TMPDIR, else /tmp), else (that name taken by
// someone else) ".runtime" in the suite home. Inside it every suite home
// has a subfolder of its own, named by a hash of the home's path: programs
// of one suite home find each other, those of another home (a test's, say)
// never do. Every folder on the way is checked (MakePrivateDir). Read from the
// environment at every call, like SuiteHome. Any thread may call these.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// The runtime folder of the current suite home, created on demand. Empty
// when no safe folder can be had (said once on stderr); then nothing that
// needs the folder works, and the program runs on without it.
std::string RuntimeDir();

// Makes the path a folder of the user's that only the user can use: creates
// it with mode 0700 when it is missing, narrows a wider mode to 0700, and
// refuses a symbolic link, anything but a folder, and a folder of another
// user. True when the path is such a folder afterwards. The folders above it
// are the caller's to trust.
bool MakePrivateDir(const std::string& path);

// Puts something in the current suite home's runtime folder (a lock file, a
// window's entry and socket, the events' folder): `make` is called with the
// folder, made. Another program's clean-up at its end
// (RemoveRuntimeDirIfUnused) may remove the folder, or its empty "windows"
// folder, before what `make` puts there is in: a `make` that fails because
// the folder went meanwhile is called again on the folder made anew (a few
// times at most). `make` answers whether it did its work; false also when
// there is no runtime folder: then `tried` (when given) gets the folders
// tried, in order.
bool InRuntimeDir(const std::function<bool(const std::string& dir)>& make,
                  std::vector<std::string>* tried = nullptr);

// At a program's end: removes the current suite home's runtime folder when
// no program of the home uses it any more. Lock files nobody holds go, then
// the empty "windows" folder, then the folder itself when it is empty; a
// held lock, a window entry or the events' folder keeps it. A program
// putting something in it meanwhile makes it again (InRuntimeDir).
void RemoveRuntimeDirIfUnused();

// For tests: called in InRuntimeDir with the folder made, before `make`. A
// test that makes another program end there meets a moment that is
// otherwise too short to meet. Empty: nothing is called. The running
// programs never set it.
void SetRuntimeDirMadeHookForTests(std::function<void(const std::string& dir)> hook);

}  // namespace plat
