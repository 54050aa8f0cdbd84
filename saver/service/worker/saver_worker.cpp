#include "saver/service/worker/saver_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "framework/core/registry_key.h"
#include "platform/system/messages.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"
#include "platform/x11/x11_desktop.h"
#include "suite/program_main.h"

const char16_t kSaverSettingsKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings";
const char16_t kSaverExceptionsKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Exceptions";
const char16_t kSaverProductKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Product";
const char kUserActivityEventName[] = "PowerManager/UserActivity_Active";
const char kPowerOnEventName[] = "VrnZPH_PPCPowerON";
const char16_t kMainWindowClass[] = u"VrnZephyrholms1_WndClass";

namespace {

const char16_t kModeValue[] = u"propNameScreenSaverMode";
const char16_t kTimeoutValue[] = u"propNameScreenSaverTimeout";
const char16_t kFSGameActiveValue[] = u"propFSGameActive";
const char16_t kAppPathValue[] = u"propNameAppPath";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::optional<SaverSettings> CScreenSaverWorker::LoadSaverSettings() {
  // The key is opened by a read, and created only when that finds nothing:
  // a read goes on while another program writes (or holds the registry
  // stopped in a write), where opening with create would wait for it.
  std::optional<CRegistryKey> key;
  key.emplace(RegRoot::kLocalMachine, kSaverSettingsKey, false, true);
  if (!key->IsOpen()) key.emplace(RegRoot::kLocalMachine, kSaverSettingsKey, true, true);
  SaverSettings s;
  uint32_t mode = s.mode;
  uint32_t seconds = static_cast<uint32_t>(s.timeoutMs / 1000u);
  if (key->ReadDWord(kModeValue, mode, mode) == RegRead::kFailed ||
      key->ReadDWord(kTimeoutValue, seconds, seconds) == RegRead::kFailed)
    return std::nullopt;
  s.mode = mode;
  s.timeoutMs = uint64_t{seconds} * 1000u;
  return s;
}

void CScreenSaverWorker::ReadSettings() {
  if (std::optional<SaverSettings> read = LoadSaverSettings()) {
    if (m_bReadFailing) std::fprintf(stderr, "VrnZPH: the screen saver's settings can be read again\n");
    m_bReadFailing = false;
    m_settings = read;
    return;
  }
  // A read the stop ended says nothing of the registry.
  if (m_bReadFailing || m_system.Stopping()) return;  // said once
  m_bReadFailing = true;
  const std::string why = RegistryFailureReason();
  if (m_settings)
    std::fprintf(stderr,
                 "VrnZPH: the screen saver's settings cannot be read (%s); it keeps the last ones read"
                 " (mode 0x%X, time-out %llu s) until they can\n",
                 why.c_str(), static_cast<unsigned>(m_settings->mode),
                 static_cast<unsigned long long>(m_settings->timeoutMs / 1000u));
  else
    std::fprintf(stderr,
                 "VrnZPH: the screen saver's settings cannot be read (%s); it does not start until they can\n",
                 why.c_str());
}

const std::vector<plat::CentreWindow>& CScreenSaverWorker::CentreLook::Get() {
  if (!m_centres) m_centres = m_system.WindowsAtCentres();
  return *m_centres;
}

plat::CentreWindow CScreenSaverWorker::CentreLook::Main() {
  const std::vector<plat::CentreWindow>& all = Get();
  return all.empty() ? plat::CentreWindow{} : all.front();
}

bool CScreenSaverWorker::CentreLook::FullScreenAnywhere() {
  const std::vector<plat::CentreWindow>& all = Get();
  return std::any_of(all.begin(), all.end(), [](const plat::CentreWindow& c) { return c.FullScreen(); });
}

bool CScreenSaverWorker::CentreLook::Confirm() {
  if (m_confirmed) return *m_confirmed;
  m_confirmed = Get().empty();  // no desktop: nothing to look at again
  if (!*m_confirmed && m_system.PauseWhileIdle(kSecondLookMs)) {
    m_centres = m_system.WindowsAtCentres();
    m_confirmed = true;
  }
  return *m_confirmed;
}

void CScreenSaverWorker::RepairFullScreenFlag(CentreLook& centre) {
  CRegistryKey key(RegRoot::kLocalMachine, kSaverSettingsKey, true, true);
  const uint32_t flag = key.GetDWord(kFSGameActiveValue, REG_DWORD_NO_DEFAULT);
  // A game that ended without leaving the full screen left the flag up.
  // (The taskbar the device shows again has no stand-in here.) Two looks
  // must agree that no program holds the full screen.
  if (flag != REG_DWORD_NO_DEFAULT && flag != 0 && !centre.FullScreenAnywhere() && centre.Confirm() &&
      !centre.FullScreenAnywhere())
    key.SetDWord(kFSGameActiveValue, 0);
}

bool CScreenSaverWorker::HeldOff(const SaverSettings& settings, CentreLook& centre) {
  return IsExceptionProgramInFront(centre.Main()) ||
         ((settings.mode & kSaverModeNoFullScreen) && centre.FullScreenAnywhere());
}

bool CScreenSaverWorker::ProcessGoesBy(const plat::ProcessNames& names,
                                       const std::string& lowerName) {
  if (lowerName.empty()) return false;
  for (const std::string* name : {&names.program, &names.startedAs, &names.script})
    if (Lower(*name) == lowerName) return true;
  const std::string process = Lower(names.processName);
  if (process.empty()) return false;
  if (process == lowerName) return true;
  return process.size() == plat::kProcessNameMax && lowerName.compare(0, process.size(), process) == 0;
}

bool CScreenSaverWorker::IsExceptionProgramInFront(const plat::CentreWindow& centre) {
  if (!centre.found || centre.pid == 0) return false;
  const plat::ProcessNames names = m_system.NamesOfProcess(centre.pid);
  CRegistryKey key(RegRoot::kLocalMachine, kSaverExceptionsKey, true, true);
  // The whole list in one read: the options program rewrites it at once,
  // and a read value by value could see it half rewritten. A list that
  // cannot be read is not an empty one: the saver would start over a
  // program the player excepted.
  std::vector<std::pair<CWideString, CWideString>> values;
  if (key.GetAllStrings(values)) {
    m_exceptions.emplace();
    for (const auto& value : values) m_exceptions->push_back(Lower(plat::Utf16ToUtf8(value.second.c_str())));
  }
  if (!m_exceptions) return true;
  for (const std::string& listed : *m_exceptions)
    if (ProcessGoesBy(names, listed)) return true;
  return false;
}

void CScreenSaverWorker::Begin() {
  m_idleStart = m_system.Now();
  m_prevCycle = SystemTime{};
  m_bLaunched = false;
}

bool CScreenSaverWorker::Cycle(SaverWake wake) {
  const SystemTime now = m_system.Now();
  m_countingToMs = 0;
  bool goOn = true;
  switch (wake) {
    case SaverWake::kActivity:
      m_idleStart = now;
      m_bLaunched = false;
      // The event clears once the last input is kUserActiveMs old: a clear
      // within the pause dates the idle start exactly. (Counted from the
      // wake instead, a user who stops between two activity cycles would
      // get the saver up to a second late.)
      if (m_system.PauseWhileActive(1000)) {
        m_idleStart = m_system.Now();
        AddMsToSystemTime(m_idleStart, -plat::kUserActiveMs);
      }
      break;
    case SaverWake::kStop:
      goOn = false;
      break;
    case SaverWake::kPowerOn: {
      m_idleStart = now;
      const bool password = m_system.PowerOnPasswordSet();
      if (m_bLaunched || password) {
        plat::WindowHandle window;
        // Nor does one that came while it asked the desktop act on it.
        if (m_system.FindMainWindow(window) && !m_system.Stopping()) {
          if (password)
            m_system.CloseProgram(window);
          else
            m_system.PostPowerOn(window);
        }
      }
      m_bLaunched = false;
      m_system.Pause(1000);
      break;
    }
    case SaverWake::kTimeout:
      IdleTest(now);
      break;
    case SaverWake::kFailed:
      // The wait itself failed: neither spin nor start anything.
      m_system.Pause(1000);
      break;
  }
  m_prevCycle = now;
  return goOn;
}

uint32_t CScreenSaverWorker::NextWaitMs() {
  if (m_countingToMs == 0) return kCycleMs;
  const int64_t left =
      static_cast<int64_t>(m_countingToMs) - SystemTimeDiffMs(m_system.Now(), m_idleStart);
  return static_cast<uint32_t>(std::clamp<int64_t>(left, 1, kCycleMs));
}

void CScreenSaverWorker::IdleTest(const SystemTime& now) {
  ReadSettings();
  if (m_system.Stopping()) return;
  // The desktop is asked only by a step that needs its answer: an idle
  // second with nothing to repair and nothing to start asks it nothing.
  CentreLook centre(m_system);
  RepairFullScreenFlag(centre);
  // Never read: whether the player switched the saver off is not known.
  // The idle time goes on counting, so a read that works again acts on it.
  if (!m_settings) return;
  const SaverSettings settings = *m_settings;
  if (settings.mode & kSaverModeDisabled) {
    m_system.Pause(1000);
    return;
  }
  if ((settings.mode & kSaverModeAcOnly) && !m_system.OnExternalPower()) {
    m_idleStart = now;
    return;
  }
  if (m_prevCycle.year == 0) {
    m_idleStart = now;
    return;
  }
  // Asleep, or the clock jumped forward: count afresh. A clock set back
  // passes here and waits in the next test until it has caught up.
  if (SystemTimeDiffMs(now, m_prevCycle) >= 5000) {
    m_idleStart = now;
    return;
  }
  const int64_t idle = SystemTimeDiffMs(now, m_idleStart);
  if (idle < 0 || idle < static_cast<int64_t>(settings.timeoutMs)) {
    if (idle >= 0) m_countingToMs = settings.timeoutMs;
    return;
  }
  if (m_bLaunched) return;
  m_idleStart = now;  // every attempt waits a full time-out for the next
  // Held off at the first look's word; started only when a second look
  // agrees (one that met a film's window between two monitors found none).
  if (HeldOff(settings, centre) || !centre.Confirm() || HeldOff(settings, centre)) return;
  // A stop that came while it looked (the pause before the second look, a
  // display slow to answer) starts nothing: the service is gone.
  if (m_system.Stopping()) return;
  if (m_system.StartProgram(m_sAppPath, {"-ScreenSaver"})) m_bLaunched = true;
}

// ---------------------------------------------------------------- service

namespace {

// "propNameAppPath" of "Product", its empty default written back (in the
// transaction that finds it absent) when absent; nothing when the registry
// cannot be read now: a read that fails is no empty path, which would end
// the screen saver for the session.
std::optional<std::string> ReadAppPath() {
  CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true, true);
  CWideString path;
  if (product.ReadString(kAppPathValue, u"", path) == RegRead::kFailed) return std::nullopt;
  return path.ToUtf8();
}

class RealSaverSystem : public SaverSystem {
 public:
  RealSaverSystem(plat::NamedEvent* stop, plat::NamedEvent* activity, const std::atomic<bool>* stopping)
      : m_stop(stop), m_activity(activity), m_stopping(stopping) {}

