#include "persist/persist_node_xml.h"

#include <memory>
#include <string>

#include "base/create.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "persist/create_persist_node.h"
#include "persist/file_header.h"
#include "persist/load_refusal.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

constexpr std::u16string_view kNodeName = u"XML PersistNode";

HRESULT Report(HRESULT code, std::string_view text = {}) {
  return text.empty() ? ReportModelError(code, CLSID_QvnPersistNodeXML, IQvnPersistNodeXML::iid)
                      : ReportModelError(code, CLSID_QvnPersistNodeXML, IQvnPersistNodeXML::iid, text);
}

// Keys are compared as the string table's ANSI text: ASCII letters fold.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  for (std::size_t k = 0; k < a.size(); ++k)
    if (fold(a[k]) != fold(b[k])) return false;
  return true;
}

// The file name a VARIANT carries. A VT_ERROR stands for a name the caller
// could not make (out of memory) and gives back its code.
HRESULT FileNameOf(const VARIANT& value, std::string_view operation, std::string* name) {
  if (value.vt == VT_ERROR && FAILED(value.scode)) return value.scode;
  CComVariant text;
  const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) return Report(hr, std::string(operation) + " failed -- the file name is not a text.");
  *name = com::BstrToUtf8(text.bstrVal);
  return S_OK;
}

}  // namespace

template <class F>
HRESULT QvnPersistNodeXML::Guard(F&& body) noexcept {
  return com::Guarded(CLSID_QvnPersistNodeXML, IQvnPersistNodeXML::iid, std::forward<F>(body));
}

HRESULT QvnPersistNodeXML::Init() { return SetName(kNodeName); }

HRESULT QvnPersistNodeXML::Wrap(xml::Node dom, IQvnPersistNode** child) {
  CComPtr<IQvnPersistNode> wrapper;
  RETURN_IF_FAILED(CreatePersistNode(&wrapper));
  CComPtr<IQvnPersistNodeXML> xmlNode;
  RETURN_IF_FAILED(wrapper.QueryInterface(&xmlNode));
  RETURN_IF_FAILED(xmlNode->SetInternalNode(WrapDomNode(node_->OwnerDocument(), dom)));
  *child = wrapper.Detach();
  return S_OK;
}

