// The DOM nodes a persistence node wraps, as COM objects: writers and readers
// pass them around as IUnknown (a document to CreateOwnNode, a node to
// SetInternalNode). Each one keeps its document alive, since xml::Node handles
// are only valid while their document is.
#pragma once

#include <memory>

#include "com/com_ptr.h"
#include "com/unknown.h"
#include "xml/document.h"

namespace quendo {

struct IXMLDOMNode : IUnknown {
  static constexpr IID iid = com::Guid("1BC6B505-042E-4BBF-87C6-4471E81C6289");
  using Base = IUnknown;

  // Plain accessors: the DOM underneath is C++ and these cannot fail.
  virtual xml::Node DomNode() const = 0;
  virtual const std::shared_ptr<xml::Document>& OwnerDocument() const = 0;

 protected:
  ~IXMLDOMNode() = default;
};

// Answered only by a wrapper of a whole document.
struct IXMLDOMDocument : IXMLDOMNode {
  static constexpr IID iid = com::Guid("D240FFCC-FF8F-4448-AE35-6E26615787E1");
  using Base = IXMLDOMNode;

 protected:
  ~IXMLDOMDocument() = default;
};

// `node` must belong to `document`.
CComPtr<IXMLDOMNode> WrapDomNode(std::shared_ptr<xml::Document> document, xml::Node node);
CComPtr<IXMLDOMDocument> WrapDomDocument(std::shared_ptr<xml::Document> document);

}  // namespace quendo
