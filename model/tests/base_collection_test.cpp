// The collection base: typed lookups, removal with renumbering, insertion,
// enumeration and the default persistence writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "base/collection.h"
#include "base/create.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/enum_variant.h"
#include "com/error_info.h"
#include "persist/create_persist_node.h"
#include "quendo/class_ids.h"
#include "quendo/errors.h"

namespace {

// Tests the collection base through a small item type whose label is its ID, so a listing such as
// "alpha:1 beta:2" shows order and numbering together. Fill builds a new collection of the wanted
// kind, the test changes it through the typed or the general interface, and Listing reads it back.
// Error checks share the thread's single COM error object: LeaveEarlierError plants an old error
// there and TakeErrorText removes what it finds, so the order of these calls around the tested one
// matters.
struct IThing : IVyxBase {
  static constexpr IID iid = com::Guid("7E2A4D83-BF91-4C85-A034-5D6C7E8F9A03");
  using Base = IVyxBase;
  virtual HRESULT get_Label(LONG* label) = 0;
};

// Adds only an IID; the typed item calls, such as get_Item answering an IThing, come from the
// template.
struct IThings : IVyxTypedColl<IThing, IVyxCollFull> {
  static constexpr IID iid = com::Guid("8F3B5E94-C0A2-4D96-B145-6E7D8F9A0B14");
};

constexpr CLSID CLSID_Thing = com::Guid("904C6FA5-D1B3-4EA7-8256-7F8E9A0B1C25");

// The least an item needs to be held, named and written. The `persisted` flag lets one class play
// both a writable and a non-writable item.
class Thing : public quendo::VyxBase<IThing, IQvnPersist> {
 public:
  Thing(std::u16string name, bool persisted) : initialName_(std::move(name)), persisted_(persisted) {}
  const CLSID& ClassId() const noexcept override { return CLSID_Thing; }
  // The name waits in initialName_ until Init, where SetName can report a failure through its
  // HRESULT; a constructor could not return one.
  HRESULT Init() override { return SetName(initialName_); }
  // Answers the ID, which the collection assigns when it renumbers, so a label shows whether
  // renumbering took place.
  HRESULT get_Label(LONG* label) override {
    *label = Id();
    return S_OK;
  }
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    RETURN_IF_FAILED(quendo::CreatePersistNode(node));
    return (*node)->Initialize(document, CComBSTR(u"Thing"));
  }
  // Nothing is stored in the node beyond its name, so there is nothing to read back.
  HRESULT ConsumeOwnNode(IUnknown*) override { return S_OK; }

  // Items that are not persisted answer no IQvnPersist.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!persisted_ && riid == IQvnPersist::iid) {
      // COM requires the result to be null when an interface is refused, so a caller cannot go on
      // to use a stale pointer.
      if (object) *object = nullptr;
      return E_NOINTERFACE;
    }
    return VyxBase::QueryInterface(riid, object);
  }

 private:
  std::u16string initialName_;
  bool persisted_;
};

using Things = quendo::SimpleCollection<IThings>;

class CollectionTest : public ::testing::Test {
 protected:
  // A collection of the given kind holding items named `names`, numbered 1 to n.
  void Fill(const std::vector<std::u16string>& names, CollectionType type = ctDevices, bool persisted = true) {
    // Each call puts a new collection into things_, so a test may call Fill again in a loop and
    // start with fresh items.
    ASSERT_EQ(quendo::CreateChild<Things>(nullptr, &things_, type, u"Thing Collection"), S_OK);
    for (const std::u16string& name : names) {
      CComPtr<IThing> thing;
      ASSERT_EQ(quendo::CreateChild<Thing>(things_->GetUnknown(), &thing, name, persisted), S_OK);
      ASSERT_EQ(things_->AppendItem(thing), S_OK);
    }
    // Numbers are given once, after the last append; Listing depends on this for its 1 to n.
    ASSERT_EQ(things_->RenumberItems(), S_OK);
  }
  IThings* Typed() { return static_cast<IThings*>(things_.Get()); }

