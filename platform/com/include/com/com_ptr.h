// CComPtr: an owning interface pointer.
#pragma once

#include <memory>
#include <utility>

#include "com/unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  CComPtr(T* p) : p_(p) {  // adds a reference, as an assignment from a raw pointer does
    if (p_) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  CComPtr(const CComPtr<U>& other) : CComPtr(static_cast<T*>(other.p_)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(const CComPtr& other) {
    if (this != std::addressof(other)) CComPtr(other).Swap(*this);
    return *this;
  }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  CComPtr& operator=(T* p) {
    CComPtr(p).Swap(*this);
    return *this;
  }

  // Takes over a reference the caller already owns.
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  static CComPtr Adopt(T* p) {
    CComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out-parameters: the pointer must be empty.
  T** operator&() {
    Release();
    return &p_;
  }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(Q::iid, reinterpret_cast<void**>(out));
  }
  template <class Q>
  CComPtr<Q> As() const {
    CComPtr<Q> q;
    if (p_) p_->QueryInterface(Q::iid, reinterpret_cast<void**>(&q));
    return q;
  }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  void Swap(CComPtr& other) noexcept { std::swap(p_, other.p_); }

  // Same object, whichever interfaces the two pointers hold.
  bool IsEqualObject(IUnknown* other) const {
    if (!p_ || !other) return p_ == nullptr && other == nullptr;
    CComPtr<IUnknown> a, b;
    p_->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&a));
    other->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&b));
    return a.Get() == b.Get();
  }

 private:
  template <class U>
  friend class CComPtr;
  T* p_ = nullptr;
};

namespace com {

// Builds an object of class T (derived from com::Object) holding one reference.
template <class T, class... Args>
CComPtr<T> Make(Args&&... args) {
  return CComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace com
