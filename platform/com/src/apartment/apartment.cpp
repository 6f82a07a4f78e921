// Entering and leaving apartments, and the one helper for calls that cross them.
#include "com/apartment.h"

#include "com/com_ptr.h"
#include "com/error_info.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "thread_state.h"

namespace com::detail {
namespace {

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
// How often a pumping wait looks at its predicate when nothing wakes it.
constexpr std::chrono::milliseconds kRecheckInterval{10};

// The multithreaded apartment lives while a thread is in it; each member
// thread holds it, so the last one to leave ends it.
struct MultithreadedApartment {
  std::mutex mutex;
  std::weak_ptr<ApartmentState> current;
};

MultithreadedApartment& Mta() {
  static auto* mta = new MultithreadedApartment;  // never destroyed: used during thread exit
  return *mta;
}

std::shared_ptr<ApartmentState> JoinMta() {
  auto& mta = Mta();
  std::lock_guard lock(mta.mutex);
  auto state = mta.current.lock();
  if (!state) {
    state = std::make_shared<ApartmentState>();
    state->kind = ApartmentKind::MultiThreaded;
    mta.current = state;
  }
  return state;
}

std::shared_ptr<ApartmentState> EnterSta(ThreadState& thread) {
  auto state = std::make_shared<ApartmentState>();
  state->kind = ApartmentKind::SingleThreaded;
  state->owner = thread.Id();
  state->queue = thread.Queue();
  state->queue->OpenApartment(state.get());
  return state;
}

}  // namespace

bool InSta(const ThreadState& thread) {
  return thread.apartment && thread.apartment->kind == ApartmentKind::SingleThreaded;
}

void LeaveApartment(ThreadState& thread) {
  auto apartment = std::move(thread.apartment);
  thread.initCount = 0;
  if (!apartment || apartment->kind != ApartmentKind::SingleThreaded) return;
  auto pending = apartment->queue->CloseApartment();
  // Handles see the apartment gone before any pending release runs.
  apartment.reset();
  Disconnect(std::move(pending));
}

}  // namespace com::detail

using com::ApartmentKind;
using com::detail::ApartmentAccess;
using com::detail::CurrentThread;

HRESULT CoInitializeEx(void* reserved, DWORD flags) {
  if (reserved || (flags & ~com::detail::kKnownFlags) != 0) return E_INVALIDARG;
  const auto kind =
      (flags & COINIT_APARTMENTTHREADED) ? ApartmentKind::SingleThreaded : ApartmentKind::MultiThreaded;
  auto& thread = CurrentThread();
  if (thread.initCount > 0) {
    if (thread.apartment->kind != kind) return RPC_E_CHANGED_MODE;
    ++thread.initCount;
    return S_FALSE;
  }
  try {
    thread.apartment =
        kind == ApartmentKind::SingleThreaded ? com::detail::EnterSta(thread) : com::detail::JoinMta();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  thread.initCount = 1;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  auto& thread = CurrentThread();
  if (thread.initCount == 0) return;
  if (--thread.initCount == 0) com::detail::LeaveApartment(thread);
}

namespace com {

ApartmentRef CurrentApartment() { return ApartmentAccess::Make(CurrentThread().apartment); }

HRESULT CallInApartment(const ApartmentRef& apartment, std::function<HRESULT()> call) {
  if (!call) return E_INVALIDARG;
  auto& thread = CurrentThread();
  if (!thread.apartment) return CO_E_NOTINITIALIZED;
  auto target = ApartmentAccess::Lock(apartment);
  if (!target) return RPC_E_DISCONNECTED;
  if (target->kind == ApartmentKind::MultiThreaded || target == thread.apartment) {
    return detail::InvokeGuarded(call);
  }
  std::shared_ptr<detail::CallRecord> record;
  // The error object a failing call leaves on the owner thread travels back
  // with the result, so the caller reads it as if the call had been direct.
  struct Outcome {
    bool ran = false;
    CComPtr<IErrorInfo> error;
  };
  std::shared_ptr<Outcome> outcome;
  try {
    outcome = std::make_shared<Outcome>();
    record = std::make_shared<detail::CallRecord>();
    record->work = [call = std::move(call), outcome]() -> HRESULT {
      SetErrorInfo(0, nullptr);
      const HRESULT hr = call();
      GetErrorInfo(0, &outcome->error);
      outcome->ran = true;
      return hr;
    };
    record->waiter = thread.Queue();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!target->queue->PostCall(target.get(), record)) return RPC_E_DISCONNECTED;
  target.reset();  // a waiting caller must not keep the apartment's handles alive
  const HRESULT hr = thread.Queue()->WaitForCall(*record, detail::InSta(thread));
  if (outcome->ran) SetErrorInfo(0, outcome->error);
  return hr;
}

HRESULT WaitPumping(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (!done) return E_INVALIDARG;
  auto& thread = CurrentThread();
  const auto& queue = thread.Queue();
  const auto deadline = detail::ThreadQueue::Clock::now() + timeout;
  for (;;) {
    const auto seen = queue->Generation();
    if (done()) return S_OK;
    const auto now = detail::ThreadQueue::Clock::now();
    if (now >= deadline) return RPC_E_TIMEOUT;
    if (detail::InSta(thread) && queue->ServeOneCall()) continue;
    queue->WaitForActivity(seen, std::min(deadline, now + detail::kRecheckInterval));
  }
}

HRESULT SetApartmentWakeHook(std::function<void()> hook) {
  auto& thread = CurrentThread();
  if (!detail::InSta(thread)) return CO_E_NOTINITIALIZED;
  thread.apartment->queue->SetWakeHook(std::move(hook));
  return S_OK;
}

}  // namespace com
