// DispatchSink: an event sink for one outgoing dispatch interface, described
// by one table of methods.
//
//   auto sink = com::Make<com::DispatchSink>(DIID__IScanListStateEvents, std::vector<com::DispatchSink::Method>{
//       {200, "AcqStateChanged", 1, [this](const com::DispArgs& a) { return OnState(a[0]); }},
//   });
//   point->Advise(sink, &cookie);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch_call.h"

namespace com {

class DispatchSink : public Object<IDispatch> {
 public:
  // A handler sees the arguments in natural order; its result is Invoke's.
  using Handler = std::function<HRESULT(const DispArgs& args)>;
  struct Method {
    DISPID id;
    std::string name;  // for GetIDsOfNames, matched without regard to ASCII case
    UINT argCount;
    Handler handler;
  };

  // The sink answers QueryInterface for `eventIid` with its IDispatch, since
  // a connection point advises sinks under its outgoing interface's IID.
  DispatchSink(const IID& eventIid, std::vector<Method> methods);

  const IID& EventIid() const noexcept { return eventIid_; }

  // IDispatch
  // No type information: GetTypeInfoCount answers 0, GetTypeInfo E_NOTIMPL.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // names[0] is a method name; parameter names are not known (DISP_E_UNKNOWNNAME).
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  // Method calls only. DISP_E_MEMBERNOTFOUND for an unknown DISPID or another
  // kind of call, DISP_E_BADPARAMCOUNT for a wrong number of arguments,
  // DISP_E_NONAMEDARGS for named ones. A handler that throws gives
  // DISP_E_EXCEPTION (with `exception` filled when given) or E_OUTOFMEMORY.
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

 protected:
  void* QueryExtra(REFIID riid) override;

 private:
  const Method* Find(DISPID id) const noexcept;

  IID eventIid_;
  std::vector<Method> methods_;
  std::vector<std::u16string> names_;  // methods_[i].name in UTF-16
};

}  // namespace com
