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

#include <string>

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

// At a program's end: removes the current suite home's runtime folder when
// no program of the home uses it any more. Lock files nobody holds go, then
// the empty "windows" folder, then the folder itself when it is empty; a
// held lock or a window entry keeps it.
void RemoveRuntimeDirIfUnused();

}  // namespace plat
