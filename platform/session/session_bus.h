// A private connection to the user's session bus, paced against a flood:
// the bus is $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket
// "$XDG_RUNTIME_DIR/bus"; nothing is launched when neither is there. Use
// one object (and the sources that share it) from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// A private connection to the session bus, shared by the sources that ask
// over it. Connects on first call and, after a failure, again at most every
// kRetryMs. What the bus sends besides answers (the signals the listeners
// asked for) is read without waiting by Dispatch() and handed to them.
//
// Any program of the user may send to the bus as much as it likes: after a
// Dispatch() that read something, the connection wakes its watcher again
// only kQuietMs later, and what came meanwhile is read then in one go, so a
// flood of signals costs a few reads a second.
class SessionBus {
 public:
  static constexpr int64_t kRetryMs = 10000;
  // The longest wait for an answer.
  static constexpr int kCallWaitMs = 500;
  // The least time between two wakes by what came over the connection.
  static constexpr int64_t kQuietMs = 200;

  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The bus address this session names ("" when none).
  static std::string Address();

  struct Call {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
  };
  enum class Outcome {
    kAnswered,
    kNobody,  // no bus named, or nobody owns the service's name
    kSilent,  // no answer within kCallWaitMs
    kFailed,  // no connection, an error, an answer of another shape
  };
  // An answer that came after kCallWaitMs (kSilent): a busy peer, not one
  // that hung.
  using LateAnswer = std::function<void(uint64_t)>;
  // The calls not answered in time whose answers are still taken
  // (LateAnswer), the newest; none over a connection that is gone.
  static constexpr size_t kLateCalls = 4;

  // Calls a method with no argument, or one unsigned number (`argType` 'u'
  // for 32 bits, 't' for 64), that answers one value of `answerType`: 'u',
  // 't' (unsigned numbers) or 'b' (a truth, 1 or 0). When it is not
  // answered in time and `late` is given, an answer of that shape that
  // comes later is handed to `late`, on this thread, within Dispatch() or a
  // call (an error that comes later, nowhere).
  Outcome CallForNumber(const Call& call, char answerType, uint64_t& out, char argType = 0, uint64_t arg = 0,
                        LateAnswer late = nullptr);

  // A signal as a listener hears it: whoever sent it (another program of
  // the user may send any), so it is news to look again, never an answer.
  // Its texts hold only during the listener's call.
  struct Signal {
    std::string_view interface, member;
    std::string_view text;  // the first argument when it is a string or an object path
    uint64_t number = 0;    // the first argument when it is an unsigned number
  };
  using Listener = std::function<void(const Signal&)>;
  // Asks the bus for the signals `matchRule` describes (on every connection
  // made from now on) and hands every signal that comes to `listener`, on
  // this thread, within Dispatch() or a call (a listener neither listens
  // nor stops listening). Returns an id for Unlisten.
  int Listen(const std::string& matchRule, Listener listener);
  void Unlisten(int id);
  // Reads what has come in, without waiting (nothing while the connection
  // is quiet, after the last read), and hands it to the listeners.
  void Dispatch();
  // Readable when something came over the connection (at most every
  // kQuietMs) or a time given to WakeAt has come; the same descriptor for
  // the object's life (-1 only when the kernel gave none). Dispatch()
  // takes what made it readable.
  int Fd() const;
  // Makes Fd() readable at `steadyMs` (SteadyMs()'s clock): a source that
  // holds a question back until then is woken to ask it.
  void WakeAt(int64_t steadyMs);
  // The first beat of the bus at or after `ms` (a multiple of kQuietMs), the
  // end of a quiet or of what a source holds back: what is due at the same
  // beat is read and asked in one look.
  static int64_t Beat(int64_t ms);
  // Counts the connections made: what was set up on an earlier one (a
  // watch) is gone. 0 before the first.
  uint64_t Connection() const;
  bool Connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a source asks over the bus at most every `everyMs` however much news
// comes: the next question at the bus's first beat that much after the
// last (SessionBus::Beat). News that comes sooner is held back until then,
// and the bus wakes the watcher for it, so that a peer that sends news after
// news gets a question at most that often.
class PacedQuestion {
 public:
  explicit PacedQuestion(int64_t everyMs) : everyMs_(everyMs) {}

  // A look would ask now (SteadyMs() `now`): true when it may, and the
  // next question then waits; false when its time has not come: the
  // question is held back and the bus wakes the watcher then.
  bool MayAsk(SessionBus& bus, int64_t now);
  // At a wake: true when `news`, or a question held back, is to be told
  // now; news before the question may be asked again is held back (false)
  // until then, when it is told: a look then would only find that it
  // cannot ask.
  bool Tell(SessionBus& bus, bool news);
  // Nothing is held back any more: a look settled the question otherwise.
  void Drop() { held_ = false; }
  // A question is held back: the bus wakes the watcher for it.
  bool held() const { return held_; }

 private:
  int64_t everyMs_;
  int64_t next_ = INT64_MIN;  // not asked before this time
  bool held_ = false;
};

}  // namespace plat
