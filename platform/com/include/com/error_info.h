// Error objects: the rich description of a failure that travels beside an
// HRESULT. A server fills one where it finds the failure and leaves it on the
// calling thread; the client takes it with GetErrorInfo.
#pragma once

#include <initializer_list>

#include "com/automation.h"

struct IErrorInfo : IUnknown {
  static constexpr IID iid = com::Guid("1CF2B120-547D-101B-8E65-08002B2BD119");
  using Base = IUnknown;

  // The interface that defined the failure; GUID_NULL when not set.
  virtual HRESULT GetGUID(GUID* guid) = 0;
  // Each text is a new BSTR the caller frees; E_OUTOFMEMORY when it can't be made.
  virtual HRESULT GetSource(BSTR* source) = 0;  // ProgID of the class that failed
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = com::Guid("22F03340-547D-101B-8E65-08002B2BD119");
  using Base = IUnknown;

  // A null text is the empty text.
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = com::Guid("DF0B3D60-548F-101B-8E65-08002B2BD119");
  using Base = IUnknown;

  // S_OK when the methods of `riid` leave an error object on failure, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// A new, empty error object (it also answers IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** object);
// Replaces the calling thread's error object (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* object);
// Hands the calling thread's error object to the caller and clears the slot:
// S_OK with the object, S_FALSE with null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** object);

namespace com {

// The answer of InterfaceSupportsErrorInfo for a class whose error-reporting
// interfaces are `supported`.
inline HRESULT SupportsErrorInfo(std::initializer_list<IID> supported, REFIID riid) {
  for (const IID& iid : supported) {
    if (iid == riid) return S_OK;
  }
  return S_FALSE;
}

}  // namespace com
