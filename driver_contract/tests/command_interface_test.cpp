#include <gtest/gtest.h>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/error_numbers.h"

namespace driver_contract {
namespace {

TEST(DriverCommandCodes, EveryCommandRoundTripsThroughItsCode) {
  for (std::uint32_t n = 0; n < kCommandCount; ++n) {
    const auto command = static_cast<Command>(n);
    EXPECT_EQ(commandCode(command), 0x50002400u + 4 * n);
    EXPECT_EQ(commandFromCode(commandCode(command)), command);
  }
}

TEST(DriverCommandCodes, CodesOutsideTheRangeOrBetweenCommandsAreNoCommand) {
  for (const std::uint32_t code : {0x500023FCu, 0x500024A8u, 0x50002401u, 0x50002402u, 0x500024A3u, 0u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(commandFromCode(code).has_value()) << std::hex << code;
  }
}

TEST(DriverCommandCodes, NamesAndLogNames) {
  EXPECT_EQ(commandName(Command::REG_READ), "REG_READ");
  EXPECT_EQ(commandName(Command::ADC_STATUS_CHG), "ADC_STATUS_CHG");
  EXPECT_EQ(commandName(Command::DEBUG_LOG), "DEBUG_LOG");
  EXPECT_EQ(commandLogName(40), "BLOCK_MEM_IO");
  // The log's table stops before DEBUG_LOG.
  EXPECT_EQ(commandLogName(41), "Unknown");
  EXPECT_EQ(commandLogName(1000), "Unknown");
}

TEST(DriverCommandRecord, IsTwentySixLittleEndianWords) {
  std::array<std::byte, kRecordBytes> bytes{};
  bytes[0] = std::byte{0x30};
  bytes[4 * 25 + 3] = std::byte{0x12};
  CommandRecord record = CommandRecord::fromBytes(bytes);
  EXPECT_EQ(record.errorCode(), 0x30u);
  EXPECT_EQ(record.word.back(), 0x12000000u);
  record[kParameterWord] = 0x01020304;
  record.toBytes(bytes);
  EXPECT_EQ(bytes[4], std::byte{0x04});
  EXPECT_EQ(bytes[7], std::byte{0x01});
}

TEST(DriverErrorNumbers, SharedNumbersKnowTheirMeaning) {
  EXPECT_EQ(errorMeaning(48), "a caller's buffer cannot be locked");
  EXPECT_EQ(errorMeaning(2), "the unit is not online");
  EXPECT_EQ(errorMeaning(1011), "called from a virtual machine other than the system one");
  EXPECT_EQ(errorMeaning(5), "");
}

TEST(DriverErrorNumbers, EachFamilyHasItsNotSupportedNumber) {
  EXPECT_EQ(notSupportedNumber(DriverFamily::Tremolux), 67u);
  EXPECT_EQ(notSupportedNumber(DriverFamily::Pelmora2k), 128u);
  EXPECT_EQ(notSupportedNumber(DriverFamily::Board), 43u);
}

}  // namespace
}  // namespace driver_contract
