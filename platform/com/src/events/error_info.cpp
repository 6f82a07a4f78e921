// The error object and the per-thread slot that holds it.
#include "com/error_info.h"

#include <mutex>
#include <new>
#include <string>

#include "com/com_ptr.h"
#include "apartment/lasting_thread_local.h"

namespace {

class ErrorObject final : public com::Object<IErrorInfo, ICreateErrorInfo> {
 public:
  // IErrorInfo
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    std::lock_guard lock(mutex_);
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return Read(source_, source); }
  HRESULT GetDescription(BSTR* description) override { return Read(description_, description); }
  HRESULT GetHelpFile(BSTR* helpFile) override { return Read(helpFile_, helpFile); }
  HRESULT GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_POINTER;
    std::lock_guard lock(mutex_);
    *helpContext = helpContext_;
    return S_OK;
  }

  // ICreateErrorInfo
  HRESULT SetGUID(REFGUID guid) override {
    std::lock_guard lock(mutex_);
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR source) override { return Write(source_, source); }
  HRESULT SetDescription(LPOLESTR description) override { return Write(description_, description); }
  HRESULT SetHelpFile(LPOLESTR helpFile) override { return Write(helpFile_, helpFile); }
  HRESULT SetHelpContext(DWORD helpContext) override {
    std::lock_guard lock(mutex_);
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  HRESULT Read(const std::u16string& field, BSTR* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(mutex_);
    *out = SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Write(std::u16string& field, LPCOLESTR text) {
    try {
      std::u16string copy = text ? std::u16string(text) : std::u16string();
      std::lock_guard lock(mutex_);
      field.swap(copy);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  std::mutex mutex_;
  GUID guid_{};
  std::u16string source_;
  std::u16string description_;
  std::u16string helpFile_;
  DWORD helpContext_ = 0;
};

// Released when its thread ends, so a leftover error object never leaks.
struct ThreadErrorInfo {
  CComPtr<IErrorInfo> info;
};
CComPtr<IErrorInfo>& ThreadErrorObject() { return com::detail::LastingThreadLocal<ThreadErrorInfo>().info; }

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  try {
    *object = com::Make<ErrorObject>().Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* object) {
  if (reserved != 0) return E_INVALIDARG;
  CComPtr<IErrorInfo> previous(object);
  ThreadErrorObject().Swap(previous);
  return S_OK;  // the previous object is released here, outside the slot
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *object = ThreadErrorObject().Detach();
  return *object ? S_OK : S_FALSE;
}
