#include "platform/system/window_registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/unix_address.h"
#include "platform/system/runtime_dir.h"

namespace plat {

namespace {

constexpr char kEntryMagic[] = "zephyrholms-window 2";
constexpr uint32_t kPacketMagic = 0x314D575Au;  // "ZWM1"
constexpr char kSocketSuffix[] = ".sock";
constexpr char kAbstractPrefix[] = "@zephyrholms-";
constexpr size_t kTokenBytes = 16;
constexpr off_t kMaxEntrySize = 64 * 1024;  // far above any real entry

// The datagram: exactly one message, numbers only.
struct Packet {
  uint32_t magic;
  uint32_t id;
  int64_t wParam;
  int64_t lParam;
};

std::atomic<uint32_t> g_windowCounter{0};

uint64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (!path.empty() && ::realpath(path.c_str(), buf)) return buf;
  return path;
}

// Entry fields are hex so that any text survives one line.
const char kHex[] = "0123456789abcdef";

std::string HexBytes(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string HexUnits(const std::u16string& s) {
  std::string out;
  for (char16_t c : s)
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits per unit; false on a malformed field.
bool Unhex(const std::string& hex, size_t digits, std::vector<uint32_t>& units) {
  if (hex.size() % digits) return false;
  units.clear();
  for (size_t i = 0; i < hex.size(); i += digits) {
    uint32_t v = 0;
    for (size_t k = 0; k < digits; ++k) {
      int d = HexDigit(hex[i + k]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    units.push_back(v);
  }
  return true;
}

// The folder of the entries in the runtime folder `run`, made; empty when
// it cannot be.
std::string WindowsFolderIn(const std::string& run) {
  if (run.empty()) return run;
  std::string dir = JoinPath(run, "windows");
  return MakePrivateDir(dir) ? dir : std::string();
}

// The folder of the entries; empty when there is no private runtime folder.
std::string WindowsFolder() { return WindowsFolderIn(RuntimeDir()); }

// An entry's file name is "<pid>-<n>", both decimal without a leading zero;
// the pid is returned. Anything else in the folder is not an entry.
bool ParseEntryName(const std::string& name, uint32_t* pid) {
  size_t dash = name.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size() || dash > 10 ||
      name.size() - dash - 1 > 10)
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return false;
    if (name[i] == '0' && (i == 0 || i == dash + 1)) return false;
  }
  unsigned long long v = std::strtoull(name.c_str(), nullptr, 10);
  if (v > UINT32_MAX) return false;
  *pid = static_cast<uint32_t>(v);
  return true;
}

// Random bytes from the kernel, as hex; empty when there are none to have.
std::string RandomToken() {
  unsigned char bytes[kTokenBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::string();
    got += static_cast<size_t>(n);
  }
  return HexBytes(std::string(bytes, bytes + sizeof bytes));
}

// Reads the entry's fields into w; its socket comes from the entry's file
// name (w.entryPath), or for an abstract socket from the entry's token.
bool ParseEntry(const std::string& text, WindowHandle& w) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines[0] != kEntryMagic) return false;
  bool havePid = false;
  std::string token;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t sp = l.find(' ');
    std::string key = l.substr(0, sp);
    std::string val = sp == std::string::npos ? std::string() : l.substr(sp + 1);
    std::vector<uint32_t> units;
    if (key == "pid") {
      w.pid = static_cast<uint32_t>(std::strtoul(val.c_str(), nullptr, 10));
      havePid = w.pid != 0;
    } else if (key == "start") {
      w.startTime = std::strtoull(val.c_str(), nullptr, 10);
    } else if (key == "registered") {
      w.registered = std::strtoull(val.c_str(), nullptr, 10);
    } else if (key == "path") {
      if (!Unhex(val, 2, units)) return false;
      w.programPath.assign(units.begin(), units.end());
    } else if (key == "abstract") {
      if (val.size() != 2 * kTokenBytes || !Unhex(val, 2, units)) return false;
      token = val;
    } else if (key == "class" || key == "title") {
      if (!Unhex(val, 4, units)) return false;
      std::u16string s(units.begin(), units.end());
      (key == "class" ? w.className : w.title) = s;
    }
  }
  if (!havePid) return false;
  w.socketAddress = token.empty() ? w.entryPath + kSocketSuffix : kAbstractPrefix + token;
  return true;
}

