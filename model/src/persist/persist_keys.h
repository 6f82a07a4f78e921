// Element and attribute names of the saved-acquisition file are string-table
// entries fetched by number, never literals in the writers and readers.
#pragma once

#include <string_view>

#include "com/ccombstr.h"
#include "persist/persist_key_list.h"
#include "wintypes/wintypes.h"

namespace quendo {

// pkName = 150, pkAcquisition = 200, ... pkTopLevelNode = 2008, ...
enum PersistKey : UINT {
#define QUENDO_PERSIST_KEY_ENUM(id, name) pk##name = id,
  QUENDO_PERSIST_KEYS(QUENDO_PERSIST_KEY_ENUM)
#undef QUENDO_PERSIST_KEY_ENUM
};

// The text of key `id`; empty when `id` is not a persistence key.
std::u16string_view PersistKeyText(UINT id) noexcept;

// The key as a new BSTR, as the string table's loader gives it:
// E_INVALIDARG for an id that is not a key, E_OUTOFMEMORY.
HRESULT LoadPersistKey(UINT id, BSTR* key) noexcept;

// The same for code inside com::Guarded: throws std::bad_alloc when memory is
// short and std::invalid_argument for an id that is not a key.
CComBSTR PersistKey(UINT id);

}  // namespace quendo
