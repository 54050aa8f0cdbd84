/*
 * Builds events and the in-order job thread on a mutex and condition variables per object. The
 * first Post starts the job thread. Run takes each job under the lock but runs it unlocked. Flush
 * waits on a second condition variable until the queue is empty and no job is running.
 */
#include "platform/system/thread.h"

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <utility>

namespace plat {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_);
    set_ = true;
  }
  // Notifying after the lock is released; an automatic event wakes one waiter, since Wait clears
  // the flag for the first waiter to return.
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_);
  set_ = false;
}

bool Event::IsSet() {
  std::lock_guard<std::mutex> lock(m_);
  return set_;
}

JobThread::~JobThread() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();  // what was handed over runs first
}

void JobThread::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void JobThread::Flush() {
  std::unique_lock<std::mutex> lock(m_);
  done_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void JobThread::Run() {
  NameThisThread(name_);
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    // Reached only once stop_ is set, so jobs still queued at destruction run before the thread
    // returns.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Flush needs running_ because the queue empties as soon as the job is popped, before the job
    // has run.
    running_ = true;
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes before the next one starts
    lock.lock();
    running_ = false;
    done_.notify_all();
  }
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  auto ready = [this] { return set_; };
  if (timeoutMs == kWaitForever) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  if (!manual_) set_ = false;
  return true;
}

void Sleep(uint32_t ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void NameThisThread(const char* name) {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  ::pthread_setname_np(::pthread_self(), cut);
}

}  // namespace plat
