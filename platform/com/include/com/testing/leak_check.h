// A test listener that fails a test which leaves an error object unread on
// its thread or changes the number of live objects. Include this header in
// one source file of a test program: every test of that program is checked.
#pragma once

#include <gtest/gtest.h>

#include "com/com_ptr.h"
#include "com/error_info.h"

namespace com::testing {

class LeakCheckListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    SetErrorInfo(0, nullptr);  // what an earlier test left was already reported
    liveAtStart_ = LiveObjectCount();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    CComPtr<IErrorInfo> leftover;
    if (GetErrorInfo(0, &leftover) == S_OK) {
      BSTR text = nullptr;
      leftover->GetDescription(&text);
      ADD_FAILURE() << "the test left an unread error object: \"" << BstrToUtf8(text) << '"';
      SysFreeString(text);
    }
    leftover.Release();
    EXPECT_EQ(LiveObjectCount(), liveAtStart_) << "live objects before and after the test differ";
  }

 private:
  long liveAtStart_ = 0;
};

namespace detail {
inline bool InstallLeakCheck() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheckListener);
  return true;
}
inline const bool leakCheckInstalled = InstallLeakCheck();
}  // namespace detail

}  // namespace com::testing
