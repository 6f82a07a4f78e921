// What every persistence writer and reader repeats, by key number: make a
// node for an element, write an attribute, read one back converted to the
// type the reader needs, find a child element.
#pragma once

#include <vector>

#include "com/automation.h"
#include "com/com_ptr.h"
#include "quendo/persist.h"

namespace quendo {

// A new node holding a detached element named by key `keyId` in `document`.
HRESULT CreateKeyNode(IUnknown* document, UINT keyId, IQvnPersistNode** node) noexcept;

// Sets attribute `keyId` of `node` to `value` (VT_I2, VT_I4, VT_R4, VT_R8,
// VT_BOOL, VT_BSTR, ...), stored as its text.
HRESULT WriteKeyProperty(IQvnPersistNode* node, UINT keyId, const VARIANT& value) noexcept;

// Attribute `keyId` converted to `vt` into `value` (cleared first). S_OK when
// the attribute is there, S_FALSE when it is not (the value is then 0, false
// or an empty text, as readers apply it); a failure of LoadProperty (a node
// that is not an element) or of the conversion (text that is no number) is
// returned and leaves `value` empty.
HRESULT ReadKeyProperty(IQvnPersistNode* node, UINT keyId, VARTYPE vt, VARIANT* value) noexcept;

// The same into plain values; on failure the value is left as it was. A text
// comes back as a new BSTR for the caller to free.
HRESULT ReadKeyShort(IQvnPersistNode* node, UINT keyId, SHORT* value) noexcept;
HRESULT ReadKeyLong(IQvnPersistNode* node, UINT keyId, LONG* value) noexcept;
HRESULT ReadKeyBool(IQvnPersistNode* node, UINT keyId, VARIANT_BOOL* value) noexcept;
HRESULT ReadKeyFloat(IQvnPersistNode* node, UINT keyId, FLOAT* value) noexcept;
HRESULT ReadKeyDouble(IQvnPersistNode* node, UINT keyId, DOUBLE* value) noexcept;
HRESULT ReadKeyText(IQvnPersistNode* node, UINT keyId, BSTR* value) noexcept;

// A new node named by key `keyId` holding the own node of every item, in
// order; the first item that cannot save itself fails the whole node.
HRESULT CreateItemsNode(IUnknown* document, UINT keyId, const std::vector<CComPtr<IDispatch>>& items,
                        IQvnPersistNode** node) noexcept;

// The first child named by key `keyId` (any case): S_OK with null when none.
HRESULT LoadKeyChild(IQvnPersistNode* node, UINT keyId, IQvnPersistNode** child) noexcept;

}  // namespace quendo
