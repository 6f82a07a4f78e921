// The library's default: each failure is reported on standard error,
// naming the call and the number. Its own program, as nothing can bring the
// default back once a test has switched it off.
#include <gtest/gtest.h>

#include <string>

#include "vorq/vorq.h"

namespace {

TEST(DefaultReportTest, FailuresGoToStandardErrorUntilSwitchedOff) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vyxClose(7), VYX_ERROR_BAD_HANDLE);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("vyxClose"), std::string::npos) << report;
  EXPECT_NE(report.find("error 90"), std::string::npos) << report;

  vyxSetDefaultErrorHandler(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vyxClose(7), VYX_ERROR_BAD_HANDLE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
