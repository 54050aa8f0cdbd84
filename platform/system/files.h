// Files and folders of the suite: the suite home, the per-program folders, the
// runtime folder for locks and sockets, and small file-system helpers.
// Paths are UTF-8 std::string with '/' separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The suite home: $ZEPHYRHOLMS_HOME when set and not empty, else
// ${XDG_DATA_HOME:-~/.local/share}/zephyrholms. The folder is created on
// demand; the path is returned even when it could not be created (the first
// file operation inside it then fails). Read from the environment at every
// call, so a test may point it elsewhere at any time.
std::string SuiteHome();

// The writable folder of one program inside the suite home (created on
// demand): the files a program keeps "in its own folder" live here.
std::string ProgramFolder(const std::string& programName);

// The file name after the last '/' or '\\' (the whole path without one).
std::string FileNameOfPath(const std::string& path);

// Joins two path parts with exactly one '/' between them.
std::string JoinPath(const std::string& a, const std::string& b);

// True when the path exists and is not a directory.
bool FileExists(const std::string& path);

// True when the path exists and is a directory.
bool IsDirectory(const std::string& path);

// Creates the folder and every missing parent (mode 0755 less umask). True
// when the folder exists afterwards.
bool CreateDirectories(const std::string& path);

// Reads the whole file into out (replacing its content). False when the file
// cannot be opened or read; out is then empty.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Removes a file (not a folder). True when it was removed.
bool DeleteFile(const std::string& path);

// The absolute path of the running program (/proc/self/exe), or "" when it
// cannot be read.
std::string OwnExecutablePath();

}  // namespace plat