  // Names and IDs of the items, in order ("alpha:1 beta:2").
  std::string Listing() {
    std::string listing;
    // Collection positions start at 1, so the loop includes Count() itself.
    for (LONG i = 1; i <= things_->Count(); ++i) {
      CComPtr<IThing> thing = things_->ItemAs<IThing>(i);
      CComBSTR name;
      thing->get_Name(&name);
      LONG label = 0;
      thing->get_Label(&label);
      if (!listing.empty()) listing += ' ';
      listing += name.ToUtf8() + ":" + std::to_string(label);
    }
    return listing;
  }

  // An earlier call's failure, its error object left on the thread.
  static void LeaveEarlierError() {
    // The planted text resembles no error of the collection, so if it turns up later it was left
    // over and not produced by the tested call.
    CComPtr<ICreateErrorInfo> earlier;
    ASSERT_EQ(CreateErrorInfo(&earlier), S_OK);
    earlier->SetGUID(IVyxColl::iid);
    earlier->SetDescription(const_cast<LPOLESTR>(u"Fewer scans are available than requested."));
    SetErrorInfo(0, earlier.As<IErrorInfo>());
  }

  static std::string TakeErrorText() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK) return "<none>";
    CComBSTR text;
    info->GetDescription(&text);
    GUID guid{};
    info->GetGUID(&guid);
    // An error that names another interface as its source fails here, whichever test asked for the
    // text.
    EXPECT_EQ(guid, IVyxColl::iid);
    return text.ToUtf8();
  }

  CComPtr<Things> things_;
};

TEST_F(CollectionTest, ItemAnswersTheTypedItem) {
  Fill({u"alpha", u"beta", u"gamma"});
  CComPtr<IThing> thing;
  ASSERT_EQ(Typed()->get_Item(2, &thing), S_OK);
  CComBSTR name;
  thing->get_Name(&name);
  EXPECT_EQ(name, u"beta");
}

