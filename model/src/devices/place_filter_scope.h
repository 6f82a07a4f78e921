// The device asks its catalogues of free places whether a place is taken by
// setting the catalogue's type filter for one question. The filter is shared
// with every client of the catalogue, so the old one goes back on every path:
// Restore() on the way out of a successful question (its failure is the
// answer), the destructor on every other way out (keeping the error already
// reported).
#pragma once

#include "acquisition/keep_error_info.h"
#include "com/com_ptr.h"

namespace quendo {

template <class Catalogue, class Value>
class PlaceFilterScope {
 public:
  using Getter = HRESULT (Catalogue::*)(Value*);
  using Setter = HRESULT (Catalogue::*)(Value);

  PlaceFilterScope(Catalogue* catalogue, Getter get, Setter set) noexcept
      : catalogue_(catalogue), get_(get), set_(set) {}
  ~PlaceFilterScope() {
    if (!saved_) return;
    const KeepErrorInfo keep;
    (catalogue_->*set_)(old_);
  }
  PlaceFilterScope(const PlaceFilterScope&) = delete;
  PlaceFilterScope& operator=(const PlaceFilterScope&) = delete;

  // Remembers the filter and sets `value`; from here the old one goes back
  // even when setting fails half way.
  HRESULT Set(Value value) {
    RETURN_IF_FAILED((catalogue_->*get_)(&old_));
    saved_ = true;
    return (catalogue_->*set_)(value);
  }
  HRESULT Restore() {
    if (!saved_) return S_OK;
    saved_ = false;
    return (catalogue_->*set_)(old_);
  }

 private:
  Catalogue* catalogue_;
  Getter get_;
  Setter set_;
  Value old_{};
  bool saved_ = false;
};

}  // namespace quendo
