// Reads of the object model that both views make, each throwing
// com::ComError for a failure as every explorer handler expects.
#pragma once

#include "model_calls.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/scan_list.h"

namespace explorer {

inline CComPtr<IConfig> ConfigOf(const CComPtr<IAcq>& acq) { return Get<CComPtr<IConfig>>(acq, &IAcq::get_Config); }

inline CComPtr<IScanList> ScanListOf(const CComPtr<IAcq>& acq) {
  return Get<CComPtr<IScanList>>(ConfigOf(acq), &IConfig::get_ScanList);
}

inline CComPtr<IDataStore> DataStoreOf(const CComPtr<IAcq>& acq) {
  return Get<CComPtr<IDataStore>>(acq, &IAcq::get_DataStore);
}

inline bool IsActive(const CComPtr<IAcq>& acq) { return Get<BOOL>(acq, &IAcq::get_Active) != FALSE; }

}  // namespace explorer
