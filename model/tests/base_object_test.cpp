// The model object base: creation, names, parent links that never keep a
// parent alive, the shared error-information answer.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <thread>

#include "expected_texts.h"
#include "com/testing/error_text.h"
#include "base/create.h"
#include "base/vyx_base.h"
#include "com/ccombstr.h"
#include "com/error_info.h"
#include "com/testing/leak_check.h"
#include "quendo/errors.h"

namespace {

// Puts the model object base through its paces with Node, a small object that can own one child of
// its own kind. CreateChild builds each object, handing it a parent or null and passing further
// arguments to its constructor. The tests then work through INode, through _IIntBase for the
// internal calls, and through a cast back to Node for the id, the reference count and the name
// comparison. Failures are judged twice: by the returned code and by the error information left on
// the calling thread.
struct INode : IVyxBase {
  static constexpr IID iid = com::Guid("5C0E2B61-9D7F-4A63-8E12-3B4A5C6D7E81");
  using Base = IVyxBase;
  virtual HRESULT get_Child(INode** child) = 0;
};

constexpr CLSID CLSID_Node = com::Guid("6D1F3C72-AE80-4B74-9F23-4C5B6D7E8F92");

// A model object that may own one child.
class Node : public quendo::VyxBase<INode> {
 public:
  // CreateChild forwards its trailing arguments here, so a test picks the outcome of Init by
  // passing a code after the out pointer.
  explicit Node(HRESULT initResult = S_OK) : initResult_(initResult) {}
  const CLSID& ClassId() const noexcept override { return CLSID_Node; }
  HRESULT Init() override {
    // The tests read otDevice back as proof that Init ran during creation.
    SetObjectType(otDevice);
    return initResult_;
  }
  // The caller gets a reference of its own, so a child can outlive the node that made it.
  HRESULT get_Child(INode** child) override { return child_.CopyTo(child); }
  // Passing this node's own unknown as the parent is what gives the child an answer for
  // get_Parent. The only counted link runs from parent to child.
  HRESULT AddChild() { return quendo::CreateChild<Node>(GetUnknown(), &child_); }

 protected:
  void FinalRelease() noexcept override { child_.Release(); }

 private:
  HRESULT initResult_;
  CComPtr<INode> child_;
};

using com::testing::TakeErrorText;

bool ErrorInfoLeft() {
  // GetErrorInfo answers S_FALSE when nothing is set. It also takes the object off the thread, so
  // asking consumes what it finds.
  CComPtr<IErrorInfo> info;
  return GetErrorInfo(0, &info) == S_OK;
}

TEST(CreateChild, RunsTheCreationStepsAndHandsOutOneReference) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  // Starting from otUnknown makes sure the otDevice below was written by the call.
  ObjectType type = otUnknown;
  EXPECT_EQ(node->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, otDevice);
  CComBSTR name;
  EXPECT_EQ(node->get_Name(&name), S_OK);
  EXPECT_EQ(name, u"ObjectName");
  // An object that was never given an id through put_ID reports -1.
  EXPECT_EQ(static_cast<Node*>(node.Get())->Id(), -1);
  // References taken during creation must be gone again; the one left belongs to the smart
  // pointer. The cast holds because CreateChild built exactly a Node.
  EXPECT_EQ(static_cast<Node*>(node.Get())->RefCount(), 1u);
}

TEST(CreateChild, FailingInitIsReturnedAndNothingLives) {
  CComPtr<INode> node;
  // The code from Init comes back unchanged, and the out pointer stays empty.
  EXPECT_EQ(quendo::CreateChild<Node>(nullptr, &node, VYX_E_SETUP_FAILED), VYX_E_SETUP_FAILED);
  EXPECT_FALSE(node);
  EXPECT_EQ(quendo::CreateChild<Node>(nullptr, static_cast<INode**>(nullptr)), VYX_E_NULL_POINTER);
}

