// Saving one acquisition of the system to a file and loading one back.
#include "acquisition/vyx_system.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "persist/create_persist_node.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

HRESULT VyxSystem::LoadAcq(BSTR fileName, IAcq** acq) {
  if (!acq) return VYX_E_NULL_POINTER;
  *acq = nullptr;
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> file;
    RETURN_IF_FAILED(CreatePersistNode(&file));
    RETURN_IF_FAILED(file->Load(CComVariant(CComBSTR(com::BstrView(fileName)))));
    CComPtr<IQvnPersistNode> element;
    RETURN_IF_FAILED(LoadKeyChild(file, pkAcquisition, &element));
    if (!element) {
      return ReportModelError(VYX_E_FILE_INVALID, CLSID_VyxSystem, IID_IVyxSystem,
                              "A valid acquisition was not found at [" + com::BstrToUtf8(fileName) + "].");
    }
    CComPtr<IAcq> added;
    RETURN_IF_FAILED(AddAcquisition(added));
    LoadRefusalScope refusals;
    CComPtr<IQvnPersist> persist;
    HRESULT hr = added.QueryInterface(&persist);
    if (SUCCEEDED(hr)) hr = persist->ConsumeOwnNode(element);
    if (SUCCEEDED(hr) && !refusals.Refused()) refusals.RefuseUnread(element, CLSID_VyxSystem, IID_IVyxSystem);
    if (refusals.Refused()) hr = refusals.Report(CLSID_VyxSystem, IID_IVyxSystem);
    if (FAILED(hr)) {
      Discard(added);
      return hr;
    }
    *acq = added.Detach();
    return S_OK;
  });
}

HRESULT VyxSystem::SaveAcq(LONG index, BSTR fileName) {
  return com::Guarded(CLSID_VyxSystem, IID_IVyxSystem, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> file;
    RETURN_IF_FAILED(CreatePersistNode(&file));
    RETURN_IF_FAILED(file->Initialize(nullptr, PersistKey(pkTopLevelNode)));
    CComPtr<IAcq> acq;
    RETURN_IF_FAILED(get_Item(index, &acq));
    CComPtr<IUnknown> document;
    RETURN_IF_FAILED(file->FetchTopLevelNode(&document));
    CComPtr<IQvnPersist> persist;
    RETURN_IF_FAILED(acq.QueryInterface(&persist));
    CComPtr<IQvnPersistNode> element;
    RETURN_IF_FAILED(persist->CreateOwnNode(document, &element));
    RETURN_IF_FAILED(file->AppendNode(element));
    return file->Save(CComVariant(CComBSTR(com::BstrView(fileName))));
  });
}

}  // namespace quendo
