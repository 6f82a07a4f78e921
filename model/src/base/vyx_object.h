// VyxObject: the state every model object carries (name, parent link,
// position in the parent collection, object type, the object lock), apart
// from COM. VyxBase (vyx_base.h) joins it to the object's interfaces.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"
#include "quendo/errors.h"

namespace quendo {

class VyxObject;

// What a child holds of its parent. The parent cuts it as its last
// reference goes, so a child that outlives its parent finds no parent
// instead of freed memory.
class LifeLink {
 public:
  explicit LifeLink(VyxObject* owner) noexcept : owner_(owner) {}
  LifeLink(const LifeLink&) = delete;
  LifeLink& operator=(const LifeLink&) = delete;

  // The owner's identity with a reference added; null once the owner is on
  // its way out.
  CComPtr<IUnknown> Acquire() noexcept;
  void Cut() noexcept;

 private:
  std::mutex mutex_;
  VyxObject* owner_;
};

class VyxObject {
 public:
  VyxObject(const VyxObject&) = delete;
  VyxObject& operator=(const VyxObject&) = delete;

  // ---- parent (never kept alive by the child) ----

  // The parent's identity with a reference added; null when there is none or
  // it has gone (a gone parent is then forgotten).
  CComPtr<IUnknown> GetParent() noexcept;
  // The parent as interface I with a reference: VYX_E_NULL_POINTER (no error
  // information) when there is no parent, else the parent's QueryInterface.
  template <class I>
  HRESULT GetParentAs(I** out) noexcept {
    if (!out) return VYX_E_NULL_POINTER;
    *out = nullptr;
    const CComPtr<IUnknown> parent = GetParent();
    if (!parent) return VYX_E_NULL_POINTER;
    return parent->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  }
  template <class I>
  CComPtr<I> ParentAs() noexcept {
    CComPtr<I> parent;
    GetParentAs(&parent);
    return parent;
  }
  // Links this object to `parent`, the identity of a model object (null
  // forgets the parent). E_INVALIDARG for anything that is not a model object.
  HRESULT SetParent(IUnknown* parent) noexcept;

  // ---- name ----

  // A copy of the name (null only when memory is short).
  CComBSTR Name() const;
  // Copies the name into `out`: VYX_E_NULL_POINTER for null, E_OUTOFMEMORY.
  HRESULT CopyName(BSTR* out) const noexcept;
  HRESULT SetName(std::u16string_view name) noexcept;  // E_OUTOFMEMORY
  // The same for a BSTR argument, where null is the empty name.
  HRESULT PutName(BSTR name) noexcept;
  // Compares with the name without regard to case (Latin-1 letters).
  bool NameEquals(std::u16string_view name) const noexcept;

  // ---- position, type, lock ----

  // 1-based position in the parent collection, -1 until set.
  LONG Id() const noexcept { return id_.load(std::memory_order_relaxed); }
  void SetId(LONG id) noexcept { id_.store(id, std::memory_order_relaxed); }
  ObjectType GetObjectType() const noexcept { return type_.load(std::memory_order_relaxed); }
  HRESULT SetObjectType(ObjectType type) noexcept {
    type_.store(type, std::memory_order_relaxed);
    return S_OK;
  }
  // The object's one recursive lock, for state a class shares across threads.
  std::recursive_mutex& ObjectLock() const noexcept { return lock_; }

  // ---- bodies of the shared interface members ----

  // IVyxBase::Parent: the parent as IVyxBase; a null out-parameter or a
  // missing parent is reported as VYX_E_NULL_POINTER.
  HRESULT ParentForClient(IVyxBase** parent) noexcept;
  // IVyxBase::ObjectType: VYX_E_NULL_POINTER (no error information) for null.
  HRESULT ObjectTypeForClient(ObjectType* type) const noexcept;

  // The class identity that error information names.
  virtual const CLSID& ClassId() const noexcept = 0;
  // The object's identity, without a reference.
  virtual IUnknown* IdentityNoRef() noexcept = 0;

 protected:
  VyxObject();  // throws std::bad_alloc
  virtual ~VyxObject();

  // Adds a reference to the identity unless the object is already going.
  virtual bool TryAddRefIdentity() noexcept = 0;
  // Children stop reaching this object; the first step of its final release.
  void CutLifeLink() noexcept;
  // Frees the name and forgets the parent.
  void ClearBase() noexcept;

 private:
  friend class LifeLink;

  std::shared_ptr<LifeLink> self_;    // handed to children
  mutable std::mutex parentMutex_;    // guards parent_ only; held for no call out
  std::shared_ptr<LifeLink> parent_;  // null: no parent
  mutable std::recursive_mutex lock_;
  CComBSTR name_;  // under lock_
  std::atomic<LONG> id_{-1};
  std::atomic<ObjectType> type_{otUnknown};
};

}  // namespace quendo
