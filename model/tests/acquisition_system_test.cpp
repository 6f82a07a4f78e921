// The system object as a collection of acquisitions: naming, the ways an
// acquisition leaves it, and what it leaves behind when adding fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition/vyx_system.h"
#include "acquisition_test_support.h"
#include "base/create.h"
#include "com/apartment.h"
#include "com/testing/leak_check.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace {

using namespace acquisition_test;

// Both the fake's own class id and the source it names in the error its Init reports.
inline constexpr CLSID CLSID_FakeAcq = com::Guid("0E7B3C51-6D2A-4F8E-9A41-7C5D2B9E1F03");

// An item of the system that records being unsubscribed and can refuse Init.
class FakeAcq final : public quendo::VyxBase<IVyxBase, _IIntAcq> {
 public:
  FakeAcq(std::u16string name, std::vector<std::string>& unsubscribed, HRESULT init = S_OK,
          HRESULT unsubscribe = S_OK)
      : unsubscribed_(unsubscribed), init_(init), unsubscribe_(unsubscribe) {
    SetName(name);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_FakeAcq; }
  HRESULT Init() override {
    // Only a failing `init_` goes through ReportModelError, so that "cannot build" is there as
    // error text when AppendAndInit hands the failure on.
    return FAILED(init_) ? quendo::ReportModelError(init_, CLSID_FakeAcq, IVyxBase::iid, "cannot build") : S_OK;
  }
  HRESULT Unsubscribe() override {
    // The name is recorded before the result is answered, so a fake that refuses to unsubscribe
    // still shows in the list.
    unsubscribed_.push_back(Name().ToUtf8());
    return unsubscribe_;
  }

 private:
  // Belongs to the test, not the fake: the vector must outlive every fake that can still be
  // unsubscribed.
  std::vector<std::string>& unsubscribed_;
  HRESULT init_;
  HRESULT unsubscribe_;
};

// Each test gets its own system in its own apartment. A test's local `unsubscribed` vector dies
// before TearDown releases the system, and that release unsubscribes whatever is still held; so
// tests with fakes close or release the system themselves before they end.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED rather than S_OK, because CoInitializeEx answers S_FALSE on a thread that is
    // already initialised, and that call too must be matched by CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateChild<quendo::VyxSystem>(nullptr, &system_), S_OK);
  }
  void TearDown() override {
    // The system goes first: COM objects have to be let go while their apartment still exists.
    system_.Release();
    CoUninitialize();
  }

  LONG Count() {
    // Starts at -1 so that a count never written cannot pass for an empty system.
    LONG count = -1;
    EXPECT_EQ(system_->get_Count(&count), S_OK);
    return count;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Items count from 1, and the names come back in collection order, which the expected lists
    // rely on.
    for (LONG i = 1; i <= Count(); ++i) {
      CComPtr<IDispatch> item;
      EXPECT_EQ(system_->FetchItem(i, &item), S_OK);
      names.push_back(NameOf(item.As<IVyxBase>()));
    }
    return names;
  }
  // A, B and C; the one named `failing` cannot unsubscribe.
  void AddFakes(std::vector<std::string>& unsubscribed, std::u16string_view failing = u"") {
    for (const char16_t* name : {u"A", u"B", u"C"}) {
      // `failing` is a string view, so this compares characters and not pointers.
      auto fake = com::Make<FakeAcq>(name, unsubscribed, S_OK, failing == name ? E_UNEXPECTED : S_OK);
      ASSERT_EQ(fake->SetParent(system_->GetUnknown()), S_OK);
      ASSERT_EQ(system_->AppendAndInit(fake->GetUnknown()), S_OK);
    }
  }

  CComPtr<quendo::VyxSystem> system_;
};