// A model object whose Init throws what it is given.
template <class Thrown>
class ThrowingNode final : public Node {
 public:
  explicit ThrowingNode(Thrown thrown) : thrown_(std::move(thrown)) {}
  // The throw copies the member into the exception, so the exception stays valid after the
  // half-made node is destroyed.
  HRESULT Init() override { throw thrown_; }

 private:
  Thrown thrown_;
};

TEST(CreateChild, AStepThatThrowsFailsWithAText) {
  CComPtr<INode> node;
  // A standard exception adds its what() after a colon. The int further down has no text to offer,
  // so the message ends with a full stop instead.
  EXPECT_EQ(quendo::CreateChild<ThrowingNode<std::runtime_error>>(nullptr, &node, std::runtime_error("no board")),
            E_FAIL);
  EXPECT_EQ(TakeErrorText(), "Creating the object failed: no board");
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(quendo::CreateChild<ThrowingNode<int>>(nullptr, &node, 7), E_FAIL);
  EXPECT_EQ(TakeErrorText(), "Creating the object failed.");
  EXPECT_EQ(node, nullptr);
}

TEST(Name, PutCopiesAndNullIsEmpty) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  CComBSTR given(u"Acquisition1");
  EXPECT_EQ(node->put_Name(given), S_OK);
  // Replacing the caller's string after the put shows that the object kept its own copy.
  given = CComBSTR(u"changed afterwards");
  CComBSTR name;
  node->get_Name(&name);
  EXPECT_EQ(name, u"Acquisition1");
  EXPECT_EQ(node->put_Name(nullptr), S_OK);
  node->get_Name(&name);
  EXPECT_EQ(name.Length(), 0u);
  EXPECT_EQ(node->get_Name(nullptr), VYX_E_NULL_POINTER);
  // Nothing in this test may leave error information, not even the null out pointer of get_Name.
  // get_Parent differs: it does leave some for a null pointer.
  EXPECT_FALSE(ErrorInfoLeft());
}

TEST(Name, ComparesWithoutRegardToCase) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  node->put_Name(CComBSTR(u"Ärger Acq"));
  auto* object = static_cast<Node*>(node.Get());
  // The folding of case reaches beyond ASCII, since Ä matches ä. Accents and trailing blanks still
  // count, as the two refusals below show.
  EXPECT_TRUE(object->NameEquals(u"äRGER aCQ"));
  EXPECT_FALSE(object->NameEquals(u"Arger Acq"));
  EXPECT_FALSE(object->NameEquals(u"Ärger Acq "));
}

TEST(Parent, AnswersTheCreatorWithAReference) {
  CComPtr<INode> parent;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &parent), S_OK);
  ASSERT_EQ(static_cast<Node*>(parent.Get())->AddChild(), S_OK);
  CComPtr<INode> child;
  parent->get_Child(&child);
  CComPtr<IVyxBase> found;
  ASSERT_EQ(child->get_Parent(&found), S_OK);
  // The two pointers have different interface types, so the comparison is about object identity.
  EXPECT_TRUE(found.IsEqualObject(parent));
  // The child does not keep its parent alive.
  found.Release();
  // With the found reference released, only the local pointer counts; a counted link from the
  // child would make this 2.
  EXPECT_EQ(static_cast<Node*>(parent.Get())->RefCount(), 1u);
}

TEST(Parent, NoneOrNullOutParameterIsReported) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  CComPtr<IVyxBase> parent;
  // Having no parent is an error with a text, not a success with a null result.
  EXPECT_EQ(node->get_Parent(&parent), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_NULL_POINTER));
  EXPECT_EQ(node->get_Parent(nullptr), VYX_E_NULL_POINTER);
  EXPECT_TRUE(ErrorInfoLeft());
}

