#include "base/vyx_object.h"

#include <new>

#include "base/deliver.h"
#include "errors/report.h"
#include "base/names.h"
#include "base/saved_text.h"

namespace quendo {

CComPtr<IUnknown> LifeLink::Acquire() noexcept {
  const std::lock_guard lock(mutex_);
  // While the owner is linked its final release has not passed Cut(), so it
  // is still whole; TryAddRef refuses once its count has reached 0.
  if (!owner_ || !owner_->TryAddRefIdentity()) return nullptr;
  return CComPtr<IUnknown>::Adopt(owner_->IdentityNoRef());
}

void LifeLink::Cut() noexcept {
  const std::lock_guard lock(mutex_);
  owner_ = nullptr;
}

VyxObject::VyxObject() : self_(std::make_shared<LifeLink>(this)), name_(u"ObjectName") {
  if (!name_.Get()) throw std::bad_alloc();
}

VyxObject::~VyxObject() { self_->Cut(); }

CComPtr<IUnknown> VyxObject::GetParent() noexcept {
  std::shared_ptr<LifeLink> link;
  {
    const std::lock_guard lock(parentMutex_);
    link = parent_;
  }
  if (!link) return nullptr;
  CComPtr<IUnknown> parent = link->Acquire();
  if (!parent) {
    const std::lock_guard lock(parentMutex_);
    if (parent_ == link) parent_.reset();
  }
  return parent;
}

HRESULT VyxObject::SetParent(IUnknown* parent) noexcept {
  std::shared_ptr<LifeLink> link;
  if (parent) {
    auto* object = dynamic_cast<VyxObject*>(parent);
    if (!object) return E_INVALIDARG;
    link = object->self_;
  }
  const std::lock_guard lock(parentMutex_);
  parent_ = std::move(link);
  return S_OK;
}

CComBSTR VyxObject::Name() const {
  const std::lock_guard lock(lock_);
  return name_;
}

HRESULT VyxObject::CopyName(BSTR* out) const noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(lock_);
  *out = name_.Copy();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT VyxObject::SetName(std::u16string_view name) noexcept {
  CComBSTR copy(name);
  if (!copy.Get()) return E_OUTOFMEMORY;
  const std::lock_guard lock(lock_);
  name_ = std::move(copy);
  return S_OK;
}

HRESULT VyxObject::PutName(BSTR name) noexcept {
  // Names are saved: a name the file cannot carry would fail every save.
  RETURN_IF_FAILED(CheckSavedText(com::BstrView(name), "A name", ClassId(), IVyxBase::iid));
  return SetName(com::BstrView(name));
}

bool VyxObject::NameEquals(std::u16string_view name) const noexcept {
  const std::lock_guard lock(lock_);
  return NamesEqual(name_.View(), name);
}

HRESULT VyxObject::ParentForClient(IVyxBase** parent) noexcept {
  if (!parent) return ReportModelError(VYX_E_NULL_POINTER, ClassId(), IVyxBase::iid);
  *parent = nullptr;
  const CComPtr<IUnknown> identity = GetParent();
  if (!identity) return ReportModelError(VYX_E_NULL_POINTER, ClassId(), IVyxBase::iid);
  return identity->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(parent));
}

HRESULT VyxObject::ObjectTypeForClient(ObjectType* type) const noexcept {
  return Deliver(type, GetObjectType());
}

void VyxObject::CutLifeLink() noexcept { self_->Cut(); }

void VyxObject::ClearBase() noexcept {
  {
    const std::lock_guard lock(lock_);
    name_.Empty();
  }
  const std::lock_guard lock(parentMutex_);
  parent_.reset();
}

}  // namespace quendo
