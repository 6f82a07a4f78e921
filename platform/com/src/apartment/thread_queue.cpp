#include "thread_queue.h"

#include <new>
#include <utility>

namespace com::detail {
namespace {

DWORD TickNow() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<DWORD>(ms.count());
}

}  // namespace

HRESULT InvokeGuarded(const std::function<HRESULT()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT RunCall(CallRecord& call) {
  const HRESULT hr = InvokeGuarded(call.work);
  if (call.waiter) call.waiter->Finish(call, hr);
  return hr;
}

void Disconnect(std::vector<std::shared_ptr<CallRecord>> calls) {
  for (const auto& call : calls) {
    if (call->waiter) {
      call->waiter->Finish(*call, RPC_E_DISCONNECTED);
    } else {
      InvokeGuarded(call->work);
    }
  }
}

bool MessageFilter::Matches(const MSG& msg) const {
  if (!Accepts(msg.message)) return false;
  if (hwnd == nullptr) return true;
  if (hwnd == reinterpret_cast<void*>(-1)) return msg.hwnd == nullptr;
  return msg.hwnd == hwnd;
}

bool ThreadQueue::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  return Enqueue(Entry{MSG{nullptr, message, wParam, lParam, TickNow()}, nullptr}, nullptr);
}

bool ThreadQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    quit_ = true;
    quitCode_ = exitCode;
    Signal();
  }
  CallWakeHook();
  return true;
}

bool ThreadQueue::PostCall(const ApartmentState* target, std::shared_ptr<CallRecord> call) {
  return Enqueue(Entry{MSG{nullptr, kApartmentCallMessage, 0, 0, TickNow()}, std::move(call)}, target);
}

bool ThreadQueue::Enqueue(Entry entry, const ApartmentState* target) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (entry.call) {
      if (target == nullptr || open_ != target) return false;
      entry.msg.wParam = ++nextCallId_;
    }
    entries_.push_back(std::move(entry));
    Signal();
  }
  CallWakeHook();
  return true;
}

void ThreadQueue::Signal() {
  ++generation_;
  changed_.notify_all();
}

void ThreadQueue::CallWakeHook() {
  std::lock_guard lock(hookMutex_);
  if (!wakeHook_) return;
  try {
    wakeHook_();
  } catch (...) {
    // The hook only schedules a drain; a failure there must not fail the post.
  }
}

void ThreadQueue::SetWakeHook(std::function<void()> hook) {
  std::function<void()> old;
  {
    std::lock_guard lock(hookMutex_);
    old = std::exchange(wakeHook_, std::move(hook));
  }
  // `old` is destroyed outside the lock: its captures may post.
}

void ThreadQueue::Finish(CallRecord& call, HRESULT result) {
  std::lock_guard lock(mutex_);
  call.result = result;
  call.done = true;
  Signal();
}

bool ThreadQueue::Take(MSG* out, const MessageFilter& filter, bool remove, bool wait, bool quit) {
  std::unique_lock lock(mutex_);
  for (;;) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!filter.Matches(it->msg)) continue;
      *out = it->msg;
      if (remove) {
        if (it->call) taken_.emplace(it->msg.wParam, std::move(it->call));
        entries_.erase(it);
      }
      return true;
    }
    if (quit && quit_ && filter.Accepts(WM_QUIT)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, TickNow()};
      if (remove) quit_ = false;
      return true;
    }
    if (!wait) return false;
    changed_.wait(lock);
  }
}

std::size_t ThreadQueue::QueuedCount() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool ThreadQueue::QuitPending() {
  std::lock_guard lock(mutex_);
  return quit_;
}

std::shared_ptr<CallRecord> ThreadQueue::ClaimTaken(WPARAM id) {
  std::lock_guard lock(mutex_);
  auto it = taken_.find(id);
  if (it == taken_.end()) return nullptr;
  auto call = std::move(it->second);
  taken_.erase(it);
  return call;
}

std::shared_ptr<CallRecord> ThreadQueue::ExtractFirstCall() {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->call) continue;
    auto call = std::move(it->call);
    entries_.erase(it);
    return call;
  }
  return nullptr;
}

bool ThreadQueue::ServeOneCall() {
  std::shared_ptr<CallRecord> call;
  {
    std::lock_guard lock(mutex_);
    call = ExtractFirstCall();
  }
  if (!call) return false;
  RunCall(*call);
  return true;
}

HRESULT ThreadQueue::WaitForCall(CallRecord& call, bool serveCalls) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (call.done) return call.result;
    if (serveCalls) {
      if (auto incoming = ExtractFirstCall()) {
        lock.unlock();
        RunCall(*incoming);
        lock.lock();
        continue;
      }
    }
    changed_.wait(lock);
  }
}

std::uint64_t ThreadQueue::Generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

void ThreadQueue::WaitForActivity(std::uint64_t seen, Clock::time_point until) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, until, [&] { return generation_ != seen; });
}

void ThreadQueue::OpenApartment(const ApartmentState* apartment) {
  std::lock_guard lock(mutex_);
  open_ = apartment;
}

std::vector<std::shared_ptr<CallRecord>> ThreadQueue::CloseApartment() {
  std::vector<std::shared_ptr<CallRecord>> pending;
  {
    std::lock_guard lock(mutex_);
    open_ = nullptr;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->call) {
        pending.push_back(std::move(it->call));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [id, call] : taken_) pending.push_back(std::move(call));
    taken_.clear();
  }
  SetWakeHook(nullptr);
  return pending;
}

void ThreadQueue::Shutdown() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  entries_.clear();
  taken_.clear();
  quit_ = false;
}

}  // namespace com::detail