TEST_F(SystemTest, EveryWayOutUnsubscribesExactlyWhatLeaves) {
  struct Case {
    const char* what;
    std::function<HRESULT(quendo::VyxSystem&)> remove;
    HRESULT result;
    std::vector<std::string> left;
    std::vector<std::string> unsubscribed;
  };
  // Three results here are easy to miss: "c" removes C, so names match without regard to case; a
  // name that matches nothing still answers S_OK; and index 4 of three items is an error that
  // removes nothing.
  const Case cases[] = {
      {"RemoveByIndex", [](auto& s) { return s.RemoveByIndex(2); }, S_OK, {"A", "C"}, {"B"}},
      {"RemoveByName", [](auto& s) { return s.RemoveByName(CComBSTR(u"c")); }, S_OK, {"A", "B"}, {"C"}},
      {"RemoveByName, no match", [](auto& s) { return s.RemoveByName(CComBSTR(u"D")); }, S_OK, {"A", "B", "C"}, {}},
      {"RemoveByIndex, out of range",
       [](auto& s) { return s.RemoveByIndex(4); },
       VYX_E_INDEX_OUT_OF_RANGE,
       {"A", "B", "C"},
       {}},
      {"RemoveAll", [](auto& s) { return s.RemoveAll(); }, S_OK, {}, {"A", "B", "C"}},
      {"Close", [](auto& s) { return s.Close(); }, S_OK, {}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs a full A, B, C again, so the former system is let go and a new one built.
    system_.Release();
    ASSERT_EQ(quendo::CreateChild<quendo::VyxSystem>(nullptr, &system_), S_OK);
    std::vector<std::string> unsubscribed;
    AddFakes(unsubscribed);
    EXPECT_EQ(c.remove(*system_), c.result);
    TakeError();
    EXPECT_EQ(Names(), c.left);
    // Has to be compared before the Close below, which unsubscribes what is left: after
    // RemoveByIndex(2) the list is just B, and Close would add A and C.
    EXPECT_EQ(unsubscribed, c.unsubscribed);
    system_->Close();
  }
}

// An acquisition that cannot stop listening does not stop the others, and
// the way out reports it.
TEST_F(SystemTest, AFailedUnsubscribeIsReportedAfterEveryAcquisitionIsLetGo) {
  struct Case {
    const char* what;
    std::function<HRESULT(quendo::VyxSystem&)> remove;
    std::vector<std::string> left;
    std::vector<std::string> unsubscribed;
  };
  // No result column, since every way out must answer B's own E_UNEXPECTED. B sits in the middle,
  // so C in the RemoveAll and Close lists proves that the loop went on past the failure.
  const Case cases[] = {
      {"RemoveByIndex", [](auto& s) { return s.RemoveByIndex(2); }, {"A", "C"}, {"B"}},
      {"RemoveByName", [](auto& s) { return s.RemoveByName(CComBSTR(u"b")); }, {"A", "C"}, {"B"}},
      {"RemoveAll", [](auto& s) { return s.RemoveAll(); }, {}, {"A", "B", "C"}},
      {"Close", [](auto& s) { return s.Close(); }, {}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_.Release();
    ASSERT_EQ(quendo::CreateChild<quendo::VyxSystem>(nullptr, &system_), S_OK);
    std::vector<std::string> unsubscribed;
    AddFakes(unsubscribed, u"B");
    EXPECT_EQ(c.remove(*system_), E_UNEXPECTED);
    const ReportedError error = TakeError();
    // The fake returns a bare code without reporting any text, so this description and the
    // interface id below come from the system.
    EXPECT_EQ(error.description, "An acquisition could not stop listening to its scan list.");
    EXPECT_EQ(error.interfaceId, IVyxSystem::iid);
    EXPECT_EQ(Names(), c.left);
    EXPECT_EQ(unsubscribed, c.unsubscribed);
    system_->Close();
    TakeError();
  }
}

TEST_F(SystemTest, FinalReleaseUnsubscribesEveryAcquisition) {
  std::vector<std::string> unsubscribed;
  AddFakes(unsubscribed);
  // Drops the test's reference without calling Close first. The fakes have the system as their
  // parent, so this passes only if that link does not keep the system alive.
  system_.Release();
  EXPECT_EQ(unsubscribed, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(SystemTest, FailedInitLeavesNothingBehind) {
  std::vector<std::string> unsubscribed;
  AddFakes(unsubscribed);
  auto broken = com::Make<FakeAcq>(u"X", unsubscribed, VYX_E_OUT_OF_MEMORY);
  ASSERT_EQ(broken->SetParent(system_->GetUnknown()), S_OK);
  EXPECT_EQ(system_->AppendAndInit(broken->GetUnknown()), VYX_E_OUT_OF_MEMORY);
  EXPECT_EQ(TakeErrorText(), "cannot build") << "the failure's own text reaches the caller";
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  // X is unsubscribed once although its Init failed, while A, B and C stay subscribed. Checked
  // before Close, which would add those three.
  EXPECT_EQ(unsubscribed, (std::vector<std::string>{"X"}));
  system_->Close();
}

TEST_F(SystemTest, AcquisitionsAreNamedAfterTheCountWhenAdded) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->Add(&acq), S_OK);
  acq.Release();
  ASSERT_EQ(system_->Add(&acq), S_OK);
  acq.Release();
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  ASSERT_EQ(system_->Add(&acq), S_OK);
  // The number is the count after adding, not a running one: the first two become Acquisition1 and
  // Acquisition2, removing the first leaves one, and the next is again the second. Names can
  // therefore repeat, while the index still tells the two apart.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Acquisition2", "Acquisition2"}));
  LONG index = 0;
  EXPECT_EQ(acq->get_Index(&index), S_OK);
  EXPECT_EQ(index, 2);
  system_->Close();
}

TEST_F(SystemTest, RemovedAcquisitionNoLongerListensToItsScanList) {
  CComPtr<IAcq> kept, removed;
  ASSERT_EQ(system_->Add(&kept), S_OK);
  ASSERT_EQ(system_->Add(&removed), S_OK);
  ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  const CComVariant idle(LONG{asIdle});
  // `removed` keeps the acquisition alive after it has left the system, so its scan list can still
  // be fired at; the 0 against 1 for `kept` shows the subscription is gone.
  EXPECT_EQ(FireScanListStateEvent(removed, quendo::scan_list_state_events::kAcqStateChanged, idle), 0);
  EXPECT_EQ(FireScanListStateEvent(kept, quendo::scan_list_state_events::kAcqStateChanged, idle), 1);
  system_->Close();
}

TEST_F(SystemTest, CloseLeavesANamelessSystemThatCanStillAdd) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->Add(&acq), S_OK);
  EXPECT_EQ(system_->Close(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(NameOf(system_), "");
  // The test's pointer outlived Close, so closing must cope with an acquisition that is still
  // referenced from outside.
  acq.Release();
  ASSERT_EQ(system_->Add(&acq), S_OK);
  // With the count back at 0, numbering starts again at 1.
  EXPECT_EQ(NameOf(acq), "Acquisition1");
  system_->Close();
}

TEST_F(SystemTest, HighSecurityIsAOneOrZeroFlag) {
  // Any nonzero value reads back as 1, even -1, which is VARIANT_TRUE; a caller comparing the
  // answer with VARIANT_TRUE would get a mismatch.
  for (const auto& [put, read] : {std::pair<VARIANT_BOOL, VARIANT_BOOL>{5, 1}, {0, 0}, {-1, 1}}) {
    EXPECT_EQ(system_->put_HighSecurityEnabled(put), S_OK);
    // 7 is neither expected answer, so a getter that leaves the value unwritten fails.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(system_->get_HighSecurityEnabled(&value), S_OK);
    EXPECT_EQ(value, read) << put;
  }
}

TEST_F(SystemTest, NullOutParametersAnswerWithoutErrorInformation) {
  const HRESULT results[] = {
      system_->Add(nullptr),
      system_->get_Version(nullptr),
      system_->get_HighSecurityEnabled(nullptr),
      system_->get_Parent(nullptr),
      system_->LoadAcq(CComBSTR(u"x.xml"), nullptr),
      system_->get_RemoteDevices(nullptr),
  };
  for (HRESULT hr : results) EXPECT_EQ(hr, VYX_E_NULL_POINTER);
  // Read once after all the calls, so error text left behind by any of them would show here.
  EXPECT_EQ(TakeErrorText(), "");
}

}  // namespace
