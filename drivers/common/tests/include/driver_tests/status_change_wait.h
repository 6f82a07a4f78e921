// ADC_STATUS_CHG through the driver host, the same for every driver that
// serves it: the wait a caller asks for is kept, but cancelling the request
// ends it, and the host's pending-request limit cuts it as a time-out.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "kernel/client.h"
#include "testing/host_clock.h"
#include "testing/wait_until.h"

namespace driver_tests {

inline constexpr std::uint32_t kLongestWaitMs = 0xFFFFFFFF;  // 49.7 days

struct StatusChangeAnswer {
  BOOL ok = FALSE;
  DWORD error = 0;
  driver_contract::CommandRecord record;
};

inline StatusChangeAnswer WaitForStatusChange(HANDLE handle, std::uint32_t timeoutMs) {
  using driver_contract::AdcStatusChange;
  StatusChangeAnswer answer;
  answer.record = driver_contract::CommandRecord::with({{AdcStatusChange::timeoutMs, timeoutMs}});
  DWORD returned = 0;
  answer.ok = kernel::DeviceIoControl(handle, driver_contract::commandCode(driver_contract::Command::ADC_STATUS_CHG),
                                      answer.record.word.data(), driver_contract::kRecordBytes,
                                      answer.record.word.data(), driver_contract::kRecordBytes, &returned, nullptr);
  answer.error = answer.ok ? 0 : kernel::GetLastError();
  return answer;
}

// The longest wait, on another thread, ends with the cancelled status once
// the request is cancelled.
inline void ExpectCancellingEndsTheLongestWait(HANDLE handle) {
  WaitForStatusChange(handle, 0);  // takes a change left from the open
  std::atomic<bool> answered{false};
  StatusChangeAnswer answer;
  std::thread caller([&] {
    answer = WaitForStatusChange(handle, kLongestWaitMs);
    answered = true;
  });
  // Nothing runs on the handle until the request has been issued.
  const bool cancelled = test_support::WaitUntil([&] { return kernel::CancelIoEx(handle, nullptr) == TRUE; },
                                                 std::chrono::seconds(10));
  // Not cancelled, the wait would end at the host's limit, as a time-out.
  const bool ended = test_support::WaitUntil([&] { return answered.load(); }, 2 * kernel::kDefaultPendingRequestTimeout);
  caller.join();
  ASSERT_TRUE(cancelled) << "the request never ran";
  ASSERT_TRUE(ended);
  EXPECT_FALSE(answer.ok) << "timed out: " << answer.record[driver_contract::AdcStatusChange::timedOut];
  EXPECT_EQ(answer.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(kernel::CancelIoEx(handle, nullptr), FALSE) << "nothing left running";
}

// The longest wait is cut at the host's limit, answered as a time-out.
inline void ExpectTheHostLimitCutsALongWait(HANDLE handle) {
  constexpr std::chrono::milliseconds kLimit{100};
  WaitForStatusChange(handle, 0);
  kernel::SetPendingRequestTimeout(kLimit);
  const auto started = std::chrono::steady_clock::now();
  const StatusChangeAnswer answer = WaitForStatusChange(handle, kLongestWaitMs);
  const auto waited = std::chrono::steady_clock::now() - started;
  kernel::SetPendingRequestTimeout(kernel::kDefaultPendingRequestTimeout);
  ASSERT_TRUE(answer.ok) << "error " << answer.error;
  EXPECT_EQ(answer.record[driver_contract::AdcStatusChange::timedOut], 1u);
  EXPECT_GE(waited, kLimit);
}

}  // namespace driver_tests