TEST(Parent, OrphanAnswersTheErrorInsteadOfTouchingFreedMemory) {
  CComPtr<INode> parent;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &parent), S_OK);
  ASSERT_EQ(static_cast<Node*>(parent.Get())->AddChild(), S_OK);
  CComPtr<INode> child;
  parent->get_Child(&child);
  parent.Release();  // the parent is destroyed; the client still holds the child
  CComPtr<IVyxBase> found;
  EXPECT_EQ(child->get_Parent(&found), VYX_E_NULL_POINTER);
  EXPECT_FALSE(found);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_NULL_POINTER));
  EXPECT_FALSE(static_cast<Node*>(child.Get())->GetParent());
}

TEST(Parent, ReleasingTheParentWhileAChildAsksIsSafe) {
  // The window between reading the link and the parent's end is tiny, hence the many rounds.
  for (int round = 0; round < 300; ++round) {
    CComPtr<INode> parent;
    ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &parent), S_OK);
    ASSERT_EQ(static_cast<Node*>(parent.Get())->AddChild(), S_OK);
    CComPtr<INode> child;
    parent->get_Child(&child);
    auto* object = static_cast<Node*>(child.Get());
    std::atomic<bool> go{false};
    std::thread asker([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) {
        // A parent that is returned at all comes with a reference, so it must stay usable until
        // seen goes out of scope.
        CComPtr<IUnknown> seen = object->GetParent();
        if (seen) {
          ObjectType type = otUnknown;
          seen.As<IVyxBase>()->get_ObjectType(&type);
          EXPECT_EQ(type, otDevice);
        }
      }
    });
    go.store(true);
    // If the asker holds a reference at this moment, the parent ends on the asker's thread instead
    // of here.
    parent.Release();
    asker.join();
    // After the join no reference to the parent remains, so the answer must be empty.
    EXPECT_FALSE(object->GetParent());
  }
}

TEST(Parent, OnlyModelObjectsCanBeParents) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  // Any COM object that is not a model object would do; this one is easy to create.
  CComPtr<ICreateErrorInfo> foreign;
  ASSERT_EQ(CreateErrorInfo(&foreign), S_OK);
  CComPtr<_IIntBase> internal = node.As<_IIntBase>();
  EXPECT_EQ(internal->put_Parent(foreign), E_INVALIDARG);
  EXPECT_EQ(internal->put_Parent(nullptr), S_OK);
}

TEST(IntBase, IdAndDefaults) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  CComPtr<_IIntBase> internal = node.As<_IIntBase>();
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->put_ID(7), S_OK);
  EXPECT_EQ(static_cast<Node*>(node.Get())->Id(), 7);
  EXPECT_EQ(internal->UnInit(), S_OK);
  EXPECT_EQ(node->get_ObjectType(nullptr), VYX_E_NULL_POINTER);
}

TEST(SupportErrorInfo, SharedAnswer) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  CComPtr<ISupportErrorInfo> support = node.As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  // The interface a class adds itself, here INode, is answered with S_FALSE, as is the internal
  // _IIntBase.
  const std::pair<IID, HRESULT> cases[] = {
      {IVyxBase::iid, S_OK},     {IID_IVyxSystem, S_OK}, {IVyxColl::iid, S_OK},
      {IVyxCollFull::iid, S_OK}, {INode::iid, S_FALSE},  {_IIntBase::iid, S_FALSE},
  };
  for (const auto& [iid, answer] : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), answer);
}

TEST(Dispatch, MinimalAnswers) {
  CComPtr<INode> node;
  ASSERT_EQ(quendo::CreateChild<Node>(nullptr, &node), S_OK);
  // The 9 must be overwritten with 0, just as the id below goes from 0 to DISPID_UNKNOWN.
  UINT count = 9;
  EXPECT_EQ(node->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(node->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  OLECHAR nameText[] = u"Name";
  LPOLESTR names[] = {nameText};
  DISPID id = 0;
  EXPECT_EQ(node->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(node->Invoke(500, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

}  // namespace
