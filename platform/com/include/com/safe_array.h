// com::SafeArray owns one SAFEARRAY; com::SafeArrayAccess<T> holds its data
// locked (SafeArrayAccessData) for as long as it lives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <memory>
#include <utility>

#include "com/automation.h"
#include "com/dispatch.h"

namespace com {

// Which element types a C++ type may view.
template <class T>
constexpr bool ViewsElementType(VARTYPE vt) {
  using U = std::remove_const_t<T>;
  if constexpr (std::is_same_v<U, float>) return vt == VT_R4;
  else if constexpr (std::is_same_v<U, double>) return vt == VT_R8 || vt == VT_DATE;
  else if constexpr (std::is_same_v<U, SHORT>) return vt == VT_I2 || vt == VT_BOOL;
  else if constexpr (std::is_same_v<U, USHORT>) return vt == VT_UI2;
  else if constexpr (std::is_same_v<U, LONG>) return vt == VT_I4 || vt == VT_INT || vt == VT_ERROR;
  else if constexpr (std::is_same_v<U, ULONG>) return vt == VT_UI4 || vt == VT_UINT;
  else if constexpr (std::is_same_v<U, LONGLONG>) return vt == VT_I8 || vt == VT_CY;
  else if constexpr (std::is_same_v<U, ULONGLONG>) return vt == VT_UI8;
  else if constexpr (std::is_same_v<U, BYTE>) return vt == VT_UI1;
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>) return vt == VT_I1;
  else if constexpr (std::is_same_v<U, BSTR>) return vt == VT_BSTR;
  else if constexpr (std::is_same_v<U, VARIANT>) return vt == VT_VARIANT;
  else if constexpr (std::is_same_v<U, IUnknown*>) return vt == VT_UNKNOWN;
  else if constexpr (std::is_same_v<U, IDispatch*>) return vt == VT_DISPATCH;
  else static_assert(sizeof(T) == 0, "no SAFEARRAY element type for this C++ type");
}

// The elements of an array, all dimensions together in storage order (the
// first dimension varying fastest). Check Result() (or the bool) first: a
// null array gives E_INVALIDARG, a T that does not match the element type
// DISP_E_BADVARTYPE, and the view is then empty.
template <class T>
class SafeArrayAccess {
 public:
  explicit SafeArrayAccess(SAFEARRAY* array) : array_(array) {
    VARTYPE vt = VT_EMPTY;
    if (!array_ || FAILED(SafeArrayGetVartype(array_, &vt))) {
      hr_ = E_INVALIDARG;
    } else if (!ViewsElementType<T>(vt) || SafeArrayGetElemsize(array_) != sizeof(T)) {
      hr_ = DISP_E_BADVARTYPE;
    } else {
      void* data = nullptr;
      hr_ = SafeArrayAccessData(array_, &data);
      if (SUCCEEDED(hr_)) {
        std::size_t count = 1;
        for (USHORT d = 0; d < array_->cDims; ++d) count *= array_->rgsabound[d].cElements;
        data_ = std::span<T>(static_cast<T*>(data), count);
      }
    }
  }
  ~SafeArrayAccess() {
    if (SUCCEEDED(hr_)) SafeArrayUnaccessData(array_);
  }
  SafeArrayAccess(const SafeArrayAccess&) = delete;
  SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

  HRESULT Result() const { return hr_; }
  explicit operator bool() const { return SUCCEEDED(hr_); }

  std::span<T> Span() const { return data_; }
  std::size_t size() const { return data_.size(); }
  T* data() const { return data_.data(); }
  T& operator[](std::size_t i) const { return data_[i]; }
  auto begin() const { return data_.begin(); }
  auto end() const { return data_.end(); }

 private:
  SAFEARRAY* array_;
  HRESULT hr_ = S_OK;
  std::span<T> data_;
};

class SafeArray {
 public:
  SafeArray() = default;
  SafeArray(SafeArray&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  SafeArray& operator=(SafeArray&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.p_, nullptr));
    return *this;
  }
  SafeArray(const SafeArray&) = delete;  // deep copies are explicit: Copy()
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray() { SafeArrayDestroy(p_); }

  // Each factory gives an empty holder when the array cannot be made.
  static SafeArray Adopt(SAFEARRAY* array) {
    SafeArray r;
    r.p_ = array;
    return r;
  }
  static SafeArray CreateVector(VARTYPE vt, ULONG count, LONG lower_bound = 0) {
    return Adopt(SafeArrayCreateVector(vt, lower_bound, count));
  }
  // Elements unset (see SafeArrayCreateVectorForOverwrite): the caller writes them all.
  static SafeArray CreateVectorForOverwrite(VARTYPE vt, ULONG count, LONG lower_bound = 0) {
    return Adopt(SafeArrayCreateVectorForOverwrite(vt, lower_bound, count));
  }
  // bounds from the first dimension to the last.
  static SafeArray Create(VARTYPE vt, std::span<const SAFEARRAYBOUND> bounds) {
    return Adopt(SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data()));
  }
  static SafeArray Create2D(VARTYPE vt, SAFEARRAYBOUND first, SAFEARRAYBOUND second) {
    const SAFEARRAYBOUND bounds[] = {first, second};
    return Create(vt, bounds);
  }
  // A VT_R4 vector holding values, as the data store hands scans out.
  static SafeArray FromFloats(std::span<const float> values, LONG lower_bound = 0) {
    SafeArray r = CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(values.size()), lower_bound);
    if (auto data = r.Access<float>()) std::copy(values.begin(), values.end(), data.begin());
    return r;
  }

  // Takes over an array the caller owns, destroying the one held.
  void Attach(SAFEARRAY* array) {
    if (array != p_) SafeArrayDestroy(std::exchange(p_, array));
  }
  SAFEARRAY* Detach() { return std::exchange(p_, nullptr); }
  // For out-parameters: destroys what it held first.
  SAFEARRAY** operator&() {
    Attach(nullptr);
    return &p_;
  }
  SAFEARRAY* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // A deep copy the caller owns (null when empty or out of memory).
  SAFEARRAY* Copy() const {
    SAFEARRAY* copy = nullptr;
    SafeArrayCopy(p_, &copy);
    return copy;
  }

  UINT Dims() const { return SafeArrayGetDim(p_); }
  VARTYPE ElementType() const {
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(p_, &vt);
    return vt;
  }
  // Elements in all dimensions; 0 when empty.
  std::size_t Count() const {
    if (!p_) return 0;
    std::size_t count = 1;
    for (USHORT d = 0; d < p_->cDims; ++d) count *= p_->rgsabound[d].cElements;
    return count;
  }
  // dim counts from 1, as SafeArrayGetLBound does; 0 for a dimension it lacks.
  LONG LowerBound(UINT dim = 1) const {
    LONG bound = 0;
    SafeArrayGetLBound(p_, dim, &bound);
    return bound;
  }
  LONG UpperBound(UINT dim = 1) const {
    LONG bound = 0;
    SafeArrayGetUBound(p_, dim, &bound);
    return bound;
  }

  template <class T>
  SafeArrayAccess<T> Access() const {
    return SafeArrayAccess<T>(p_);
  }

 private:
  SAFEARRAY* p_ = nullptr;
};

}  // namespace com
