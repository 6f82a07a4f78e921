// Shared pieces of the apartment tests: an object that records the threads it
// runs on, and threads whose every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "com/apartment.h"
#include "com/com_ptr.h"
#include "com/message_queue.h"

namespace apartment_test {

using namespace std::chrono_literals;

inline constexpr auto kBound = 10s;

struct ITestTarget : IUnknown {
  static constexpr IID iid = com::Guid("6C3B1E2A-57D4-4B0E-9A41-0F2D8C7E1A93");
  using Base = IUnknown;
  virtual HRESULT Touch() = 0;  // records the calling thread

 protected:
  ~ITestTarget() = default;
};

class TestTarget : public com::Object<ITestTarget> {
 public:
  explicit TestTarget(std::atomic<DWORD>* destroyedOn = nullptr) : destroyedOn_(destroyedOn) {}

  HRESULT Touch() override {
    lastThread = GetCurrentThreadId();
    calls.fetch_add(1);
    return S_OK;
  }

  std::atomic<DWORD> lastThread{0};
  std::atomic<int> calls{0};

 protected:
  ~TestTarget() override {
    if (destroyedOn_) destroyedOn_->store(GetCurrentThreadId());
  }

 private:
  std::atomic<DWORD>* destroyedOn_;
};

// A one-shot flag another thread raises; waiting on it is bounded.
class Signal {
 public:
  void Raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool WaitRaised(std::chrono::milliseconds bound = kBound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return raised_; });
  }
  bool IsRaised() {
    std::lock_guard lock(mutex_);
    return raised_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Runs `body` on a thread in an apartment of the given kind (or none when
// flags is negative) and hands back its HRESULT; joined on destruction.
class Worker {
 public:
  Worker(long flags, std::function<HRESULT()> body) {
    auto promise = std::make_shared<std::promise<HRESULT>>();
    result_ = promise->get_future();
    thread_ = std::thread([flags, body = std::move(body), promise] {
      if (flags >= 0) CoInitializeEx(nullptr, static_cast<DWORD>(flags));
      const HRESULT hr = body();
      if (flags >= 0) CoUninitialize();
      promise->set_value(hr);
    });
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    if (thread_.joinable()) thread_.join();
  }

  // The body's HRESULT, or E_ABORT when it did not finish within the bound.
  HRESULT Result(std::chrono::milliseconds bound = kBound) {
    if (result_.wait_for(bound) != std::future_status::ready) return E_ABORT;
    return result_.get();
  }
  bool Finished() { return result_.wait_for(0s) == std::future_status::ready; }
  // After Result: waits for the thread itself to end (its thread-exit cleanup).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::future<HRESULT> result_;
  std::thread thread_;
};

inline constexpr long kNoApartment = -1;

// Ends a message loop of the calling thread that waits longer than the bound,
// so a broken test fails instead of hanging.
class LoopWatchdog {
 public:
  LoopWatchdog() : owner_(GetCurrentThreadId()) {
    thread_ = std::thread([this] {
      if (!stop_.WaitRaised(kBound)) {
        fired_ = true;
        PostThreadMessage(owner_, WM_QUIT, 0, 0);
      }
    });
  }
  ~LoopWatchdog() {
    stop_.Raise();
    thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  DWORD owner_;
  Signal stop_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// The test's thread as the owner of a single-threaded apartment. Workers are
// joined after the apartment has ended, which fails any call still waiting
// for it, so a broken test ends instead of hanging.
class StaOwnerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    owner_ = GetCurrentThreadId();
  }
  void TearDown() override {
    CoUninitialize();  // ignored when the test already left
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  Worker& Spawn(long flags, std::function<HRESULT()> body) {
    workers_.push_back(std::make_unique<Worker>(flags, std::move(body)));
    return *workers_.back();
  }
  // Raises posted_ whenever something is posted to this apartment.
  void WatchPosts() {
    ASSERT_EQ(com::SetApartmentWakeHook([this] { posted_.Raise(); }), S_OK);
  }

  DWORD owner_ = 0;
  Signal posted_;

 private:
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace apartment_test
