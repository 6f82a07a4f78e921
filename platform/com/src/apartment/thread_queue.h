// One thread's message queue: posted messages, the pending quit, and the
// cross-apartment calls posted to the apartment the thread owns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "com/hresult.h"
#include "com/message_queue.h"

namespace com::detail {

struct ApartmentState;
class ThreadQueue;

// A call posted into a single-threaded apartment. `waiter` is the caller's
// queue, woken when the result is in; a posted release has no waiter.
struct CallRecord {
  std::function<HRESULT()> work;
  std::shared_ptr<ThreadQueue> waiter;
  bool done = false;      // guarded by the waiter's mutex
  HRESULT result = S_OK;  // guarded by the waiter's mutex
};

// Runs the call; no C++ exception leaves it.
HRESULT InvokeGuarded(const std::function<HRESULT()>& work);
// Runs a call taken from the owner's queue and hands the result to its waiter.
HRESULT RunCall(CallRecord& call);
// The calls of an apartment that ended: waited calls fail with
// RPC_E_DISCONNECTED; posted releases run here, on the owner thread.
void Disconnect(std::vector<std::shared_ptr<CallRecord>> calls);

struct MessageFilter {
  void* hwnd = nullptr;  // null: any; (void*)-1: thread messages only
  UINT min = 0;          // min = max = 0: any number
  UINT max = 0;

  bool Accepts(UINT message) const { return (min == 0 && max == 0) || (message >= min && message <= max); }
  bool Matches(const MSG& msg) const;
};

class ThreadQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // ---- any thread; false when the thread has ended or, for a call, when the
  // apartment is not (or no longer) open on this queue.
  bool Post(UINT message, WPARAM wParam, LPARAM lParam);
  bool PostQuit(int exitCode);
  bool PostCall(const ApartmentState* target, std::shared_ptr<CallRecord> call);
  void Finish(CallRecord& call, HRESULT result);  // on the waiter's queue
  void SetWakeHook(std::function<void()> hook);

  // ---- owner thread
  // Takes the first message matching `filter`; the quit only when nothing
  // else matches and `quit` is set. Waits for one when `wait` is set.
  bool Take(MSG* out, const MessageFilter& filter, bool remove, bool wait, bool quit = true);
  std::size_t QueuedCount();
  bool QuitPending();
  // The call of a call message that Take removed; null when unknown.
  std::shared_ptr<CallRecord> ClaimTaken(WPARAM id);
  // Takes and runs the first queued call; false when there is none.
  bool ServeOneCall();
  // Waits for `call` to finish, serving this thread's incoming calls meanwhile
  // when `serveCalls` is set.
  HRESULT WaitForCall(CallRecord& call, bool serveCalls);
  // Counts posts and wake-ups, so a waiter never misses one.
  std::uint64_t Generation();
  void WaitForActivity(std::uint64_t seen, Clock::time_point until);

  void OpenApartment(const ApartmentState* apartment);
  // Refuses calls from now on; answers those still pending (queued or taken).
  std::vector<std::shared_ptr<CallRecord>> CloseApartment();
  void Shutdown();  // the owner thread ends

 private:
  struct Entry {
    MSG msg;
    std::shared_ptr<CallRecord> call;
  };

  bool Enqueue(Entry entry, const ApartmentState* target);
  void Signal();  // with mutex_ held
  void CallWakeHook();
  std::shared_ptr<CallRecord> ExtractFirstCall();  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  std::unordered_map<WPARAM, std::shared_ptr<CallRecord>> taken_;
  const ApartmentState* open_ = nullptr;
  bool closed_ = false;
  bool quit_ = false;
  int quitCode_ = 0;
  WPARAM nextCallId_ = 0;
  std::uint64_t generation_ = 0;

  // Separate from mutex_: the hook runs outside the queue's lock, yet never
  // after it was replaced.
  std::mutex hookMutex_;
  std::function<void()> wakeHook_;
};

}  // namespace com::detail