std::string FormatEntry(const WindowHandle& w) {
  std::string s = kEntryMagic;
  s += "\npid " + std::to_string(w.pid);
  s += "\nstart " + std::to_string(w.startTime);
  s += "\nregistered " + std::to_string(w.registered);
  s += "\npath " + HexBytes(w.programPath);
  s += "\nclass " + HexUnits(w.className);
  s += "\ntitle " + HexUnits(w.title);
  if (w.socketAddress[0] == '@')
    s += "\nabstract " + w.socketAddress.substr(sizeof kAbstractPrefix - 1);
  s += "\n";
  return s;
}

// Removes an entry of ours and the socket file named after it (only when
// that is a socket of ours).
void RemoveEntry(const std::string& entryPath) {
  if (entryPath.empty()) return;
  ::unlink(entryPath.c_str());
  std::string sock = entryPath + kSocketSuffix;
  struct stat st;
  if (::lstat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
    ::unlink(sock.c_str());
}

// Reads an entry file, only when it is a regular file of this user's of a
// sane size (links are not followed).
bool ReadOwnEntry(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size <= kMaxEntrySize;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::read(fd, &text[got], text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return ok;
}

bool Alive(const WindowHandle& w) {
  return ProcessAlive(w.pid) && ProcessStartTime(w.pid) == w.startTime;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

}  // namespace

// ------------------------------------------------------ WindowRegistration

std::unique_ptr<WindowRegistration> WindowRegistration::Register(const std::u16string& className,
                                                                 const std::u16string& title,
                                                                 const std::string& programPath) {
  // The entries' folder, the socket and the entry are made in the runtime
  // folder (InRuntimeDir, which makes it again when a program of the home
  // that ends meanwhile takes it away). Such an end may also take the
  // entries' folder away while it is still empty, between its making and
  // the socket's: then it is made again here.
  std::unique_ptr<WindowRegistration> made;
  InRuntimeDir([&](const std::string& run) {
    for (int tries = 0; tries < 10 && !made; ++tries) {
      const std::string dir = WindowsFolderIn(run);
      made = RegisterIn(dir, className, title, programPath);
      if (!made && (dir.empty() || IsDirectory(dir))) break;  // not for the folder's going
    }
    return made != nullptr;
  });
  return made;
}

std::unique_ptr<WindowRegistration> WindowRegistration::RegisterIn(const std::string& dir,
                                                                   const std::u16string& className,
                                                                   const std::u16string& title,
                                                                   const std::string& programPath) {
  if (dir.empty()) return nullptr;
  std::unique_ptr<WindowRegistration> reg(new WindowRegistration());
  WindowHandle& w = reg->handle_;
  w.pid = CurrentProcessId();
  w.startTime = ProcessStartTime(w.pid);
  w.registered = NowNs();
  w.programPath = Canonical(programPath.empty() ? OwnExecutablePath() : programPath);
  w.className = className;
  w.title = title;
  std::string name = std::to_string(w.pid) + "-" + std::to_string(++g_windowCounter);
  w.entryPath = JoinPath(dir, name);
  w.socketAddress = w.entryPath + kSocketSuffix;
  sockaddr_un sa;
  socklen_t len = 0;
  if (!MakeUnixAddress(w.socketAddress, sa, len)) {
    // The folder's path is too long for a socket file: use a random name in
    // the abstract namespace, kept in the entry. Nobody can guess it to take
    // it first, and only the user can read the entry.
    std::string token = RandomToken();
    if (token.empty()) return nullptr;
    w.socketAddress = kAbstractPrefix + token;
    if (!MakeUnixAddress(w.socketAddress, sa, len)) return nullptr;
  }
  reg->fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (reg->fd_ < 0) return nullptr;
  // Every datagram carries its sender's credentials: only the user's own
  // programs may post to the window (an abstract address has no file
  // permissions to keep others out).
  const int on = 1;
  if (::setsockopt(reg->fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    ::close(reg->fd_);
    reg->fd_ = -1;
    return nullptr;
  }
  if (w.socketAddress[0] != '@') ::unlink(w.socketAddress.c_str());  // left by a dead process
  if (::bind(reg->fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    ::close(reg->fd_);
    reg->fd_ = -1;
    return nullptr;
  }
  if (w.socketAddress[0] != '@') ::chmod(w.socketAddress.c_str(), 0600);
  if (!reg->WriteEntry()) return nullptr;  // the destructor closes and removes
  return reg;
}

WindowRegistration::~WindowRegistration() {
  if (fd_ >= 0) ::close(fd_);
  RemoveEntry(handle_.entryPath);
}

bool WindowRegistration::WriteEntry() {
  // Written beside the entry and renamed over it, so a reader never sees a
  // half-written entry. Names starting with '.' are not entries.
  std::string dir = handle_.entryPath.substr(0, handle_.entryPath.rfind('/'));
  std::string tmp = JoinPath(dir, "." + handle_.entryPath.substr(dir.size() + 1) + ".tmp");
  std::string text = FormatEntry(handle_);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t put = 0;
  while (put < text.size()) {
    ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  bool ok = ::close(fd) == 0 && put == text.size();
  if (!ok || std::rename(tmp.c_str(), handle_.entryPath.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool WindowRegistration::SetTitle(const std::u16string& title) {
  handle_.title = title;
  return WriteEntry();
}

namespace {
// True when the datagram's credentials name this process's user.
bool FromThisUser(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      return cred.uid == ::geteuid();
    }
  }
  return false;
}
}  // namespace

bool WindowRegistration::Receive(Message& out) {
  for (;;) {
    Packet p;
    iovec iov{&p, sizeof p};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_TRUNC: the datagram's own length, also when it was longer than p.
    ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n != static_cast<ssize_t>(sizeof p) || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        p.magic != kPacketMagic)
      continue;  // not one message of ours
    if (!FromThisUser(msg) || !IsCrossProcessMessage(p.id)) continue;
    out.id = p.id;
    out.wParam = static_cast<intptr_t>(p.wParam);
    out.lParam = static_cast<intptr_t>(p.lParam);
    return true;
  }
}

// ------------------------------------------------------------------ search

std::vector<WindowHandle> ListWindows() {
  std::vector<WindowHandle> found;
  std::string dir = WindowsFolder();
  if (dir.empty()) return found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    uint32_t pid = 0;
    if (ParseEntryName(e->d_name, &pid)) names.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    std::string text;
    WindowHandle w;
    w.entryPath = JoinPath(dir, name);
    uint32_t pid = 0;
    ParseEntryName(name, &pid);
    if (!ReadOwnEntry(w.entryPath, text) || !ParseEntry(text, w) || w.pid != pid) continue;
    if (!Alive(w)) {
      RemoveEntry(w.entryPath);  // its process has ended
      continue;
    }
    found.push_back(std::move(w));
  }
  std::sort(found.begin(), found.end(), [](const WindowHandle& a, const WindowHandle& b) {
    if (a.registered != b.registered) return a.registered > b.registered;
    return a.entryPath < b.entryPath;
  });
  return found;
}

bool FindWindow(const std::u16string& className, const std::u16string& title,
                WindowHandle* out) {
  for (WindowHandle& w : ListWindows()) {
    if (!className.empty() && w.className != className) continue;
    if (!title.empty() && w.title != title) continue;
    if (out) *out = std::move(w);
    return true;
  }
  return false;
}

std::vector<WindowHandle> FindWindowsOfProgram(const std::string& programPath,
                                               const std::u16string& classPrefix) {
  std::vector<WindowHandle> out;
  if (programPath.empty()) return out;
  std::string wanted = Canonical(programPath);
  for (WindowHandle& w : ListWindows()) {
    if (!StartsWithNoCase(w.className, classPrefix)) continue;
    if (!EqualNoCase(w.programPath, wanted) && !EqualNoCase(w.programPath, programPath)) continue;
    out.push_back(std::move(w));
  }
  return out;
}

bool PostToWindow(const WindowHandle& window, const Message& message) {
  sockaddr_un sa;
  socklen_t len = 0;
  if (!MakeUnixAddress(window.socketAddress, sa, len)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  Packet p{kPacketMagic, message.id, static_cast<int64_t>(message.wParam),
           static_cast<int64_t>(message.lParam)};
  ssize_t n;
  do {
    n = ::sendto(fd, &p, sizeof p, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), len);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof p);
}

}  // namespace plat
