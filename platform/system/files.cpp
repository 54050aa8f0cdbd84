#include "platform/system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Ensure(const std::string& dir) {
  CreateDirectories(dir);
  return dir;
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  if (a.back() == '/') return a + b.substr(start);
  return a + "/" + b.substr(start);
}

std::string SuiteHome() {
  std::string home = EnvOrEmpty("ZEPHYRHOLMS_HOME");
  if (home.empty()) {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.empty()) {
      std::string user = EnvOrEmpty("HOME");
      if (user.empty()) user = "/tmp";
      data = JoinPath(user, ".local/share");
    }
    home = JoinPath(data, "zephyrholms");
  }
  return Ensure(home);
}

std::string ProgramFolder(const std::string& programName) {
  return Ensure(JoinPath(SuiteHome(), programName));
}


bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileNameOfPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  // Create each missing parent in turn, from the top down.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return IsDirectory(path);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  if (!FileExists(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    out.insert(out.end(), buf, buf + n);
    if (n < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool DeleteFile(const std::string& path) {
  return !path.empty() && !IsDirectory(path) && ::unlink(path.c_str()) == 0;
}

std::string OwnExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", &buf[0], buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace plat
