// IUnknown and the one base that implements it for every class.
//
// An interface is a struct of pure virtual methods that names its identity
// and its base interface:
//
//   struct IVyxBase : IDispatch {
//     static constexpr IID iid = com::Guid("...");
//     using Base = IDispatch;
//     virtual HRESULT get_Name(BSTR* name) = 0;
//   };
//
// A class names the interfaces it implements once, in com::Object<>;
// QueryInterface answers each of them and each of their bases.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "com/guid.h"
#include "com/hresult.h"

struct IUnknown {
  static constexpr IID iid = com::Guid("00000000-0000-0000-C000-000000000046");

  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};

template <class I>
constexpr const IID& iid_of() {
  return I::iid;
}

namespace com {

// Number of live objects built on com::Object, for leak checks in tests.
long LiveObjectCount();

namespace detail {
void CountObject(int delta);

// Finds riid among I and its bases; answers the pointer adjusted to I's base.
template <class I, class Self>
void* FindInChain(Self* self, REFIID riid) {
  if (riid == I::iid) return static_cast<I*>(self);
  if constexpr (requires { typename I::Base; }) {
    return FindInChain<typename I::Base>(static_cast<I*>(self), riid);
  } else {
    return nullptr;
  }
}

template <class First, class... Rest>
struct FirstOf {
  using type = First;
};
}  // namespace detail

// Reference counting and QueryInterface for a class implementing Interfaces.
// The identity (QueryInterface for IUnknown) is the first interface listed.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  using Identity = typename detail::FirstOf<Interfaces...>::type;

  Object() { detail::CountObject(+1); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = nullptr;
    if (riid == IUnknown::iid) {
      found = GetUnknown();
    } else {
      ((found = found ? found : detail::FindInChain<Interfaces>(static_cast<Interfaces*>(this), riid)), ...);
      if (!found) found = QueryExtra(riid);
    }
    if (!found) return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      OnFinalRelease();
      delete this;
    }
    return left;
  }
  // Adds a reference only while the object is alive (its count above 0), so
  // that a weak link never revives an object on its way out.
  bool TryAddRef() {
    ULONG count = refs_.load(std::memory_order_relaxed);
    while (count != 0) {
      if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

  // The object's identity without a reference added.
  IUnknown* GetUnknown() { return static_cast<Identity*>(this); }
  ULONG RefCount() const { return refs_.load(); }

 protected:
  virtual ~Object() { detail::CountObject(-1); }
  // Interfaces answered besides the listed ones (a tear-off, an aggregate);
  // the pointer returned has no reference yet.
  virtual void* QueryExtra(REFIID) { return nullptr; }
  // Runs once, when the last reference has gone and before the object is
  // deleted: the place to cut weak links to it. It must not hand out new
  // references to the object.
  virtual void OnFinalRelease() {}

 private:
  std::atomic<ULONG> refs_{0};
};

}  // namespace com
