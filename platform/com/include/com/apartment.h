// Apartments: which thread may run an object's code.
//
// CoInitializeEx puts the calling thread into its own single-threaded
// apartment (STA: the thread's message queue carries the calls) or into the
// one multithreaded apartment (MTA). An object belongs to the apartment that
// created it. A call that crosses threads by design goes through
// CallInApartment:
//   - on the owner thread of an STA, or into the MTA: runs directly on the
//     caller's thread (MTA objects guard themselves with their own locks);
//   - from another thread into an STA: posted to the owner's queue; the caller
//     waits until the owner pumps (DoEvents, PumpPending, WaitPumping) and
//     gets the call's HRESULT, or RPC_E_DISCONNECTED if the apartment ends
//     first. A caller that is itself an STA thread serves its own incoming
//     calls while it waits, so two apartments calling each other never
//     deadlock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "com/hresult.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// S_OK when the thread enters an apartment, S_FALSE when it is already in one
// of that kind (the calls nest), RPC_E_CHANGED_MODE when it is in the other
// kind (not counted), E_INVALIDARG for a non-null reserved or unknown flags.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
HRESULT CoInitialize(void* reserved);  // single-threaded
// Balances one successful CoInitializeEx; the last one leaves the apartment.
// Leaving an STA fails its pending cross-thread calls with RPC_E_DISCONNECTED,
// runs its pending posted releases on this thread, and refuses later calls.
// Unbalanced calls are ignored.
void CoUninitialize();

namespace com {

namespace detail {
struct ApartmentState;
struct ApartmentAccess;
}  // namespace detail

enum class ApartmentKind { None, SingleThreaded, MultiThreaded };

// A weak, copyable handle to an apartment. It does not keep the apartment
// alive: calls through a handle whose apartment has ended fail with
// RPC_E_DISCONNECTED (so does an empty handle).
class ApartmentRef {
 public:
  ApartmentRef() = default;

  ApartmentKind Kind() const { return kind_; }
  DWORD OwnerThreadId() const { return owner_; }  // the STA's thread; 0 for the MTA
  bool IsAlive() const { return !state_.expired(); }

  friend bool operator==(const ApartmentRef& a, const ApartmentRef& b) {
    return !a.state_.owner_before(b.state_) && !b.state_.owner_before(a.state_);
  }

 private:
  friend struct detail::ApartmentAccess;
  std::weak_ptr<detail::ApartmentState> state_;
  ApartmentKind kind_ = ApartmentKind::None;
  DWORD owner_ = 0;
};

// The calling thread's apartment; empty (Kind() None) outside any.
ApartmentRef CurrentApartment();

// Runs `call` in `apartment` by the rules above. CO_E_NOTINITIALIZED when the
// calling thread is in no apartment, E_INVALIDARG for an empty function. A C++
// exception escaping `call` becomes E_OUTOFMEMORY (bad_alloc) or E_UNEXPECTED.
HRESULT CallInApartment(const ApartmentRef& apartment, std::function<HRESULT()> call);

// Waits until done() holds, serving the calls that arrive for the calling
// thread's STA meanwhile (other messages stay queued). done() runs on this
// thread after each served call, after anything is posted to this thread
// (PostThreadMessage(WM_NULL) wakes it early) and at least every 10 ms.
// S_OK when done, RPC_E_TIMEOUT when the time ran out, E_INVALIDARG without
// a predicate. Usable on any thread; outside an STA it only waits.
HRESULT WaitPumping(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The GUI's hook for the current STA: called, on the posting thread, each
// time something is posted to this apartment's queue, so the GUI can schedule
// PumpPending on its own thread. The hook must only schedule: it must not call
// into the apartment or set the hook again. Once SetApartmentWakeHook returns,
// the previous hook is never called again; the hook is dropped when the
// apartment ends. CO_E_NOTINITIALIZED outside an STA.
HRESULT SetApartmentWakeHook(std::function<void()> hook);

}  // namespace com
