// CComBSTR: owns one BSTR. A null BSTR and an empty one are the same text.
#pragma once

#include <string>
#include <string_view>
#include <memory>
#include <utility>

#include "com/automation.h"

class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(std::nullptr_t) {}
  CComBSTR(const OLECHAR* text) : str_(SysAllocString(text)) {}
  CComBSTR(std::u16string_view text) : str_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  // Text given in UTF-8, as the rest of the system keeps it.
  static CComBSTR FromUtf8(std::string_view utf8) { return Adopt(com::AllocBstr(utf8)); }
  // Takes over a BSTR the caller owns.
  static CComBSTR Adopt(BSTR text) {
    CComBSTR r;
    r.str_ = text;
    return r;
  }

  CComBSTR(const CComBSTR& other) : str_(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : str_(std::exchange(other.str_, nullptr)) {}
  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.str_, nullptr));
    return *this;
  }
  ~CComBSTR() { SysFreeString(str_); }

  UINT Length() const { return SysStringLen(str_); }
  UINT ByteLength() const { return SysStringByteLen(str_); }
  bool IsEmpty() const { return Length() == 0; }

  // A new BSTR with the same text (embedded NULs kept); null for null, or
  // when out of memory.
  BSTR Copy() const {
    return str_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(str_), ByteLength()) : nullptr;
  }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    return (*out || !str_) ? S_OK : E_OUTOFMEMORY;
  }
  BSTR Detach() { return std::exchange(str_, nullptr); }
  void Attach(BSTR text) {
    if (text != str_) SysFreeString(std::exchange(str_, text));
  }
  void Empty() { Attach(nullptr); }
  HRESULT Append(std::u16string_view more) {
    std::u16string joined(View());
    joined += more;
    const BSTR fresh = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
    if (!fresh) return E_OUTOFMEMORY;
    Attach(fresh);
    return S_OK;
  }

  // For out-parameters: frees what it held, so the callee writes into an
  // empty holder.
  BSTR* operator&() {
    Empty();
    return &str_;
  }
  operator BSTR() const { return str_; }
  BSTR Get() const { return str_; }

  std::u16string_view View() const { return com::BstrView(str_); }
  std::string ToUtf8() const { return com::BstrToUtf8(str_); }

  friend bool operator==(const CComBSTR& a, const CComBSTR& b) { return a.View() == b.View(); }
  friend bool operator==(const CComBSTR& a, const OLECHAR* b) {
    return a.View() == (b ? std::u16string_view(b) : std::u16string_view());
  }

 private:
  BSTR str_ = nullptr;
};
