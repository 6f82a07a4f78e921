// Reads of the object model that both views make, each throwing
// com::ComError for a failure (the error object taken when the interface
// reports errors), as every explorer handler expects.
#pragma once

#include <string>

#include "com/ccombstr.h"
#include "com/com_error.h"
#include "com/com_ptr.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/scan_list.h"

namespace explorer {

// The Name of any model object (IVyxBase, IVyxBaseReadOnly, IRange, ...).
template <class I>
std::string NameOf(I* object) {
  if (!object) com::ThrowComError(E_POINTER);
  CComBSTR name;
  com::ThrowIfFailed(object->get_Name(&name), object);
  return name.ToUtf8();
}

inline CComPtr<IConfig> ConfigOf(IAcq* acq) {
  if (!acq) com::ThrowComError(E_POINTER);
  CComPtr<IConfig> config;
  com::ThrowIfFailed(acq->get_Config(&config), acq);
  return config;
}

inline CComPtr<IScanList> ScanListOf(IAcq* acq) {
  const CComPtr<IConfig> config = ConfigOf(acq);
  CComPtr<IScanList> scanList;
  com::ThrowIfFailed(config->get_ScanList(&scanList), config);
  return scanList;
}

inline CComPtr<IDataStore> DataStoreOf(IAcq* acq) {
  if (!acq) com::ThrowComError(E_POINTER);
  CComPtr<IDataStore> store;
  com::ThrowIfFailed(acq->get_DataStore(&store), acq);
  return store;
}

inline LONG CountOf(IScanList* scanList) {
  LONG count = 0;
  com::ThrowIfFailed(scanList->get_Count(&count), scanList);
  return count;
}

inline CComPtr<IScannable> EntryAt(IScanList* scanList, LONG position) {
  CComPtr<IScannable> entry;
  com::ThrowIfFailed(scanList->get_Item(position, &entry), scanList);
  return entry;
}

inline bool IsActive(IAcq* acq) {
  if (!acq) com::ThrowComError(E_POINTER);
  BOOL active = FALSE;
  com::ThrowIfFailed(acq->get_Active(&active), acq);
  return active != FALSE;
}

}  // namespace explorer
