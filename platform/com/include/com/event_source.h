// The source side of events: the connection point that keeps a source's
// sinks and fires its events, and the container a source class lists among
// its interfaces.
//
//   class Acq : public com::Object<IAcq, com::ConnectionPointContainer, ISupportErrorInfo> {
//    public:
//     Acq() : events_(AddConnectionPoint(DIID__IAcqEvents, com::SourceLock(lock_))) {}
//     void OnState(LONG s) { events_.Fire(1, {CComVariant(s)}); }
//    private:
//     std::recursive_mutex lock_;   // the object's one lock
//     com::ConnectionPoint& events_;
//   };
//
// Locking: a point's table of sinks is guarded by the source's own lock,
// passed in as a SourceLock. Fire takes it only to copy one sink pointer at a
// time and never holds it while a sink runs, so a sink may unadvise, advise,
// fire again or call back into the source. A source that fires while holding
// its lock must pass a recursive lock.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "com/com_ptr.h"
#include "com/connection_points.h"
#include "com/dispatch.h"

namespace com {

// A reference to the lock of an event source: any BasicLockable
// (std::mutex, std::recursive_mutex, the model's object lock).
class SourceLock {
 public:
  template <class Lockable>
    requires(!std::is_same_v<std::remove_cv_t<Lockable>, SourceLock>)
  explicit SourceLock(Lockable& lock) noexcept
      : target_(&lock),
        lock_([](void* l) { static_cast<Lockable*>(l)->lock(); }),
        unlock_([](void* l) { static_cast<Lockable*>(l)->unlock(); }) {}

  void lock() const { lock_(target_); }
  void unlock() const { unlock_(target_); }

 private:
  void* target_;
  void (*lock_)(void*);
  void (*unlock_)(void*);
};

// The connection point of one outgoing dispatch interface. It lives inside
// its source and counts its references on it, so it never keeps the source
// alive on its own and there is no cycle between the two.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer& source, const IID& iid, SourceLock lock);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();  // releases the sinks still connected

  // IUnknown: the point's own identity, references counted on the source.
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IConnectionPoint
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // Keeps the sink's answer to the outgoing IID, which is its IDispatch: the
  // outgoing interfaces here are dispatch interfaces.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // Calls method `id` on each sink with `args` (natural order; they stay the
  // caller's). The number of sinks is read once; each index is then fetched
  // under the lock with a reference added and called without the lock.
  // Sinks connected meanwhile are not called, emptied slots are skipped and
  // the results of Invoke are not examined. Answers how many sinks were called.
  std::size_t Fire(DISPID id, std::span<const VARIANT> args = {}) noexcept;
  std::size_t Fire(DISPID id, std::initializer_list<VARIANT> args) noexcept {
    return Fire(id, std::span<const VARIANT>(args.begin(), args.size()));
  }

  std::size_t ConnectionCount() const;
  const IID& Iid() const noexcept { return iid_; }

 private:
  // Sinks keep their slot for the whole of any firing: Unadvise empties a
  // slot, Advise appends, and emptied slots are dropped only when no firing
  // runs, so an index means the same sink throughout a firing.
  struct Slot {
    DWORD cookie;
    CComPtr<IDispatch> sink;  // null once unadvised
  };
  void DropEmptySlotsIfIdle();  // lock held

  IConnectionPointContainer& source_;
  const IID iid_;
  const SourceLock lock_;
  std::vector<Slot> slots_;
  DWORD lastCookie_ = 0;
  unsigned firings_ = 0;  // firings in progress, on any thread
};

// IConnectionPointContainer for a source class: list it in com::Object<...>
// and add one point per outgoing interface in the constructor.
class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 protected:
  ConnectionPointContainer() = default;
  ~ConnectionPointContainer() = default;

  // Points are added only while the source is being built; they live as long as it does.
  ConnectionPoint& AddConnectionPoint(const IID& iid, SourceLock lock);
  ConnectionPoint* PointFor(REFIID iid) const noexcept;  // null when there is none

 private:
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace com
