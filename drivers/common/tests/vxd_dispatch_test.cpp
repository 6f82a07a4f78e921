// The VxD shells' device control: open and close, a caller's buffer too
// short for a record, and a record answered in place.
#include <gtest/gtest.h>

#include <array>

#include "drivers/common/vxd/vxd_dispatch.h"

namespace {

using driver_contract::CommandRecord;
using driver_contract::kRecordBytes;
using drivers::common::serveVxdCommand;

constexpr std::uint32_t kCommandCode = 0x222004;
constexpr std::uint32_t kUntouched = 0xA5A5A5A5;

TEST(VxdDispatch, OnlyAWholeRecordIsServed) {
  struct Case {
    const char* what;
    std::uint32_t code;
    std::uint32_t inBytes;
    std::uint32_t answer;
    bool served;
  };
  const Case cases[] = {
      {"open", vmm::kDiocOpen, 0, vmm::kVxdSuccess, false},
      {"close", vmm::kDiocCloseHandle, 0, vmm::kVxdSuccess, false},
      {"no buffer", kCommandCode, 0, vmm::kVxdFailure, false},
      {"one word short", kCommandCode, kRecordBytes - 4, vmm::kVxdFailure, false},
      {"a record", kCommandCode, kRecordBytes, vmm::kVxdSuccess, true},
      {"more than a record", kCommandCode, kRecordBytes + 8, vmm::kVxdSuccess, true},
  };
  for (const Case& c : cases) {
    std::array<std::uint32_t, kRecordBytes / 4 + 2> buffer;
    buffer.fill(kUntouched);
    vmm::DiocParams params;
    params.ioControlCode = c.code;
    params.inBuffer = c.inBytes != 0 ? buffer.data() : nullptr;
    params.inBufferBytes = c.inBytes;
    std::uint32_t servedCode = 0;
    const std::uint32_t answer = serveVxdCommand(params, [&](std::uint32_t code, CommandRecord& record) {
      servedCode = code;
      EXPECT_EQ(record.errorCode(), 0u);
      record.errorCode() = 2;
      record.word[5] = 7;
    });
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(servedCode, c.served ? c.code : 0u) << c.what;
    EXPECT_EQ(buffer[0], c.served ? 2u : kUntouched) << c.what;  // errorCode
    EXPECT_EQ(buffer[5], c.served ? 7u : kUntouched) << c.what;
    EXPECT_EQ(buffer[kRecordBytes / 4], kUntouched) << c.what;  // nothing past the record
  }
}

}  // namespace