TEST_F(CollectionTest, ItemOutsideTheItemsIsReported) {
  Fill({u"alpha", u"beta", u"gamma"});
  CComPtr<IThing> thing;
  // One past the end of three items gets a text with the current size, while 0 and -1 get the
  // standard text for the same code.
  EXPECT_EQ(Typed()->get_Item(4, &thing), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Collection index cannot be larger than current size of 3.");
  for (const LONG index : {0, -1}) {
    EXPECT_EQ(Typed()->get_Item(index, &thing), VYX_E_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_INDEX_OUT_OF_RANGE));
    EXPECT_FALSE(thing);
  }
  EXPECT_EQ(Typed()->get_Item(1, nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST_F(CollectionTest, ItemByNameIgnoresCase) {
  Fill({u"alpha", u"beta", u"gamma", u"Beta"});
  for (const char16_t* wanted : {u"beta", u"BETA", u"bEtA"}) {
    CComPtr<IThing> thing;
    ASSERT_EQ(Typed()->get_ItemByName(CComBSTR(wanted), &thing), S_OK);
    LONG label = 0;
    thing->get_Label(&label);
    // "Beta" in fourth place matches as well, so the label 2 shows that the first match wins.
    EXPECT_EQ(label, 2);
  }
}

// Not even an earlier call's: the interface vouches for its errors, so a
// client would take that one as this failure's.
TEST_F(CollectionTest, ItemByNameFailuresLeaveNoErrorInformation) {
  Fill({u"alpha", u"beta"});
  CComPtr<IThing> thing;
  LeaveEarlierError();
  EXPECT_EQ(Typed()->get_ItemByName(CComBSTR(u"delta"), &thing), VYX_E_NAME_NOT_FOUND);
  EXPECT_FALSE(thing);
  EXPECT_EQ(TakeErrorText(), "<none>");
  LeaveEarlierError();
  EXPECT_EQ(Typed()->get_ItemByName(CComBSTR(u"alpha"), nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST_F(CollectionTest, RemoveByIndexRenumbersExceptInTheScanList) {
  // After beta goes, an ordinary collection closes the gap and gamma becomes 2. The scan list
  // keeps the old numbers, so gamma stays 3 and no longer matches its position.
  const std::pair<CollectionType, std::string> cases[] = {
      {ctDevices, "alpha:1 gamma:2 delta:3"},
      {ctScanList, "alpha:1 gamma:3 delta:4"},
  };
  for (const auto& [type, expected] : cases) {
    Fill({u"alpha", u"beta", u"gamma", u"delta"}, type);
    EXPECT_EQ(things_->RemoveByIndex(2), S_OK);
    EXPECT_EQ(Listing(), expected);
    // Three items remain after the removal, so 4, valid a moment ago, is now just past the end.
    for (const LONG outside : {0, 4}) {
      LeaveEarlierError();
      EXPECT_EQ(things_->RemoveByIndex(outside), VYX_E_INDEX_OUT_OF_RANGE);
      EXPECT_EQ(TakeErrorText(), "<none>") << outside;
    }
  }
}

// Uses the scan-list kind on purpose: RemoveByIndex would leave beta at 2 here, while RemoveAt
// makes it 1.
TEST_F(CollectionTest, RemoveAtAlwaysRenumbers) {
  Fill({u"alpha", u"beta", u"gamma"}, ctScanList);
  EXPECT_EQ(things_->RemoveAt(1), S_OK);
  EXPECT_EQ(Listing(), "beta:1 gamma:2");
}

TEST_F(CollectionTest, RemoveByNameTakesOnlyTheFirstMatch) {
  Fill({u"alpha", u"twin", u"gamma", u"TWIN"});
  EXPECT_EQ(things_->RemoveByName(CComBSTR(u"Twin")), S_OK);
  EXPECT_EQ(Listing(), "alpha:1 gamma:2 TWIN:3");
  // A name that matches nothing still returns S_OK and changes nothing, unlike get_ItemByName,
  // which reports it.
  EXPECT_EQ(things_->RemoveByName(CComBSTR(u"nobody")), S_OK);
  EXPECT_EQ(Listing(), "alpha:1 gamma:2 TWIN:3");
}

TEST_F(CollectionTest, InsertAtOutsideTheItemsAppends) {
  // With two items, 1 and 2 insert before the item at that position. 0, -1 and 3 are outside and
  // append without an error.
  const std::pair<LONG, std::string> cases[] = {
      {0, "a:1 b:2 new:0"}, {-1, "a:1 b:2 new:0"}, {3, "a:1 b:2 new:0"}, {1, "new:0 a:1 b:2"}, {2, "a:1 new:0 b:2"},
  };
  for (const auto& [index, expected] : cases) {
    Fill({u"a", u"b"});
    CComPtr<IThing> added;
    ASSERT_EQ(quendo::CreateChild<Thing>(things_->GetUnknown(), &added, u"new", true), S_OK);
    // ID 0 marks the new item. It keeps that 0 in the listing, which shows that InsertAt does not
    // renumber.
    added.As<_IIntBase>()->put_ID(0);
    EXPECT_EQ(things_->InsertAt(index, added), S_OK);
    EXPECT_EQ(Listing(), expected) << "index " << index;
  }
}

TEST_F(CollectionTest, RemoveAllAndCount) {
  Fill({u"a", u"b"});
  LONG count = -1;
  EXPECT_EQ(things_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(things_->RemoveAll(), S_OK);
  EXPECT_EQ(things_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // The general calls answer null with E_POINTER, where the typed get_Item gives
  // VYX_E_NULL_POINTER.
  EXPECT_EQ(things_->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(things_->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(CollectionTest, FetchItem) {
  Fill({u"a", u"b"});
  CComPtr<IDispatch> item;
  EXPECT_EQ(things_->FetchItem(2, &item), S_OK);
  EXPECT_TRUE(item);
  item.Release();
  // Outside positions get a plain E_FAIL here, not the index error that the typed get_Item
  // returns.
  EXPECT_EQ(things_->FetchItem(3, &item), E_FAIL);
  EXPECT_EQ(things_->FetchItem(0, &item), E_FAIL);
  EXPECT_EQ(things_->FetchItem(1, nullptr), E_POINTER);
}

TEST_F(CollectionTest, NewEnumWalksTheItems) {
  Fill({u"a", u"b", u"c"});
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(things_->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> walker = unknown.As<IEnumVARIANT>();
  ASSERT_TRUE(walker);
  std::string seen;
  VARIANT item;
  while (walker->Next(1, &item, nullptr) == S_OK) {
    CComPtr<IThing> thing;
    item.pdispVal->QueryInterface(IThing::iid, reinterpret_cast<void**>(&thing));
    // `thing` holds its own reference from QueryInterface, so the variant's reference can be
    // released now; leaving it would leak one per item.
    VariantClear(&item);
    CComBSTR name;
    thing->get_Name(&name);
    seen += name.ToUtf8();
  }
  EXPECT_EQ(seen, "abc");
}

TEST_F(CollectionTest, TypedInterfaceThroughQueryInterface) {
  Fill({u"a", u"b"});
  CComPtr<IThings> asked = things_.As<IThings>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked.Get(), Typed());
  CComPtr<IThing> thing;
  EXPECT_EQ(asked->get_Item(2, &thing), S_OK);
  CComPtr<IVyxCollFull> full = things_.As<IVyxCollFull>();
  ASSERT_TRUE(full);
  // Starts at a kind other than the expected ctDevices, so the getter has to write the value for
  // the check to pass.
  CollectionType type = ctAcquisitions;
  EXPECT_EQ(full->get_CollectionType(&type), S_OK);
  EXPECT_EQ(type, ctDevices);
  ObjectType objectType = otUnknown;
  full->get_ObjectType(&objectType);
  EXPECT_EQ(objectType, otCollection);
  CComBSTR name;
  full->get_Name(&name);
  EXPECT_EQ(name, u"Thing Collection");
}

TEST_F(CollectionTest, ItemsKeepTheCollectionAsParentUntilItGoes) {
  Fill({u"a"});
  CComPtr<IThing> thing = things_->ItemAs<IThing>(1);
  CComPtr<IVyxBase> parent;
  ASSERT_EQ(thing->get_Parent(&parent), S_OK);
  EXPECT_TRUE(parent.IsEqualObject(things_->GetUnknown()));
  // This reference would keep the collection alive, and the next line could not end its life.
  parent.Release();
  things_.Release();
  // The item outlives its collection, so its link to the parent does not own it. Asking for a
  // parent that is gone fails and leaves error information on the thread.
  EXPECT_EQ(thing->get_Parent(&parent), VYX_E_NULL_POINTER);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
}

TEST_F(CollectionTest, DefaultWriterStopsAtTheFirstItemNotPersisted) {
  Fill({u"a", u"b"});
  CComPtr<IThing> loose;
  // Appended between persisted items: a and b stand before it and "late" after it.
  ASSERT_EQ(quendo::CreateChild<Thing>(things_->GetUnknown(), &loose, u"loose", false), S_OK);
  ASSERT_EQ(things_->AppendItem(loose), S_OK);
  CComPtr<IThing> late;
  ASSERT_EQ(quendo::CreateChild<Thing>(things_->GetUnknown(), &late, u"late", true), S_OK);
  ASSERT_EQ(things_->AppendItem(late), S_OK);

  CComPtr<IQvnPersistNode> top;
  ASSERT_EQ(quendo::CreatePersistNode(&top), S_OK);
  ASSERT_EQ(top->Initialize(nullptr, CComBSTR(u"TopLevelNode")), S_OK);
  CComPtr<IUnknown> document;
  ASSERT_EQ(top->FetchTopLevelNode(&document), S_OK);

  CComPtr<IQvnPersistNode> node;
  ASSERT_EQ(things_->CreateOwnNode(document, &node), S_OK);
  LONG children = 0;
  ASSERT_EQ(node->get_ChildCount(&children), S_OK);
  // a and b are written and the writer stops at "loose". "late" could be written but is not
  // reached, and the call still returns S_OK, so the result code does not reveal the cut.
  EXPECT_EQ(children, 2);
  CComPtr<IQvnPersistNode> byKey;
  // The items' nodes are named "Thing", so finding one as "thing" shows that the key lookup
  // ignores case.
  EXPECT_EQ(node->LoadChild(CComBSTR(u"thing"), &byKey), S_OK);
  EXPECT_TRUE(byKey);
  EXPECT_EQ(things_->ConsumeOwnNode(node), S_OK);
}

}  // namespace
