// QvnPersistNodeXML: the persistence node over the XML DOM. It wraps one DOM
// node (an element, or a whole document) and, when it started a new file, that
// file's document. Used by one caller at a time in the model's apartment, so
// it takes no lock.
#pragma once

#include <cstddef>

#include "base/vyx_base.h"
#include "persist/dom_node.h"
#include "quendo/persist.h"

namespace quendo {

class QvnPersistNodeXML final : public VyxBase<IQvnPersistNodeXML, IVyxBase> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_QvnPersistNodeXML; }

  // _IIntBase
  HRESULT Init() override;

  // IQvnPersistNode
  HRESULT Initialize(IUnknown* document, BSTR key) override;
  HRESULT AppendNode(IQvnPersistNode* child) override;
  HRESULT WriteProperty(BSTR key, VARIANT value) override;
  HRESULT Save(VARIANT fileName) override;
  HRESULT FetchTopLevelNode(IUnknown** document) override;
  HRESULT LoadProperty(BSTR key, VARIANT* value) override;
  HRESULT LoadChild(BSTR key, IQvnPersistNode** child) override;
  HRESULT Load(VARIANT fileName) override;
  HRESULT get_ChildCount(LONG* count) override;
  HRESULT LoadChildByIndex(LONG index, IQvnPersistNode** child) override;

  // IQvnPersistNodeXML
  HRESULT GetDOMNodePtr(IUnknown** node) override;
  HRESULT SetInternalNode(IUnknown* node) override;

 private:
  // Every exported body runs inside this wrapper.
  template <class F>
  HRESULT Guard(F&& body) noexcept;
  // `dom` wrapped in a new persistence node, into `child`.
  HRESULT Wrap(xml::Node dom, IQvnPersistNode** child);

  // The child at `index`: readers walk the children in order, so the one
  // after the last found is its next sibling (walking from the first each
  // time would make a long list quadratic).
  xml::Node ChildAt(std::size_t index);

  CComPtr<IXMLDOMNode> node_;          // null: empty
  CComPtr<IXMLDOMDocument> document_;  // only for a node that started a file
  std::size_t lastIndex_ = 0;          // the child LoadChildByIndex found last
  xml::Node lastChild_;                // null: none
};

}  // namespace quendo