HRESULT QvnPersistNodeXML::Initialize(IUnknown* document, BSTR key) {
  return Guard([&]() -> HRESULT {
    node_.Release();
    document_.Release();
    if (EqualIgnoringCase(com::BstrView(key), PersistKeyText(pkTopLevelNode))) {
      auto file = std::make_shared<xml::Document>();
      if (!AppendFileHeader(*file)) return Report(E_FAIL, "Initialize failed -- the file header cannot be made.");
      document_ = WrapDomDocument(std::move(file));
      node_ = document_.Get();
      return S_OK;
    }
    if (!document) return Report(VYX_E_NO_DOCUMENT);
    CComPtr<IXMLDOMDocument> owner;
    if (FAILED(document->QueryInterface(IXMLDOMDocument::iid, reinterpret_cast<void**>(&owner))))
      return Report(VYX_E_NOT_A_DOCUMENT);
    const std::string name = com::BstrToUtf8(key);
    const xml::Node element = owner->OwnerDocument()->createElement(name);
    if (!element) return Report(E_INVALIDARG, "Initialize failed -- \"" + name + "\" is not a valid element name.");
    node_ = WrapDomNode(owner->OwnerDocument(), element);
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::AppendNode(IQvnPersistNode* child) {
  return Guard([&]() -> HRESULT {
    if (!child) return S_OK;
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    CComPtr<IQvnPersistNodeXML> xmlChild;
    if (FAILED(child->QueryInterface(IQvnPersistNodeXML::iid, reinterpret_cast<void**>(&xmlChild))))
      return Report(E_NOINTERFACE, "AppendNode failed -- the child is not an XML persistence node.");
    CComPtr<IUnknown> childDom;
    RETURN_IF_FAILED(xmlChild->GetDOMNodePtr(&childDom));
    CComPtr<IXMLDOMNode> dom;
    RETURN_IF_FAILED(childDom.QueryInterface(&dom));
    // Nodes of another document, this node's ancestors and a second root
    // element are refused by the DOM.
    if (dom->OwnerDocument() != node_->OwnerDocument() || !node_->DomNode().appendChild(dom->DomNode()))
      return Report(E_INVALIDARG, "AppendNode failed -- the child node cannot be placed under this node.");
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::WriteProperty(BSTR key, VARIANT value) {
  return Guard([&]() -> HRESULT {
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    xml::Node element = node_->DomNode();
    if (!element.isElement()) return Report(VYX_E_NO_ATTRIBUTES, "WriteProperty failed -- node has no attributes.");
    const std::string name = com::BstrToUtf8(key);
    // Numbers become their C-locale text whatever LC_NUMERIC says; Booleans -1 and 0.
    CComVariant text;
    const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
      return Report(hr, "WriteProperty failed -- the value of \"" + name + "\" cannot be written as text.");
    if (!element.setAttribute(name, com::BstrToUtf8(text.bstrVal)))
      return Report(E_INVALIDARG, "WriteProperty failed -- \"" + name +
                                      "\" is not a valid attribute name or its value holds a NUL character.");
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::Save(VARIANT fileName) {
  return Guard([&]() -> HRESULT {
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    if (!document_)
      return Report(
          E_NOTIMPL,
          "This node isn't the top-level node -- can't persist it by itself.  This will be supported later...");
    std::string name;
    RETURN_IF_FAILED(FileNameOf(fileName, "Save", &name));
    const xml::SaveResult saved = document_->OwnerDocument()->saveFile(name);
    if (!saved.ok()) return Report(E_FAIL, "Save failed -- " + saved.reason + ".");
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::FetchTopLevelNode(IUnknown** document) {
  if (!document) return VYX_E_NULL_POINTER;
  *document = nullptr;
  if (!document_) return Report(VYX_E_NO_TOP_LEVEL_NODE);
  *document = document_.Get();
  (*document)->AddRef();
  return S_OK;
}

HRESULT QvnPersistNodeXML::LoadProperty(BSTR key, VARIANT* value) {
  if (!value) return VYX_E_NULL_POINTER;
  return Guard([&]() -> HRESULT {
    RETURN_IF_FAILED(VariantClear(value));
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    const xml::Node element = node_->DomNode();
    if (!element.isElement()) return Report(VYX_E_NO_ATTRIBUTES, "LoadProperty failed -- node has no attributes.");
    const std::string name = com::BstrToUtf8(key);
    NoteAttributeAsked(element, name);
    const std::optional<std::string> text = element.attribute(name);
    if (!text) return S_FALSE;
    const BSTR copy = com::AllocBstr(*text);
    if (!copy) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::LoadChild(BSTR key, IQvnPersistNode** child) {
  if (!child) return VYX_E_NULL_POINTER;
  *child = nullptr;
  return Guard([&]() -> HRESULT {
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    const xml::Node found = node_->DomNode().child(com::BstrToUtf8(key), xml::MatchCase::IgnoreAsciiCase);
    if (found.isElement()) NoteElementFound(found.identity());
    return found ? Wrap(found, child) : S_OK;
  });
}

HRESULT QvnPersistNodeXML::Load(VARIANT fileName) {
  return Guard([&]() -> HRESULT {
    node_.Release();
    document_.Release();
    std::string name;
    RETURN_IF_FAILED(FileNameOf(fileName, "Load", &name));
    auto file = std::make_shared<xml::Document>();
    // The white space between elements stays: readers see it as text nodes.
    if (!file->loadFile(name, xml::LoadOptions{.preserveWhitespace = true}).ok())
      return Report(VYX_E_NO_ACQUISITION_IN_FILE, "A valid acquisition was not found at [" + name + "].");
    // As node only: a loaded file is read, not saved again.
    node_ = WrapDomDocument(std::move(file)).Get();
    return S_OK;
  });
}

HRESULT QvnPersistNodeXML::get_ChildCount(LONG* count) {
  if (!count) return VYX_E_NULL_POINTER;
  *count = 0;
  if (!node_) return Report(VYX_E_NODE_EMPTY);
  *count = static_cast<LONG>(node_->DomNode().childCount());
  return S_OK;
}

HRESULT QvnPersistNodeXML::LoadChildByIndex(LONG index, IQvnPersistNode** child) {
  if (!child) return VYX_E_NULL_POINTER;
  *child = nullptr;
  return Guard([&]() -> HRESULT {
    if (!node_) return Report(VYX_E_NODE_EMPTY);
    const xml::Node found = index < 0 ? xml::Node() : ChildAt(static_cast<std::size_t>(index));
    if (!found) return Report(VYX_E_INDEX_OUT_OF_RANGE);
    return Wrap(found, child);
  });
}

xml::Node QvnPersistNodeXML::ChildAt(std::size_t index) {
  const xml::Node dom = node_->DomNode();
  // The last child found still names its place only while it is still a
  // child here (the node may have been written since).
  xml::Node found;
  if (lastChild_ && lastChild_.parent() == dom && index == lastIndex_ + 1) {
    found = lastChild_.nextSibling();
  } else {
    found = dom.child(index);
  }
  lastIndex_ = index;
  lastChild_ = found;
  return found;
}

HRESULT QvnPersistNodeXML::GetDOMNodePtr(IUnknown** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  if (!node_) return Report(VYX_E_NODE_EMPTY);
  *node = node_.Get();
  (*node)->AddRef();
  return S_OK;
}

HRESULT QvnPersistNodeXML::SetInternalNode(IUnknown* node) {
  return Guard([&]() -> HRESULT {
    CComPtr<IXMLDOMNode> dom;
    if (node && FAILED(node->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&dom))))
      return Report(E_NOINTERFACE, "SetInternalNode failed -- the object is not an XML DOM node.");
    node_ = dom;
    document_.Release();
    return S_OK;
  });
}

HRESULT CreatePersistNode(IQvnPersistNode** node) noexcept { return CreateChild<QvnPersistNodeXML>(nullptr, node); }

}  // namespace quendo
