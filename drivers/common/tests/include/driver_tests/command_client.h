// A test's side of a driver's command interface: one command record through
// DeviceIoControl, and the driver's log read with DEBUG_LOG.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "drivers/common/command_codes.h"
#include "drivers/common/command_record.h"
#include "drivers/common/command_views.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"

namespace driver_tests {

// The reply record; words the driver did not write stay 0xEEEEEEEE.
inline drivers::common::CommandRecord SendCommand(HANDLE handle, drivers::common::Command command,
                                                  drivers::common::CommandRecord record = {}) {
  drivers::common::CommandRecord reply;
  reply.word.fill(0xEEEEEEEE);
  DWORD returned = 0;
  EXPECT_TRUE(kernel::DeviceIoControl(handle, drivers::common::commandCode(command), record.word.data(),
                                      drivers::common::kRecordBytes, reply.word.data(), drivers::common::kRecordBytes,
                                      &returned, nullptr));
  EXPECT_EQ(returned, drivers::common::kRecordBytes);
  return reply;
}

// The driver's log (flag 2: the text), up to 64 KiB.
inline std::string DriverLog(HANDLE handle) {
  using namespace drivers::common::record_views;
  std::string text(64 * 1024, '\0');
  const kernel::ScopedCallerBuffer buffer(text.data(), text.size());
  const drivers::common::CommandRecord reply =
      SendCommand(handle, drivers::common::Command::DEBUG_LOG,
                  drivers::common::CommandRecord::with(
                      {{DebugLogRequest::flags, 0x2},
                       {DebugLogRequest::bufferSize, static_cast<std::uint32_t>(text.size())},
                       {DebugLogRequest::buffer, buffer.address()}}));
  text.resize(std::min<std::size_t>(reply[DebugLogRequest::copied], text.size()));
  return text;
}

}  // namespace driver_tests
