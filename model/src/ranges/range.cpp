#include "ranges/range.h"

#include <mutex>

#include "base/deliver.h"
#include "com/guarded.h"
#include "quendo/channels.h"

namespace quendo {

namespace {

// The shared body of the plain getters.
template <class T>
HRESULT CopyOut(std::recursive_mutex& lock, const T& stored, T* out) noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  std::lock_guard guard(lock);
  *out = stored;
  return S_OK;
}

}  // namespace

HRESULT Range::Init() {
  SetObjectType(otRange);
  return SetName(u"Range");
}

HRESULT Range::get_Minimum(FLOAT* minimum) { return CopyOut(ObjectLock(), minimum_, minimum); }
HRESULT Range::get_Maximum(FLOAT* maximum) { return CopyOut(ObjectLock(), maximum_, maximum); }
HRESULT Range::get_Units(UnitType* units) { return CopyOut(ObjectLock(), units_, units); }
HRESULT Range::get_RangeType(RangeType* type) { return CopyOut(ObjectLock(), type_, type); }

HRESULT Range::get_Index(LONG* index) {
  return Deliver(index, Id());
}

HRESULT Range::UseAsSelectedRange() {
  return com::Guarded(CLSID_Range, IRange::iid, [&]() -> HRESULT {
    CComPtr<IInputChannel> channel;
    RETURN_IF_FAILED(GetParentAs(&channel));
    return channel->put_SelectedRange(this);
  });
}

HRESULT Range::Assign(FLOAT minimum, FLOAT maximum, UnitType units, RangeType type,
                      std::u16string_view name) noexcept {
  std::lock_guard guard(ObjectLock());
  RETURN_IF_FAILED(SetName(name));
  minimum_ = minimum;
  maximum_ = maximum;
  units_ = units;
  type_ = type;
  return S_OK;
}

FLOAT Range::Minimum() const noexcept {
  std::lock_guard guard(ObjectLock());
  return minimum_;
}

FLOAT Range::Maximum() const noexcept {
  std::lock_guard guard(ObjectLock());
  return maximum_;
}

RangeType Range::Type() const noexcept {
  std::lock_guard guard(ObjectLock());
  return type_;
}

}  // namespace quendo
