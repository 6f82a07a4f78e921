#include "channels/fixed_collection_persist.h"

#include "com/ccombstr.h"
#include "com/error_info.h"
#include "conditions/condition_persist.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/base_interfaces.h"
#include "quendo/persist.h"

namespace quendo {

HRESULT ConsumeFixedCollectionNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept {
  std::size_t next = 0;
  HRESULT failure = S_OK;
  const HRESULT walked = ForEachChild(node, [&](IQvnPersistNode* child) {
    if (FAILED(failure) || next >= items.size()) return;
    // Only elements count: every saved channel or port carries its name.
    CComBSTR name;
    if (FAILED(ReadKeyText(child, pkName, &name))) {
      SetErrorInfo(0, nullptr);
      return;
    }
    CComPtr<IQvnPersist> persist;
    const CComPtr<IDispatch>& item = items[next++];
    if (!item || FAILED(item.QueryInterface(&persist))) return;
    failure = persist->ConsumeOwnNode(child);
  });
  return FAILED(walked) ? walked : failure;
}

}  // namespace quendo
