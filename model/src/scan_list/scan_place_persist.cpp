#include "scan_list/scan_place_persist.h"

#include <algorithm>
#include <array>

#include "com/ccomvariant.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

namespace {


struct IndexKey {
  UINT key;
  LONG ScanPlace::*field;
};
constexpr auto kIndexKeys = std::to_array<IndexKey>({
    {pkDeviceID, &ScanPlace::deviceIndex},
    {pkExpansionID, &ScanPlace::expansionIndex},
    {pkScannableID, &ScanPlace::channelIndex},
});

constexpr LONG kChannelTypeValues[] = {otInputChannel, otPort, otCounterChannel};
constexpr LONG kOwnerTypeValues[] = {otAcq, otInputChannel, otPort, otCounterChannel};
// Indices are 1-based positions.
constexpr SavedDomain kSavedIndex = SavedDomain::Between(1, 0x7FFFFFFF);

}  // namespace

bool IsSavedChannelType(ObjectType type) noexcept {
  return std::ranges::find(kChannelTypeValues, static_cast<LONG>(type)) != std::end(kChannelTypeValues);
}

HRESULT WriteScanPlace(IQvnPersistNode* node, UINT typeKey, const ScanPlace& place) noexcept {
  RETURN_IF_FAILED(WriteKeyProperty(node, typeKey, CComVariant(static_cast<LONG>(place.type))));
  if (!IsSavedChannelType(place.type)) return S_OK;
  for (const IndexKey& index : kIndexKeys) {
    RETURN_IF_FAILED(WriteKeyProperty(node, index.key, CComVariant(place.*index.field)));
  }
  return S_OK;
}

const SavedDomain kSavedChannelTypes = SavedDomain::OneOf(kChannelTypeValues);
const SavedDomain kSavedOwnerTypes = SavedDomain::OneOf(kOwnerTypeValues);

HRESULT ReadScanPlace(const SavedElement& saved, UINT typeKey, const SavedDomain& types, ScanPlace* place) noexcept {
  ScanPlace read;
  LONG type = 0;
  RETURN_IF_FAILED(saved.Read(typeKey, types, &type));
  read.type = static_cast<ObjectType>(type);
  if (IsSavedChannelType(read.type)) {
    for (const IndexKey& index : kIndexKeys) {
      RETURN_IF_FAILED(saved.Read(index.key, kSavedIndex, &(read.*index.field)));
    }
  }
  *place = read;
  return S_OK;
}

HRESULT RefuseScanPlace(const SavedElement& saved, UINT typeKey, const ScanPlace& place, UINT indexKey) noexcept {
  if (!IsSavedChannelType(place.type)) {
    return indexKey == 0 ? saved.RefuseReference({typeKey}) : saved.RefuseReference({typeKey, indexKey});
  }
  if (indexKey == 0) return saved.RefuseReference({typeKey, pkDeviceID, pkExpansionID, pkScannableID});
  return saved.RefuseReference({typeKey, pkDeviceID, pkExpansionID, pkScannableID, indexKey});
}

}  // namespace quendo
