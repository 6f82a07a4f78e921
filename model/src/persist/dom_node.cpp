#include "persist/dom_node.h"

#include <utility>

namespace quendo {
namespace {

template <class Interface>
class DomObject final : public com::Object<Interface> {
 public:
  DomObject(std::shared_ptr<xml::Document> document, xml::Node node) : document_(std::move(document)), node_(node) {}

  xml::Node DomNode() const override { return node_; }
  const std::shared_ptr<xml::Document>& OwnerDocument() const override { return document_; }

 private:
  std::shared_ptr<xml::Document> document_;
  xml::Node node_;
};

}  // namespace

CComPtr<IXMLDOMNode> WrapDomNode(std::shared_ptr<xml::Document> document, xml::Node node) {
  return com::Make<DomObject<IXMLDOMNode>>(std::move(document), node);
}

CComPtr<IXMLDOMDocument> WrapDomDocument(std::shared_ptr<xml::Document> document) {
  const xml::Node node = document->node();
  return com::Make<DomObject<IXMLDOMDocument>>(std::move(document), node);
}

}  // namespace quendo
