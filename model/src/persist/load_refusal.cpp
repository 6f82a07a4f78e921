#include "persist/load_refusal.h"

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

std::string ElementName(IQvnPersistNode* node) {
  CComPtr<IQvnPersistNodeXML> xmlNode;
  CComPtr<IUnknown> dom;
  CComPtr<IXMLDOMNode> wrapped;
  if (!node || FAILED(node->QueryInterface(IQvnPersistNodeXML::iid, reinterpret_cast<void**>(&xmlNode))) ||
      FAILED(xmlNode->GetDOMNodePtr(&dom)) || !dom ||
      FAILED(dom->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&wrapped))))
    return {};
  return wrapped->DomNode().name();
}

}  // namespace

LoadRefusalScope::LoadRefusalScope() noexcept : outer_(current) { current = this; }

LoadRefusalScope::~LoadRefusalScope() { current = outer_; }

HRESULT LoadRefusalScope::Report(const CLSID& source, const IID& iid) const noexcept {
  return ReportModelError(failure_, source, iid, text_);
}

HRESULT RefuseSavedValue(IQvnPersistNode* node, UINT keyId, const CLSID& source, const IID& iid) noexcept {
  try {
    const std::string element = ElementName(node);
    if (element.empty() || element.front() == '#') return VYX_E_INVALID_VALUE;
    CComBSTR value;
    if (ReadKeyText(node, keyId, &value) != S_OK) SetErrorInfo(0, nullptr);
    const std::string text = "The file cannot be loaded: element \"" + element + "\" has " +
                             com::Utf16ToUtf8(PersistKeyText(keyId)) + "=\"" + value.ToUtf8() +
                             "\", which is not a valid value.";
    if (current && !current->Refused()) {
      current->failure_ = VYX_E_INVALID_VALUE;
      current->text_ = text;
    }
    return ReportModelError(VYX_E_INVALID_VALUE, source, iid, text);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, LONG* value) noexcept {
  return ReadKeyLong(node, keyId, value);
}
HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, SHORT* value) noexcept {
  return ReadKeyShort(node, keyId, value);
}
HRESULT ReadSavedValue(IQvnPersistNode* node, UINT keyId, FLOAT* value) noexcept {
  return ReadKeyFloat(node, keyId, value);
}

}  // namespace quendo
