// Handing an interface pointer to another thread.
//
// In place of marshalling an interface into a stream: Marshal, on the thread
// that owns the object, captures the pointer with the current apartment; the
// holder then moves to the other thread, whose calls reach the object through
// CallInApartment, that is, on the owner's thread when the owner is an STA.
//
//   com::Marshalled<_IIntDevice> device;
//   RETURN_IF_FAILED(com::Marshal(self, &device));     // owner thread
//   std::thread([d = std::move(device)]() mutable {     // transfer thread
//     CoInitializeEx(nullptr, COINIT_MULTITHREADED);
//     d.Call([](_IIntDevice* dev) { return dev->UpdateState(); });
//     d.Reset();                                        // released by the owner
//     CoUninitialize();
//   });
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "com/apartment.h"
#include "com/unknown.h"

namespace com {

namespace detail {
// Releases one reference to `object` in `apartment`: directly on the owner
// thread or in the MTA; from another thread into a live STA the release is
// posted to the owner and the caller does not wait. When the STA has already
// ended the reference is released on the calling thread: an ended apartment
// never runs its objects' code again, so the only thing that can still touch
// the object is a reference count, which is atomic; releasing here cannot race
// with a call, and not releasing would leak.
void ReleaseInApartment(const ApartmentRef& apartment, IUnknown* object);
}  // namespace detail

template <class I>
class Marshalled;

// Captures `object` (one reference added) with the calling thread's apartment.
// E_POINTER for null arguments, CO_E_NOTINITIALIZED outside an apartment.
template <class I>
HRESULT Marshal(std::type_identity_t<I>* object, Marshalled<I>* out);

// Owns one reference to an interface that belongs to another apartment.
// Movable, not copyable; used by one thread at a time.
template <class I>
class Marshalled {
 public:
  Marshalled() = default;
  Marshalled(const Marshalled&) = delete;
  Marshalled& operator=(const Marshalled&) = delete;
  Marshalled(Marshalled&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), apartment_(std::move(other.apartment_)) {}
  Marshalled& operator=(Marshalled&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
      apartment_ = std::move(other.apartment_);
    }
    return *this;
  }
  ~Marshalled() { Reset(); }

  // Runs f(I*) -> HRESULT in the owner's apartment. E_POINTER when empty;
  // otherwise whatever CallInApartment answers.
  template <class F>
    requires std::is_convertible_v<std::invoke_result_t<F&, I*>, HRESULT>
  HRESULT Call(F&& f) {
    if (!object_) return E_POINTER;
    I* object = object_;
    return CallInApartment(apartment_, [&f, object]() -> HRESULT { return std::invoke(f, object); });
  }

  // Gives the reference back, in the owner's apartment (detail::ReleaseInApartment).
  void Reset() {
    if (I* object = std::exchange(object_, nullptr)) detail::ReleaseInApartment(apartment_, object);
  }

  const ApartmentRef& Apartment() const { return apartment_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  friend HRESULT Marshal<I>(std::type_identity_t<I>* object, Marshalled<I>* out);
  I* object_ = nullptr;
  ApartmentRef apartment_;
};

template <class I>
HRESULT Marshal(std::type_identity_t<I>* object, Marshalled<I>* out) {
  if (!out) return E_POINTER;
  out->Reset();
  if (!object) return E_POINTER;
  ApartmentRef apartment = CurrentApartment();
  if (apartment.Kind() == ApartmentKind::None) return CO_E_NOTINITIALIZED;
  object->AddRef();
  out->object_ = object;
  out->apartment_ = std::move(apartment);
  return S_OK;
}

}  // namespace com
