// ConnectionPoint: the sinks of one outgoing interface, and the firing rule.
#include "com/event_source.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "com/dispatch_call.h"
#include "com/snapshot_enumerator.h"

namespace com {

namespace {

struct ConnectionItems {
  struct Connection {
    CComPtr<IUnknown> sink;
    DWORD cookie;
  };
  using Item = CONNECTDATA;
  using Stored = Connection;
  static HRESULT CopyOut(const Stored& item, CONNECTDATA* out) noexcept {
    out->pUnk = item.sink.Get();
    out->pUnk->AddRef();
    out->dwCookie = item.cookie;
    return S_OK;
  }
  static void Clear(CONNECTDATA* out) noexcept {
    if (out->pUnk) out->pUnk->Release();
    *out = CONNECTDATA{};
  }
};

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer& source, const IID& iid, SourceLock lock)
    : source_(source), iid_(iid), lock_(lock) {}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IUnknown::iid && riid != IConnectionPoint::iid) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

ULONG ConnectionPoint::AddRef() { return source_.AddRef(); }
ULONG ConnectionPoint::Release() { return source_.Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  source_.AddRef();
  *container = &source_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  CComPtr<IDispatch> events;
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&events))) || !events) {
    return CONNECT_E_CANNOTCONNECT;
  }
  try {
    std::lock_guard lock(lock_);
    if (++lastCookie_ == 0) ++lastCookie_;  // 0 never names a connection
    slots_.push_back(Slot{lastCookie_, std::move(events)});
    *cookie = lastCookie_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // `events` is released after the lock
  }
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  CComPtr<IDispatch> leaving;  // released after the lock: its destructor may call back
  std::lock_guard lock(lock_);
  const auto slot = std::ranges::find_if(slots_, [&](const Slot& s) { return s.sink && s.cookie == cookie; });
  if (slot == slots_.end()) return CONNECT_E_NOCONNECTION;
  leaving = std::move(slot->sink);
  DropEmptySlotsIfIdle();
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  using Enumerator = SnapshotEnumerator<IEnumConnections, ConnectionItems>;
  if (!connections) return E_POINTER;
  *connections = nullptr;
  try {
    auto snapshot = std::make_shared<Enumerator::Snapshot>();
    {
      std::lock_guard lock(lock_);
      snapshot->reserve(slots_.size());
      for (const Slot& slot : slots_) {
        if (slot.sink) snapshot->push_back({CComPtr<IUnknown>(slot.sink.Get()), slot.cookie});
      }
    }
    return Enumerator::Create(CComPtr<IUnknown>(&source_), std::move(snapshot), connections);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::size_t ConnectionPoint::Fire(DISPID id, std::span<const VARIANT> args) noexcept {
  std::size_t count;
  {
    std::lock_guard lock(lock_);
    count = slots_.size();
    ++firings_;
  }
  std::size_t called = 0;
  try {
    MethodArgs call(args);
    for (std::size_t index = 0; index < count; ++index) {
      CComPtr<IDispatch> sink;
      {
        std::lock_guard lock(lock_);
        if (index < slots_.size()) sink = slots_[index].sink;
      }
      if (!sink) continue;
      sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, call.params(), nullptr, nullptr, nullptr);
      ++called;
    }
  } catch (const std::bad_alloc&) {
    // No room for the arguments: the event is lost, as a failing sink's would be.
  }
  std::lock_guard lock(lock_);
  --firings_;
  DropEmptySlotsIfIdle();
  return called;
}

std::size_t ConnectionPoint::ConnectionCount() const {
  std::lock_guard lock(lock_);
  return static_cast<std::size_t>(std::ranges::count_if(slots_, [](const Slot& s) { return s.sink != nullptr; }));
}

void ConnectionPoint::DropEmptySlotsIfIdle() {
  if (firings_ == 0) std::erase_if(slots_, [](const Slot& s) { return !s.sink; });
}

}  // namespace com
