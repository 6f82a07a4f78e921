// Interfaces handed to another thread with com::Marshalled.
#include "apartment_test_support.h"
#include "com/marshal.h"

namespace apartment_test {
namespace {

class MarshalledTest : public StaOwnerTest {
 protected:
  // Marshals a new object whose only reference is then the holder's.
  void MarshalNewTarget() {
    auto target = com::Make<TestTarget>(&destroyedOn_);
    ASSERT_EQ(com::Marshal<ITestTarget>(target.Get(), &marshalled_), S_OK);
  }

  const long liveBefore_ = com::LiveObjectCount();
  std::atomic<DWORD> destroyedOn_{0};
  com::Marshalled<ITestTarget> marshalled_;
};

TEST_F(MarshalledTest, CallsAndTheLastReleaseRunOnTheOwner) {
  MarshalNewTarget();
  std::atomic<DWORD> ranOn{0};
  Worker& worker = Spawn(COINIT_MULTITHREADED, [&]() -> HRESULT {
    auto moved = std::move(marshalled_);  // the holder now lives on this thread
    const HRESULT hr = moved.Call([&](ITestTarget* target) {
      ranOn = GetCurrentThreadId();
      return target->Touch();
    });
    moved.Reset();
    return hr;
  });

  EXPECT_EQ(com::WaitPumping([&] { return destroyedOn_ != 0; }, kBound), S_OK);
  EXPECT_EQ(worker.Result(), S_OK);
  EXPECT_EQ(ranOn.load(), owner_);
  EXPECT_EQ(destroyedOn_.load(), owner_);
  EXPECT_EQ(com::LiveObjectCount(), liveBefore_);
}

TEST_F(MarshalledTest, AReleasePendingWhenTheOwnerLeavesRunsOnTheOwner) {
  MarshalNewTarget();
  WatchPosts();
  Worker& worker = Spawn(COINIT_MULTITHREADED, [&]() -> HRESULT {
    marshalled_.Reset();
    return S_OK;
  });
  ASSERT_EQ(worker.Result(), S_OK) << "a release does not wait for the owner";
  ASSERT_TRUE(posted_.WaitRaised());
  EXPECT_EQ(destroyedOn_.load(), 0u);

  CoUninitialize();
  EXPECT_EQ(destroyedOn_.load(), owner_);
  EXPECT_EQ(com::LiveObjectCount(), liveBefore_);
}

TEST_F(MarshalledTest, AfterTheOwnerEndedCallsFailAndTheReleaseIsDirect) {
  Worker ended(COINIT_APARTMENTTHREADED, [&]() -> HRESULT {
    MarshalNewTarget();
    return S_OK;
  });
  ASSERT_EQ(ended.Result(), S_OK);
  ASSERT_TRUE(marshalled_);
  EXPECT_FALSE(marshalled_.Apartment().IsAlive());

  EXPECT_EQ(marshalled_.Call([](ITestTarget* target) { return target->Touch(); }), RPC_E_DISCONNECTED);
  marshalled_.Reset();
  EXPECT_FALSE(marshalled_);
  EXPECT_EQ(destroyedOn_.load(), GetCurrentThreadId());
  EXPECT_EQ(com::LiveObjectCount(), liveBefore_);
}

}  // namespace
}  // namespace apartment_test
