// Windows across processes. Every top-level window of the suite registers
// itself (class, title, process, program path) as one small entry file in
// "<runtime folder>/windows/" (runtime_dir.h: private to the user) and
// listens on a Unix datagram socket beside it. Another program finds the
// window by class and title, or by program file, and posts it numeric
// messages; raising a window is such a message.
//
// Another process is untrusted input. Only entries that are regular files of
// the user's own, named "<pid>-<n>" like the ones written here, are read;
// the socket's path comes from the entry's name, never from what it says.
// Entries of processes that have ended are removed by the next search, with
// their sockets and nothing else. A window takes from its socket only
// datagrams of exactly one message, sent by a process of the same user,
// whose id is on the cross-process list (messages.h); the rest is dropped.
// Any thread may call these functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/messages.h"
#include "platform/system/types.h"

namespace plat {

// What a search finds: enough to tell the window apart and to post to it.
struct WindowHandle {
  uint32_t pid = 0;
  uint64_t startTime = 0;     // process start time (ProcessStartTime)
  uint64_t registered = 0;    // registration time, ns since 1970
  std::string programPath;    // UTF-8
  std::u16string className;
  std::u16string title;
  std::string socketAddress;  // "<entry>.sock", or "@name" in the abstract namespace
  std::string entryPath;      // the entry file

  bool valid() const { return pid != 0; }
};

// The registration of one window of this process. Destroying it removes the
// entry and closes the socket. The socket is owned by the object; poll fd()
// for input and read with Receive() on the window's thread.
class WindowRegistration {
 public:
  // Registers a window. programPath empty: this process's program. Null when
  // the runtime folder or the socket cannot be set up.
  static std::unique_ptr<WindowRegistration> Register(const std::u16string& className,
                                                      const std::u16string& title,
                                                      const std::string& programPath = {});
  ~WindowRegistration();
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

  // The socket's descriptor, readable when a message waits.
  int fd() const { return fd_; }
  // Takes the next message that passes the checks above without blocking;
  // false when none waits.
  bool Receive(Message& out);
  // Changes the title others find the window by.
  bool SetTitle(const std::u16string& title);

  const WindowHandle& handle() const { return handle_; }

 private:
  WindowRegistration() = default;
  // Registers the window with its entry in the folder `dir`.
  static std::unique_ptr<WindowRegistration> RegisterIn(const std::string& dir, const std::u16string& className,
                                                        const std::u16string& title,
                                                        const std::string& programPath);
  bool WriteEntry();
  WindowHandle handle_;
  int fd_ = -1;
};

// Every live window of the suite, the most recently registered first.
std::vector<WindowHandle> ListWindows();

// The first window whose class and title equal the given ones exactly (case
// matters); an empty class or title matches any. False when none is found.
bool FindWindow(const std::u16string& className, const std::u16string& title,
                WindowHandle* out);

// The windows of processes running the program file (compared without regard
// to ASCII case) whose class begins with the prefix (also without regard to
// ASCII case; empty = any class), the most recently registered first.
std::vector<WindowHandle> FindWindowsOfProgram(const std::string& programPath,
                                               const std::u16string& classPrefix);

// Sends the message's numbers to the window. False when the window is gone.
// The window drops ids that are not on the cross-process list.
bool PostToWindow(const WindowHandle& window, const Message& message);

}  // namespace plat
