// A saved value this system never writes (a type, a mode, a position out of
// its range) refuses the whole load, however deep the reader that finds it
// and whether or not the readers above it go on past an item that fails:
// the load that set up the scope fails with the first refusal's text.
#pragma once

#include <string>

#include "com/com_ptr.h"
#include "com/guid.h"
#include "quendo/persist.h"

namespace quendo {

// Held by the loader for the time of one load, on its thread.
class LoadRefusalScope {
 public:
  LoadRefusalScope() noexcept;
  ~LoadRefusalScope();
  LoadRefusalScope(const LoadRefusalScope&) = delete;
  LoadRefusalScope& operator=(const LoadRefusalScope&) = delete;

  bool Refused() const noexcept { return failure_ != S_OK; }
  // Reports the first refusal again as `source`/`iid` and returns its code.
  HRESULT Report(const CLSID& source, const IID& iid) const noexcept;

 private:
  friend HRESULT RefuseSavedValue(IQvnPersistNode*, UINT, const CLSID&, const IID&) noexcept;
  LoadRefusalScope* outer_;
  HRESULT failure_ = S_OK;
  std::string text_;
};

// Refuses attribute `keyId` of `node`: VYX_E_INVALID_VALUE with a text naming
// the element, the attribute and its value, reported as `source`/`iid` and
// kept for the load in progress. A node that is no element (the text between
// elements) holds no attributes: it is answered VYX_E_INVALID_VALUE without
// refusing the load.
HRESULT RefuseSavedValue(IQvnPersistNode* node, UINT keyId, const CLSID& source, const IID& iid) noexcept;

// Attribute `keyId` read as its type.
HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, LONG* value) noexcept;
HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, SHORT* value) noexcept;
HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, FLOAT* value) noexcept;

// Hands a present attribute `keyId`, read as T, to `apply` (a put, or a
// test that stores it); S_FALSE when it is absent. A value that is no number
// or that `apply` refuses refuses the load (RefuseSavedValue).
template <class T, class Apply>
HRESULT ApplySavedValue(IQvnPersistNode* node, UINT keyId, Apply&& apply, const CLSID& source, const IID& iid) {
  T value{};
  const HRESULT read = ReadSavedValue(node, keyId, &value);
  if (read == S_FALSE) return S_FALSE;
  if (FAILED(read) || FAILED(apply(value))) return RefuseSavedValue(node, keyId, source, iid);
  return S_OK;
}

}  // namespace quendo
