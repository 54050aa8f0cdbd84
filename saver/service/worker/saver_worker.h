// The screen saver's worker: counts the user's idle time and starts the main
// program with "-ScreenSaver" once the configured time has passed, unless
// the screen saver is off, needs external power that is missing, an
// excepted program lies at the main monitor's centre, or a program's
// full-screen window at the middle of any monitor. At
// a power-on (resume) it asks a main program it started to end, or closes
// the main program when a power-on password is set. Every idle second it
// re-reads its settings (a read that fails keeps the last ones read; before
// any read has worked it starts nothing) and repairs a stale
// "propFSGameActive". A start, and that repair, wait for a second look at
// the desktop a moment after the first to agree: the X server is never
// grabbed for a look.
//
// The world is reached through SaverSystem, so the idle logic runs in tests
// on an injected clock. One worker belongs to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/idle.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/window_registry.h"
#include "suite/util/sys_util.h"

// Registry keys and values of the service.
extern const char16_t kSaverSettingsKey[];    // "SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings"
extern const char16_t kSaverExceptionsKey[];  // "...\\Exceptions"
extern const char16_t kSaverProductKey[];     // "...\\Product"

// Mode bits of "propNameScreenSaverMode".
constexpr uint32_t kSaverModeAcOnly = 0x02;
constexpr uint32_t kSaverModeNoFullScreen = 0x04;
constexpr uint32_t kSaverModeDisabled = 0x10;

// Event names shared with the host and the tests.
extern const char kUserActivityEventName[];  // "PowerManager/UserActivity_Active"
extern const char kPowerOnEventName[];       // "VrnZPH_PPCPowerON"
// The main program's window class.
extern const char16_t kMainWindowClass[];    // "VrnZephyrholms1_WndClass"

struct SaverSettings {
  uint32_t mode = 6;
  uint64_t timeoutMs = 120000;  // 64 bits: any stored number of seconds fits
};

// What the worker asks of the world.
class SaverSystem {
 public:
  virtual ~SaverSystem() = default;
  virtual SystemTime Now() = 0;  // local time
  // Sleeps; the real one wakes early when the service stops.
  virtual void Pause(uint32_t ms) = 0;
  // Sleeps at most `ms` while the user-activity event is set; true when it
  // was (or became) clear: the user's last input is then plat::kUserActiveMs
  // old. The real one also wakes when the service stops.
  virtual bool PauseWhileActive(uint32_t ms) = 0;
  // Sleeps `ms` while the user stays away: false when the user-activity
  // event was (or became) set or the service stopped meanwhile (the next
  // wait then sees which).
  virtual bool PauseWhileIdle(uint32_t ms) = 0;
  virtual bool OnExternalPower() = 0;
  // The top-level window under the middle of each monitor, the main
  // monitor's first; empty when no desktop can be asked. The monitors are
  // asked one after another: a window moving between two of them may be
  // found on neither.
  virtual std::vector<plat::CentreWindow> WindowsAtCentres() = 0;
  virtual plat::ProcessNames NamesOfProcess(uint32_t pid) = 0;
  virtual bool StartProgram(const std::string& path, const std::vector<std::string>& args) = 0;
  virtual bool FindMainWindow(plat::WindowHandle& out) = 0;
  virtual void PostPowerOn(const plat::WindowHandle& window) = 0;
  virtual void CloseProgram(const plat::WindowHandle& window) = 0;
  virtual bool PowerOnPasswordSet() = 0;
  // Whether the service has been told to stop: a registry read that fails
  // from then on failed for that (its wait was ended), not for the
  // registry.
  virtual bool Stopping() { return false; }
};

enum class SaverWake { kActivity, kStop, kPowerOn, kTimeout, kFailed };

class CScreenSaverWorker {
 public:
  CScreenSaverWorker(SaverSystem& system, std::string appPath)
      : m_system(system), m_sAppPath(std::move(appPath)) {}

  // The thread's start: idle counting begins now.
  void Begin();
  // One cycle after the wait gave `wake`; false once the stop was seen.
  bool Cycle(SaverWake wake);
  // How long the wait before the next cycle may last: a second, or less
  // when the idle time reaches the time-out sooner (so that the start comes
  // on time, not up to a cycle late).
  uint32_t NextWaitMs();
  static constexpr uint32_t kCycleMs = 1000;
  // The pause before a second look at the desktop (CentreLook::Confirm), a
  // tenth of a second: a change that the first look ran into (a window
  // leaving one monitor for another) is over by then, also on a busy
  // machine, where a look itself takes tens of milliseconds; a player that
  // takes its old window down before it shows the new one has a few frames
  // for it; and a start comes no more than that after its time-out.
  static constexpr uint32_t kSecondLookMs = 100;

