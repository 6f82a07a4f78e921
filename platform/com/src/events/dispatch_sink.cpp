// DispatchSink: Invoke dispatched through a table of methods.
#include "com/dispatch_sink.h"

#include <new>

#include "com/com_error.h"

namespace com {

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, const OLECHAR* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return b[i] == 0;
}

HRESULT ReportToCaller(EXCEPINFO* exception, HRESULT code, std::u16string_view description) {
  if (exception) {
    *exception = EXCEPINFO{};
    exception->scode = code;
    exception->bstrDescription = SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

DispatchSink::DispatchSink(const IID& eventIid, std::vector<Method> methods)
    : eventIid_(eventIid), methods_(std::move(methods)) {
  names_.reserve(methods_.size());
  for (const Method& method : methods_) names_.push_back(Utf8ToUtf16(method.name));
}

void* DispatchSink::QueryExtra(REFIID riid) {
  return riid == eventIid_ ? static_cast<IDispatch*>(this) : nullptr;
}

const DispatchSink::Method* DispatchSink::Find(DISPID id) const noexcept {
  for (const Method& method : methods_) {
    if (method.id == id) return &method;
  }
  return nullptr;
}

HRESULT DispatchSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT DispatchSink::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (std::size_t m = 0; m < methods_.size(); ++m) {
    if (SameName(names_[m], names[0])) {
      ids[0] = methods_[m].id;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchSink::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                             EXCEPINFO* exception, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const Method* method = Find(id);
  if (!method || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  const DISPPARAMS none{};
  const DISPPARAMS& given = params ? *params : none;
  if (given.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (given.cArgs != method->argCount) return DISP_E_BADPARAMCOUNT;
  if (given.cArgs != 0 && !given.rgvarg) return E_INVALIDARG;
  try {
    return method->handler ? method->handler(DispArgs(given)) : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const ComError& error) {
    return ReportToCaller(exception, error.Error(), error.DescriptionW());
  } catch (const std::exception& error) {
    try {
      return ReportToCaller(exception, E_FAIL, Utf8ToUtf16(error.what()));
    } catch (...) {
      return ReportToCaller(exception, E_FAIL, {});
    }
  } catch (...) {
    return ReportToCaller(exception, E_FAIL, {});
  }
}

}  // namespace com
