#include "scan_list/scan_place_persist.h"

#include <algorithm>
#include <array>

#include "com/ccomvariant.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

namespace {

constexpr auto kSavedChannelTypes = std::to_array<ObjectType>({otInputChannel, otPort, otCounterChannel});

struct IndexKey {
  UINT key;
  LONG ScanPlace::*field;
};
constexpr auto kIndexKeys = std::to_array<IndexKey>({
    {pkDeviceID, &ScanPlace::deviceIndex},
    {pkExpansionID, &ScanPlace::expansionIndex},
    {pkScannableID, &ScanPlace::channelIndex},
});

// S_OK only for a present attribute.
HRESULT ReadPresentLong(IQvnPersistNode* node, UINT key, LONG* value) noexcept {
  LONG read = 0;
  const HRESULT hr = ReadKeyLong(node, key, &read);
  if (hr == S_OK) *value = read;
  return hr;
}

}  // namespace

bool IsSavedChannelType(ObjectType type) noexcept {
  return std::ranges::find(kSavedChannelTypes, type) != kSavedChannelTypes.end();
}

HRESULT WriteScanPlace(IQvnPersistNode* node, UINT typeKey, const ScanPlace& place) noexcept {
  RETURN_IF_FAILED(WriteKeyProperty(node, typeKey, CComVariant(static_cast<LONG>(place.type))));
  if (!IsSavedChannelType(place.type)) return S_OK;
  for (const IndexKey& index : kIndexKeys) {
    RETURN_IF_FAILED(WriteKeyProperty(node, index.key, CComVariant(place.*index.field)));
  }
  return S_OK;
}

HRESULT ReadScanPlace(IQvnPersistNode* node, UINT typeKey, ScanPlace* place) noexcept {
  ScanPlace read;
  LONG type = 0;
  HRESULT hr = ReadPresentLong(node, typeKey, &type);
  if (hr != S_OK) return hr;
  read.type = static_cast<ObjectType>(type);
  if (IsSavedChannelType(read.type)) {
    for (const IndexKey& index : kIndexKeys) {
      hr = ReadPresentLong(node, index.key, &(read.*index.field));
      if (hr != S_OK) return hr;
    }
  }
  *place = read;
  return S_OK;
}

}  // namespace quendo
