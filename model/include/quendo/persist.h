// The persistence node: one element of a saved-acquisition file as every
// persisted object writes and reads it (IQvnPersist::CreateOwnNode and
// ConsumeOwnNode hand these nodes around). Keys are element and attribute
// names; values travel as VARIANTs and are stored as their text.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"

struct IQvnPersistNode : IDispatch {
  static constexpr IID iid = com::Guid("EE5D1055-C5E6-45CC-B475-40DE030BBB82");
  using Base = IDispatch;

  // Drops the node held before. "TopLevelNode" (any case) starts a new
  // document with the file's header; any other key creates a detached element
  // of that name in `document` (VYX_E_NO_DOCUMENT without one,
  // VYX_E_NOT_A_DOCUMENT for something else).
  virtual HRESULT Initialize(IUnknown* document, BSTR key) = 0;
  // Appends child's node as this node's last child; a null child does nothing.
  virtual HRESULT AppendNode(IQvnPersistNode* child) = 0;
  // Sets attribute `key` to the text of `value` (replacing it if present).
  virtual HRESULT WriteProperty(BSTR key, VARIANT value) = 0;
  // Writes the whole document to the file named by `fileName` (a text);
  // top-level nodes only, E_NOTIMPL for others.
  virtual HRESULT Save(VARIANT fileName) = 0;
  // The document of a top-level node; VYX_E_NO_TOP_LEVEL_NODE otherwise.
  virtual HRESULT FetchTopLevelNode(IUnknown** document) = 0;
  // Attribute `key` as VT_BSTR; S_FALSE and VT_EMPTY when it is absent;
  // VYX_E_NO_ATTRIBUTES on a node that is not an element.
  virtual HRESULT LoadProperty(BSTR key, VARIANT* value) = 0;
  // First child (any kind) named `key`, ignoring case; S_OK and null if none.
  virtual HRESULT LoadChild(BSTR key, IQvnPersistNode** child) = 0;
  // Reads the file named by `fileName` (a text) into a new document;
  // VYX_E_NO_ACQUISITION_IN_FILE when it is not XML.
  virtual HRESULT Load(VARIANT fileName) = 0;
  // Child nodes of every kind (elements, text, comments, instructions).
  virtual HRESULT get_ChildCount(LONG* count) = 0;
  // Child number `index` from 0, of any kind.
  virtual HRESULT LoadChildByIndex(LONG index, IQvnPersistNode** child) = 0;

 protected:
  ~IQvnPersistNode() = default;
};

struct IQvnPersistNodeXML : IQvnPersistNode {
  static constexpr IID iid = com::Guid("592D4851-3D49-44A6-955A-403D7B306662");
  using Base = IQvnPersistNode;

  // The wrapped DOM node; VYX_E_NODE_EMPTY when there is none.
  virtual HRESULT GetDOMNodePtr(IUnknown** node) = 0;
  // Wraps the given DOM node (null empties this node).
  virtual HRESULT SetInternalNode(IUnknown* node) = 0;

 protected:
  ~IQvnPersistNodeXML() = default;
};

inline constexpr CLSID CLSID_QvnPersistNodeXML = com::Guid("9F87C35F-F9FC-471E-A52E-5F9D584F8A17");
