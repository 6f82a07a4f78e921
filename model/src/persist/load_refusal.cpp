#include "persist/load_refusal.h"

#include <algorithm>
#include <cmath>

#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/error_info.h"
#include "errors/report.h"
#include "persist/dom_node.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/errors.h"

namespace quendo {
namespace {

thread_local LoadRefusalScope* current = nullptr;

// Reads attribute `keyId` as T and checks it against `domain`.
template <class T>
HRESULT ReadChecked(const SavedElement& element, UINT keyId, const SavedDomain& domain, T* value,
                    HRESULT (*read)(IQvnPersistNode*, UINT, T*) noexcept) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  T read_value{};
  const HRESULT hr = read(element.Node(), keyId, &read_value);
  if (hr == VYX_E_NO_ATTRIBUTES) return hr;
  if (hr == S_FALSE) {
    SetErrorInfo(0, nullptr);
    return S_FALSE;
  }
  if (FAILED(hr) || !std::isfinite(static_cast<double>(read_value)) || !domain.Holds(read_value))
    return element.Refuse(keyId);
  *value = read_value;
  return S_OK;
}

}  // namespace

LoadRefusalScope::LoadRefusalScope() noexcept : outer_(current) { current = this; }

LoadRefusalScope::~LoadRefusalScope() { current = outer_; }

HRESULT LoadRefusalScope::Report(const CLSID& source, const IID& iid) const noexcept {
  return ReportModelError(failure_, source, iid, text_);
}

HRESULT RefuseLoad(HRESULT code, const std::string& text, const CLSID& source, const IID& iid) noexcept {
  try {
    if (current && !current->Refused()) {
      current->failure_ = code;
      current->text_ = text;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return ReportModelError(code, source, iid, text);
}

HRESULT RefuseLoadAsReported(HRESULT code, const CLSID& source, const IID& iid) noexcept {
  try {
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&description);
    return RefuseLoad(code, description.ToUtf8(), source, iid);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

bool SavedDomain::Holds(double value) const noexcept {
  switch (kind_) {
    case Kind::kAny:
      return true;
    case Kind::kBetween:
      return value >= low_ && value <= high_;
    case Kind::kAbove:
      return value > low_ && value <= high_;
    case Kind::kOneOf:
      return std::ranges::any_of(values_, [&](LONG allowed) { return value == allowed; });
  }
  return false;
}

std::string SavedElementName(IQvnPersistNode* node) {
  CComPtr<IQvnPersistNodeXML> xmlNode;
  CComPtr<IUnknown> dom;
  CComPtr<IXMLDOMNode> wrapped;
  if (!node || FAILED(node->QueryInterface(IQvnPersistNodeXML::iid, reinterpret_cast<void**>(&xmlNode))) ||
      FAILED(xmlNode->GetDOMNodePtr(&dom)) || !dom ||
      FAILED(dom->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&wrapped))))
    return {};
  std::string name = wrapped->DomNode().name();
  return !name.empty() && name.front() == '#' ? std::string() : name;
}

HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, LONG* value) const noexcept {
  return ReadChecked<LONG>(*this, keyId, domain, value, &ReadKeyLong);
}
HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, SHORT* value) const noexcept {
  return ReadChecked<SHORT>(*this, keyId, domain, value, &ReadKeyShort);
}
HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, FLOAT* value) const noexcept {
  return ReadChecked<FLOAT>(*this, keyId, domain, value, &ReadKeyFloat);
}

HRESULT SavedElement::ReadFlag(UINT keyId, const SavedDomain& domain, bool* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  LONG read = 0;
  const HRESULT hr = Read(keyId, domain, &read);
  if (hr == S_OK) *value = read != 0;
  return hr;
}

HRESULT SavedElement::ReadText(UINT keyId, BSTR* value) const noexcept {
  const HRESULT hr = ReadKeyText(node_, keyId, value);
  if (hr == S_FALSE) SetErrorInfo(0, nullptr);
  return hr;
}

HRESULT SavedElement::Refuse(UINT keyId) const noexcept {
  return RefuseWith({keyId}, "which is not a valid value");
}

HRESULT SavedElement::RefuseReference(std::initializer_list<UINT> keyIds) const noexcept {
  return RefuseWith(keyIds, "which names nothing the file holds");
}

HRESULT SavedElement::RefuseTakenPlace(UINT keyId) const noexcept {
  try {
    CComBSTR value;
    if (ReadKeyText(node_, keyId, &value) != S_OK) SetErrorInfo(0, nullptr);
    const std::string text = value.ToUtf8();
    return RefuseWith({keyId}, ("but position " + text + " is already taken").c_str());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseAdded(HRESULT added, UINT typeKey, UINT placeKey, bool placeTaken) const noexcept {
  if (added == VYX_E_POSITION_OCCUPIED) return placeTaken ? RefuseTakenPlace(placeKey) : Refuse(placeKey);
  if (added == VYX_E_INVALID_VALUE || added == VYX_E_NOT_SUPPORTED_BY_DEVICE) return Refuse(typeKey);
  return RefuseLoadAsReported(added, source_, iid_);
}

bool SavedPlaces::Taken(LONG place, LONG module) const noexcept {
  return std::ranges::find(taken_, std::pair{place, module}) != taken_.end();
}

void SavedPlaces::Take(LONG place, LONG module) { taken_.emplace_back(place, module); }

HRESULT SavedElement::RefuseWith(std::initializer_list<UINT> keyIds, const char* why) const noexcept {
  try {
    const std::string element = SavedElementName(node_);
    if (element.empty()) return VYX_E_INVALID_VALUE;
    std::string text = "The file cannot be loaded: element \"" + element + "\" has";
    for (const UINT keyId : keyIds) {
      CComBSTR value;
      if (ReadKeyText(node_, keyId, &value) != S_OK) SetErrorInfo(0, nullptr);
      text += " " + com::Utf16ToUtf8(PersistKeyText(keyId)) + "=\"" + value.ToUtf8() + "\"";
    }
    text += ", " + std::string(why) + ".";
    return RefuseLoad(VYX_E_INVALID_VALUE, text, source_, iid_);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
