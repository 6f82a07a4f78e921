// The interfaces every model object and every collection shares: identity
// and naming (IVyxBase), the internal set-up hooks (_IIntBase), collections
// (IVyxColl, IVyxCollFull and the typed Item/ItemByName pair) and
// persistence (IQvnPersist).
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "quendo/enums.h"
#include "quendo/persist.h"

// Dispatch identifiers of the shared members.
namespace quendo::dispid {
inline constexpr DISPID kObjectType = 500;  // IVyxBase, IVyxBaseReadOnly
inline constexpr DISPID kParent = 501;      // IVyxBase, IVyxBaseReadOnly, _IIntBase
inline constexpr DISPID kName = 502;        // IVyxBase, IVyxBaseReadOnly
inline constexpr DISPID kIntId = 503;       // _IIntBase::ID
inline constexpr DISPID kIntInit = 502;     // _IIntBase::Init
inline constexpr DISPID kIntUnInit = 504;   // _IIntBase::UnInit
inline constexpr DISPID kCollectionType = 94;
inline constexpr DISPID kNewEnum = DISPID_NEWENUM;
inline constexpr DISPID kCount = 1;
inline constexpr DISPID kRemoveByIndex = 2;
inline constexpr DISPID kRemoveByName = 3;
inline constexpr DISPID kRemoveAll = 4;
inline constexpr DISPID kItem = DISPID_VALUE;  // typed Item, the default member
inline constexpr DISPID kItemByName = 61;
inline constexpr DISPID kCreateOwnNode = 0x60020000;
inline constexpr DISPID kConsumeOwnNode = 0x60020001;
}  // namespace quendo::dispid

// Every model object.
struct IVyxBase : IDispatch {
  static constexpr IID iid = com::Guid("9DF1C1E1-1E80-4201-B879-8E28040C4C6E");
  using Base = IDispatch;

  virtual HRESULT get_ObjectType(ObjectType* type) = 0;
  // The parent with a reference; VYX_E_NULL_POINTER (with error information)
  // when there is none or it has gone.
  virtual HRESULT get_Parent(IVyxBase** parent) = 0;
  // A copy of the name; VYX_E_NULL_POINTER without error information for a
  // null out-parameter.
  virtual HRESULT get_Name(BSTR* name) = 0;
  // Replaces the name with a copy; null is the empty name.
  virtual HRESULT put_Name(BSTR name) = 0;

 protected:
  ~IVyxBase() = default;
};

// Objects whose name clients cannot change (installed devices, ranges, ...).
struct IVyxBaseReadOnly : IDispatch {
  static constexpr IID iid = com::Guid("70E6BFD7-E4E1-45EE-9B80-D183FE677F58");
  using Base = IDispatch;

  virtual HRESULT get_ObjectType(ObjectType* type) = 0;
  virtual HRESULT get_Parent(IVyxBase** parent) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;

 protected:
  ~IVyxBaseReadOnly() = default;
};

// Internal set-up of every model object, used by the model's own code.
struct _IIntBase : IDispatch {
  static constexpr IID iid = com::Guid("2C7A28DF-8C88-44AB-9026-CD7210A8CD15");
  using Base = IDispatch;

  // The object's 1-based position in its parent collection.
  virtual HRESULT put_ID(LONG id) = 0;
  virtual HRESULT get_Parent(IVyxBase** parent) = 0;
  // Links the object to `parent` (the parent's identity) without keeping it alive.
  virtual HRESULT put_Parent(IUnknown* parent) = 0;
  // Class-specific: sets type and name and builds the children.
  virtual HRESULT Init() = 0;
  virtual HRESULT UnInit() = 0;

 protected:
  ~_IIntBase() = default;
};

// Every collection.
struct IVyxColl : IVyxBase {
  static constexpr IID iid = com::Guid("02EECEEB-2D3A-4ACD-B057-BF2834103DAC");
  using Base = IVyxBase;

  virtual HRESULT get_CollectionType(CollectionType* type) = 0;
  // An enumerator of the items (as VT_DISPATCH); E_POINTER for null.
  virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
  // E_POINTER for null.
  virtual HRESULT get_Count(LONG* count) = 0;
  // Not offered to dispatch clients: item `index` (from 1) with a reference;
  // E_POINTER for null, E_FAIL when there is no such item.
  virtual HRESULT FetchItem(LONG index, IDispatch** item) = 0;

 protected:
  ~IVyxColl() = default;
};

// Collections that clients can edit.
struct IVyxCollFull : IVyxColl {
  static constexpr IID iid = com::Guid("476C7FEE-54C7-4AF5-A8DA-EACC067A8679");
  using Base = IVyxColl;

  virtual HRESULT RemoveAll() = 0;
  // VYX_E_INDEX_OUT_OF_RANGE (no error information) outside 1 to Count.
  virtual HRESULT RemoveByIndex(LONG index) = 0;
  // Removes the first item of that name (any case); S_OK when none matches.
  virtual HRESULT RemoveByName(BSTR name) = 0;

 protected:
  ~IVyxCollFull() = default;
};

// The typed pair a typed collection interface adds to its base (IVyxColl or
// IVyxCollFull). A typed collection interface is one line and its identity:
//
//   struct IStarts : IVyxTypedColl<IStart> {
//     static constexpr IID iid = com::Guid("...");
//   };
//
// (its Base is then the collection interface, so QueryInterface answers it).
template <class Item, class Coll = IVyxColl>
struct IVyxTypedColl : Coll {
  using Base = Coll;
  using ItemType = Item;

  // Item `index` (from 1) as Item. Outside 1 to Count:
  // VYX_E_INDEX_OUT_OF_RANGE with error information; null out-parameter:
  // VYX_E_NULL_POINTER without.
  virtual HRESULT get_Item(LONG index, Item** item) = 0;
  // The first item of that name, compared without regard to case; none:
  // VYX_E_NAME_NOT_FOUND without error information.
  virtual HRESULT get_ItemByName(BSTR name, Item** item) = 0;

 protected:
  ~IVyxTypedColl() = default;
};

// Persisted objects: each writes itself as one element and reads it back.
struct IQvnPersist : IDispatch {
  static constexpr IID iid = com::Guid("671430C1-0F4B-4904-901C-24F9340B5CCF");
  using Base = IDispatch;

  // A new node in `document` holding the object and its children.
  virtual HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) = 0;
  // Reads the object back from `node` (an IQvnPersistNode).
  virtual HRESULT ConsumeOwnNode(IUnknown* node) = 0;

 protected:
  ~IQvnPersist() = default;
};

// The system object's interface (declared with the system) takes this
// identity; the shared error-information answer names it.
inline constexpr IID IID_IVyxSystem = com::Guid("FE31B241-88D0-485D-89EE-127384ED9A9E");
