// ConnectionPointContainer: finds a source's points by their interface.
#include "com/event_source.h"

#include <new>

#include "com/snapshot_enumerator.h"

namespace com {

namespace {

struct PointItems {
  using Item = IConnectionPoint*;
  using Stored = IConnectionPoint*;  // alive as long as the source, which the enumerator holds
  static HRESULT CopyOut(const Stored& item, IConnectionPoint** out) noexcept {
    *out = item;
    item->AddRef();
    return S_OK;
  }
  static void Clear(IConnectionPoint** out) noexcept {
    if (*out) (*out)->Release();
    *out = nullptr;
  }
};

}  // namespace

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  using Enumerator = SnapshotEnumerator<IEnumConnectionPoints, PointItems>;
  if (!points) return E_POINTER;
  *points = nullptr;
  try {
    auto snapshot = std::make_shared<Enumerator::Snapshot>();
    snapshot->reserve(points_.size());
    for (const auto& point : points_) snapshot->push_back(point.get());
    return Enumerator::Create(CComPtr<IUnknown>(this), std::move(snapshot), points);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = PointFor(riid);
  if (!found) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

ConnectionPoint& ConnectionPointContainer::AddConnectionPoint(const IID& iid, SourceLock lock) {
  return *points_.emplace_back(std::make_unique<ConnectionPoint>(*this, iid, lock));
}

ConnectionPoint* ConnectionPointContainer::PointFor(REFIID iid) const noexcept {
  for (const auto& point : points_) {
    if (point->Iid() == iid) return point.get();
  }
  return nullptr;
}

}  // namespace com
