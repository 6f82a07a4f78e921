// A test's side of a driver's command interface: one command record through
// DeviceIoControl, and the driver's log read with DEBUG_LOG.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"

namespace driver_tests {

// The reply record; words the driver did not write stay 0xEEEEEEEE.
inline driver_contract::CommandRecord SendCommand(HANDLE handle, driver_contract::Command command,
                                                  driver_contract::CommandRecord record = {}) {
  driver_contract::CommandRecord reply;
  reply.word.fill(0xEEEEEEEE);
  DWORD returned = 0;
  EXPECT_TRUE(kernel::DeviceIoControl(handle, driver_contract::commandCode(command), record.word.data(),
                                      driver_contract::kRecordBytes, reply.word.data(), driver_contract::kRecordBytes,
                                      &returned, nullptr));
  EXPECT_EQ(returned, driver_contract::kRecordBytes);
  return reply;
}

// The driver's log (flag 2: the text), up to 64 KiB.
inline std::string DriverLog(HANDLE handle) {
  using namespace driver_contract::record_views;
  std::string text(64 * 1024, '\0');
  const kernel::ScopedCallerBuffer buffer(text.data(), text.size());
  const driver_contract::CommandRecord reply = SendCommand(
      handle, driver_contract::Command::DEBUG_LOG,
      driver_contract::CommandRecord::with({{DebugLogRequest::flags, 0x2},
                                            {DebugLogRequest::bufferSize, static_cast<std::uint32_t>(text.size())},
                                            {DebugLogRequest::buffer, buffer.address()}}));
  text.resize(std::min<std::size_t>(reply[DebugLogRequest::copied], text.size()));
  return text;
}

}  // namespace driver_tests