  bool IsLaunched() const { return m_bLaunched; }
  const SystemTime& IdleStart() const { return m_idleStart; }

  // The settings as the registry holds them, an absent value as its
  // default (written back); nothing when the registry cannot be read (busy
  // for too long, an I/O error, a home that cannot be opened): not the
  // defaults, which would start a saver the player switched off.
  static std::optional<SaverSettings> LoadSaverSettings();
  // A program of the "Exceptions" list owns the window at the centre: a
  // listed name (any case) is one the process goes by (ProcessGoesBy). A
  // list that cannot be read is the list read last; before any has been
  // read, any program at the centre holds the saver off.
  bool IsExceptionProgramInFront(const plat::CentreWindow& centre);
  // True when the lower-case name is one of the process's names: its
  // program file's, the name it was started under, its script's, or its
  // process name (which the kernel cuts to 15 bytes: a cut name matches a
  // listed name that begins with it).
  static bool ProcessGoesBy(const plat::ProcessNames& names, const std::string& lowerName);

 private:
  // The windows at the monitors' middles, asked of the world once, by the
  // first step of a cycle that needs them, and once more by a step about
  // to act on what the first look did not find.
  class CentreLook {
   public:
    explicit CentreLook(SaverSystem& system) : m_system(system) {}
    // Looks again, kSecondLookMs later, unless this cycle has looked twice
    // already or reached no desktop; the answers are the second look's from
    // then on. A window on its way from one monitor to another can be
    // missed by one look; by the next it has arrived. False when the user
    // came back or the service stopped in the pause: act on nothing then.
    bool Confirm();
    // The window at the main monitor's centre (whose program the
    // exceptions are asked about).
    plat::CentreWindow Main();
    // A program's full-screen window (CentreWindow::FullScreen: one that
    // its window manager holds full screen, or an unmanaged one covering its
    // monitor; never the desktop's icons or a panel) lies at the middle of
    // any monitor.
    bool FullScreenAnywhere();

   private:
    const std::vector<plat::CentreWindow>& Get();

    SaverSystem& m_system;
    std::optional<std::vector<plat::CentreWindow>> m_centres;
    std::optional<bool> m_confirmed;  // Confirm's answer, once asked
  };

  void IdleTest(const SystemTime& now);
  // Reads the settings into m_settings; a read that fails keeps the last
  // ones read. Says on stderr when reads start failing and when they work
  // again.
  void ReadSettings();
  // An excepted program at the main monitor's centre, or (with its mode
  // bit) a program's full-screen window on any monitor.
  bool HeldOff(const SaverSettings& settings, CentreLook& centre);
  void RepairFullScreenFlag(CentreLook& centre);

  SaverSystem& m_system;
  std::string m_sAppPath;
  SystemTime m_idleStart{};
  SystemTime m_prevCycle{};
  bool m_bLaunched = false;
  // The settings last read; none before a read has worked, and no start
  // until one has.
  std::optional<SaverSettings> m_settings;
  bool m_bReadFailing = false;
  // The "Exceptions" list last read (its names in lower case).
  std::optional<std::vector<std::string>> m_exceptions;
  // The time-out the idle time is counting towards in this cycle; 0 when
  // none is (not idle, off, on battery, already due).
  uint64_t m_countingToMs = 0;
};

// The service as the library runs it: the events, the worker's thread and
// the real world.
//
// The worker's registry waits are a program's (kProgramRegistryWait), so a
// registry that another program holds never keeps it from its events for
// long, and each ends once the service is told to stop.
class CScreenSaverService {
 public:
  CScreenSaverService() = default;
  ~CScreenSaverService() { Stop(); }
  CScreenSaverService(const CScreenSaverService&) = delete;
  CScreenSaverService& operator=(const CScreenSaverService&) = delete;

  // How long Stop waits for the worker to end.
  static constexpr uint32_t kStopWaitMs = 4000;

  // Creates the events, reads "propNameAppPath" (one the registry does not
  // give now is read by the worker once it can) and starts the thread.
  bool Start();
  // Tells the worker to stop (the stop event, and the end of any registry
  // wait it is in) and waits for it at most kStopWaitMs; true when it ended
  // (or none ran). A thread cannot be ended from outside: a worker held
  // longer (a call that does not return, as one to a display that does not
  // answer) is said on stderr and left to end by itself with what it uses,
  // which outlives this object; false then. Closes the events.
  bool Stop();

 private:
  // What the worker's thread uses: its own as much as this object's.
  struct Shared {
    std::unique_ptr<plat::NamedEvent> stop;
    std::unique_ptr<plat::NamedEvent> activity;
    std::atomic<bool> stopping{false};
    // The main program's path; none when Start could not read it.
    std::optional<std::string> appPath;
  };
  static void ThreadMain(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
  std::future<void> m_ended;  // ready once the thread has ended
};
