#include "persist/persist_keys.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace quendo {
namespace {

struct KeyRow {
  UINT id;
  std::u16string_view text;
};

constexpr KeyRow kKeys[] = {
#define QUENDO_PERSIST_KEY_ROW(id, name) {id, u"" #name},
    QUENDO_PERSIST_KEYS(QUENDO_PERSIST_KEY_ROW)
#undef QUENDO_PERSIST_KEY_ROW
};

constexpr bool StrictlyAscending() {
  for (std::size_t k = 1; k < std::size(kKeys); ++k)
    if (kKeys[k - 1].id >= kKeys[k].id) return false;
  return true;
}
static_assert(StrictlyAscending(), "persistence keys must be listed once each, in number order");

}  // namespace

std::u16string_view PersistKeyText(UINT id) noexcept {
  const auto* row = std::lower_bound(std::begin(kKeys), std::end(kKeys), id,
                                     [](const KeyRow& r, UINT wanted) { return r.id < wanted; });
  return row != std::end(kKeys) && row->id == id ? row->text : std::u16string_view{};
}

HRESULT LoadPersistKey(UINT id, BSTR* key) noexcept {
  if (!key) return E_POINTER;
  *key = nullptr;
  const std::u16string_view text = PersistKeyText(id);
  if (text.empty()) return E_INVALIDARG;
  *key = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *key ? S_OK : E_OUTOFMEMORY;
}

CComBSTR PersistKey(UINT id) {
  BSTR key = nullptr;
  const HRESULT hr = LoadPersistKey(id, &key);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) throw std::invalid_argument("no persistence key has the number " + std::to_string(id));
  return CComBSTR::Adopt(key);
}

}  // namespace quendo