  SystemTime Now() override { return plat::GetLocalTime(); }
  void Pause(uint32_t ms) override { plat::WaitForAnyEvent({m_stop}, ms); }
  bool PauseWhileActive(uint32_t ms) override {
    const int r = plat::WaitForEventClear(m_activity, m_stop, ms);
    if (r == plat::kWaitFailed) Pause(ms);
    return r == 0;
  }
  bool PauseWhileIdle(uint32_t ms) override {
    return plat::WaitForAnyEvent({m_stop, m_activity}, ms) == plat::kWaitTimeout;
  }
  bool OnExternalPower() override {
    const char* root = std::getenv("ZEPH_POWER_SUPPLY_DIR");
    return plat::IsOnExternalPower(root && *root ? root : "/sys/class/power_supply");
  }
  std::vector<plat::CentreWindow> WindowsAtCentres() override {
    // Connected on first use, on this thread; without a display nothing
    // lies at the centre.
    if (!m_triedDesktop) {
      m_triedDesktop = true;
      m_desktop = plat::X11Desktop::Open();
    }
    return m_desktop ? m_desktop->WindowsAtCentres() : std::vector<plat::CentreWindow>{};
  }
  plat::ProcessNames NamesOfProcess(uint32_t pid) override { return plat::ProcessNamesOf(pid); }
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override {
    std::string error;
    if (plat::SpawnDetached(path, args, &error)) return true;
    std::fprintf(stderr, "VrnZPH: cannot start %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  bool FindMainWindow(plat::WindowHandle& out) override {
    return plat::FindWindow(kMainWindowClass, u"", &out);
  }
  void PostPowerOn(const plat::WindowHandle& window) override {
    plat::PostToWindow(window, plat::Message{plat::kMsgSaverQuit, 0, 0});
  }
  void CloseProgram(const plat::WindowHandle& window) override {
    CloseProgramOfWindow(window, true, m_stop);
  }
  bool PowerOnPasswordSet() override { return IsPowerOnPasswordSet(); }
  bool Stopping() override { return m_stopping->load(); }

 private:
  plat::NamedEvent* m_stop;
  plat::NamedEvent* m_activity;
  const std::atomic<bool>* m_stopping;
  bool m_triedDesktop = false;
  std::unique_ptr<plat::X11Desktop> m_desktop;
};

}  // namespace

bool CScreenSaverService::Start() {
  if (m_thread.joinable()) return true;
  auto shared = std::make_shared<Shared>();
  shared->stop = plat::NamedEvent::CreateUnnamed();
  shared->activity = plat::NamedEvent::Open(kUserActivityEventName);
  if (!shared->stop || !shared->activity) {
    std::fprintf(stderr, "VrnZPH: cannot create the service's events (no runtime folder)\n");
    return false;
  }
  {
    // The host's thread waits for a registry that another program holds no
    // longer than a program of the suite does.
    plat::RegistryWaitLimit limit(kProgramRegistryWait);
    shared->appPath = ReadAppPath();
    if (!shared->appPath)
      std::fprintf(stderr,
                   "VrnZPH: the main program's path cannot be read (%s); the screen saver starts once it can\n",
                   RegistryFailureReason().c_str());
  }
  std::promise<void> ended;
  m_ended = ended.get_future();
  m_shared = shared;
  m_thread = std::thread([shared, ended = std::move(ended)]() mutable {
    // Ready once the thread is gone, its thread-local objects too.
    ended.set_value_at_thread_exit();
    ThreadMain(shared);
  });
  return true;
}

bool CScreenSaverService::Stop() {
  bool ended = true;
  if (m_thread.joinable()) {
    m_shared->stopping = true;
    m_shared->stop->Set();
    if (m_ended.wait_for(std::chrono::milliseconds(kStopWaitMs)) == std::future_status::ready) {
      m_thread.join();
    } else {
      std::fprintf(stderr,
                   "VrnZPH: the screen saver's worker did not stop within %u s; it is left to end by itself\n",
                   static_cast<unsigned>(kStopWaitMs / 1000));
      m_thread.detach();
      ended = false;
    }
  }
  m_shared.reset();
  return ended;
}

void CScreenSaverService::ThreadMain(const std::shared_ptr<Shared>& shared) {
  plat::NameThisThread("saver worker");
  // Every registry wait of the worker is a program's, and ends once the
  // service is told to stop: a registry that another program holds never
  // keeps it from its events, nor from stopping.
  plat::RegistryWaitLimit limit(kProgramRegistryWait, &shared->stopping);
  plat::NamedEvent* stop = shared->stop.get();
  // A path the start could not read is read here once it can.
  std::optional<std::string> appPath = shared->appPath;
  if (!appPath) {
    do {
      if (plat::WaitForAnyEvent({stop}, CScreenSaverWorker::kCycleMs) != plat::kWaitTimeout) return;
    } while (!(appPath = ReadAppPath()));
    std::fprintf(stderr, "VrnZPH: the main program's path can be read again\n");
  }
  // No program to start: no screen saver.
  if (appPath->empty()) return;
  std::unique_ptr<plat::NamedEvent> powerOn = plat::NamedEvent::Open(kPowerOnEventName);
  RealSaverSystem system(stop, shared->activity.get(), &shared->stopping);
  CScreenSaverWorker worker(system, *appPath);
  worker.Begin();
  // The stop event comes first, so that a user who keeps working does not
  // keep the service from stopping; power-on before activity, so that the
  // key that woke the machine does not hide the wake-up.
  std::vector<plat::NamedEvent*> events{stop, powerOn.get(), shared->activity.get()};
  const bool canWait = powerOn != nullptr;
  for (;;) {
    SaverWake wake = SaverWake::kFailed;
    const int r = canWait ? plat::WaitForAnyEvent(events, worker.NextWaitMs()) : plat::kWaitFailed;
    if (r == 0)
      wake = SaverWake::kStop;
    else if (r == 1) {
      powerOn->Reset();
      wake = SaverWake::kPowerOn;
    } else if (r == 2)
      wake = SaverWake::kActivity;
    else if (r == plat::kWaitTimeout)
      wake = SaverWake::kTimeout;
    if (!worker.Cycle(wake)) break;
  }
}
