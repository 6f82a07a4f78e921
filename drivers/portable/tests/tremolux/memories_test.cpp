// The unit's EEPROM images through the two-wire bus of the simulated unit:
// identification to card type, the registry cache that spares the image's
// body at the next open, a cache that no longer sums to zero, bounded
// accesses, and a write that completes the header.
#include <numeric>

#include "driver_contract/command_codes.h"
#include "drivers/common/host/registry_value.h"
#include "kernel/caller_buffers.h"
#include "registry/win32_registry.h"
#include "testing/temp_registry.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

constexpr std::uint32_t kRegBinary = 3;
// Relative to the Services key: SetUp creates the same key under its full path, so the two strings
// have to change together.
constexpr char kKeyPath[] = "vorq\\TRMLUX0";

class MemoriesTest : public UnitTest {
 protected:
  // The temporary registry is a member and therefore exists before this runs. The key has to be
  // created and its path stored in the unit before the cache can be read or written through
  // kKeyPath.
  void SetUp() override {
    // The unit's key exists once the unit is configured.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX0", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    unit_.identity.keyPath = kKeyPath;
    ASSERT_TRUE(attach()) << logText();
  }
  // What the next open starts from: a fresh engine.
  void reopen() { unit_.engine = std::make_unique<Tremolux>(); }
  // The buffer starts at the full image size and is cut to the byte count the registry access
  // returns, so the size of the result is the size of the cached value. The last argument false
  // means a read; true writes.
  std::vector<std::uint8_t> cache() {
    std::vector<std::uint8_t> bytes(image::kBytes);
    bytes.resize(common::accessRegistryValue(kKeyPath, "EepromImage_0_0", kRegBinary, bytes.data(), image::kBytes, false));
    return bytes;
  }
  // Tests call this again after reopen() and copy by value any byte they want to compare across
  // it, as the engine is replaced there.
  const Image& mainImage() { return imageStore(unit_).images[0][0]; }
  // Changes two body bytes of the EEPROM so that the image still sums to zero.
  void changeBody() {
    // The sum is taken modulo 256, so one byte up and the next one down cancel even when one
    // wraps: 255 becoming 0 still counts as plus 1.
    sim_.loadEeprom(20, {static_cast<std::uint8_t>(sim_.eepromByte(20) + 1)});
    sim_.loadEeprom(21, {static_cast<std::uint8_t>(sim_.eepromByte(21) - 1)});
  }

  test_support::TempRegistry registry_{"tremolux-images"};
};

TEST_F(MemoriesTest, MainImageNamesTheCardAndFillsTheCache) {
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << logText();
  EXPECT_EQ(imageIdentification(mainImage()), 489u);
  EXPECT_EQ(cardType(unit_, 0, false), 15);
  EXPECT_EQ(engineOf(unit_).mainCardType, 15u);
  EXPECT_TRUE(engineOf(unit_).family516());
  const std::uint16_t used = usedLength(mainImage());
  EXPECT_EQ(byteSum(mainImage()), 0);
  for (std::uint16_t a = 0; a < used; ++a) ASSERT_EQ(mainImage()[a], sim_.eepromByte(a)) << "byte " << a;
  // The cache holds just the used bytes, not the whole image::kBytes array, which is why its size
  // is compared with the used length.
  const std::vector<std::uint8_t> cached = cache();
  ASSERT_EQ(cached.size(), used);
  EXPECT_TRUE(std::equal(cached.begin(), cached.end(), mainImage().begin()));
}

TEST_F(MemoriesTest, NextOpenReadsOnlyTheHeaderWhileTheCacheMatches) {
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u);
  const std::size_t used = usedLength(mainImage());
  // Byte 30 is spoiled further down and has to lie inside the cached part.
  ASSERT_GT(used, 30u);
  changeBody();
  // changeBody() touched the EEPROM alone, so the image in memory still has the old byte. Taking
  // it now, before the engine is replaced, gives the value that tells cache from EEPROM later.
  const std::uint8_t cachedByte = mainImage()[20];

  reopen();
  // The simulator's counter runs on from earlier reads, so each open is measured as a difference.
  std::uint64_t before = sim_.eepromBytesSent();
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u);
  EXPECT_EQ(sim_.eepromBytesSent() - before, image::kHeaderBytes);
  EXPECT_EQ(mainImage()[20], cachedByte) << "the body came from the cache";

  // A cache whose bytes no longer sum to zero forces the full read.
  std::vector<std::uint8_t> spoiled = cache();
  // Flipping the lowest bit moves the byte by one either way, so the sum modulo 256 becomes 1 or
  // 255 and never stays 0.
  spoiled[30] ^= 0x01;
  common::accessRegistryValue(kKeyPath, "EepromImage_0_0", kRegBinary, spoiled.data(),
                              static_cast<std::uint32_t>(spoiled.size()), true);
  reopen();
  before = sim_.eepromBytesSent();
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u);
  // The total is the used length itself, not that plus a header: the header bytes are sent once
  // even when the cache is rejected after they were read.
  EXPECT_EQ(sim_.eepromBytesSent() - before, used);
  EXPECT_EQ(mainImage()[20], sim_.eepromByte(20));
  EXPECT_EQ(cache()[20], sim_.eepromByte(20)) << "the full read refreshed the cache";
  EXPECT_EQ(byteSum(cache()), 0);
}

TEST_F(MemoriesTest, AccessesAreBoundedAndAMalformedImageIsRefused) {
  std::vector<std::uint8_t> bytes(1);
  EXPECT_EQ(eepromReadStruct(unit_, 2046, 0, false, std::span(bytes), false), 0u) << "2047 is accepted";
  // The limit applies to offset plus length. Above, 2046 + 1 = 2047 passes. The flag true selects
  // the second image, which starts at 1024, so here 1023 + 1024 + 1 = 2048 is refused.
  EXPECT_EQ(eepromReadStruct(unit_, 1023, 0, true, std::span(bytes), false), image::kOutOfRange) << "2048 is not";
  EXPECT_EQ(eepromReadStruct(unit_, 0, 9, false, std::span(bytes), false), image::kOutOfRange);
  // A header claiming more than the EEPROM holds, over a body that does not sum to zero.
  std::vector<std::uint8_t> bad(image::kHeaderBytes, 0);
  // Bytes 1 and 2 give 0x01E9 = 489, a known identification, so the refusal comes from the length
  // and the sum. Bytes 4 and 5 claim a length of 0xFFFF.
  bad[1] = 0xE9, bad[2] = 0x01, bad[4] = 0xFF, bad[5] = 0xFF;
  sim_.loadEeprom(0, bad);
  EXPECT_FALSE(readImage(unit_, 0, false));
  // Summed as unsigned int and not modulo 256, so a total of 0 proves that every byte is 0.
  EXPECT_EQ(std::accumulate(mainImage().begin(), mainImage().end(), 0u), 0u) << "zeroed";
  EXPECT_EQ(nvrInitMainEEPROM(unit_, false), image::kEepromFailed);
  // The EEPROM still holds the malformed image; the flag is the one thing that differs from the
  // refused call above.
  unit_.Flags = 0x40000000;
  EXPECT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << "the debug mask takes a main unit of no known type";
  EXPECT_EQ(cardType(unit_, 0, false), 15);
}

TEST_F(MemoriesTest, WriteBeyondTheUsedLengthReadsTheGapAndCompletesTheHeader) {
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u);
  const std::uint16_t used = usedLength(mainImage());
  std::vector<std::uint8_t> bytes = {0x11, 0x22, 0x33};
  // Leaves 20 bytes between the old end and the new data. They become part of the image, so they
  // have to be read in before the sum can be completed.
  const unsigned offset = used + 20u;
  ASSERT_EQ(eepromReadStruct(unit_, offset, 0, false, std::span(bytes), true), 0u) << logText();
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(sim_.eepromByte(static_cast<std::uint16_t>(offset + k)), bytes[k]);
  EXPECT_EQ(usedLength(mainImage()), offset + 3);
  // The length is stored low byte first. It is checked on the EEPROM as well as in memory, since
  // the next open starts from the EEPROM's header.
  EXPECT_EQ(sim_.eepromByte(4) | sim_.eepromByte(5) << 8, offset + 3) << "the header on the EEPROM";
  EXPECT_EQ(byteSum(mainImage()), 0);
  EXPECT_GE(sim_.eepromByte(6), 1);  // month 1..12
  EXPECT_LE(sim_.eepromByte(6), 12);
  EXPECT_TRUE(readImage(unit_, 0, false)) << "the EEPROM holds a valid image again";
}

TEST_F(MemoriesTest, HardwareInfoShowsTheImageDateTimeAndSerial) {
  // Date, time and serial (offset 469 for the /516 main unit) in the EEPROM image.
  Image image{};
  for (std::uint16_t a = 0; a < 67; ++a) image[a] = sim_.eepromByte(a);
  // Month, day, years since 1900, hour, minute and second go to bytes 6 to 11, so 103 stands for
  // 2003.
  const std::uint8_t stamp[] = {7, 4, 103, 9, 5, 30};  // 07/04/2003 09:05:30
  std::copy(std::begin(stamp), std::end(stamp), image.begin() + 6);
  const char serial[] = "12A456";
  std::copy(serial, serial + 6, image.begin() + 469);
  const std::uint16_t used = usedLength(image);
  image[4] = static_cast<std::uint8_t>(used);
  image[5] = static_cast<std::uint8_t>(used >> 8);
  image[12] = 0;
  // Byte 12 is the check byte. It is cleared first so that its old value does not enter the sum; a
  // sum of 0x34 then gives 0xCC, and a sum of 0 gives 0x100, which the cast turns into 0.
  image[12] = static_cast<std::uint8_t>(0x100 - byteSum(image));
  // The serial takes bytes 469 to 474, so 475 bytes are the least that carry it to the EEPROM.
  sim_.loadEeprom(0, std::vector<std::uint8_t>(image.begin(), image.begin() + 475));
  ASSERT_EQ(nvrInitMainEEPROM(unit_, false), 0u) << logText();
  // The first argument goes into the position word and the second into the channel word, whatever
  // their names say. The answer starts as "?" so that a buffer left untouched is not taken for a
  // text, and it is copied out before the buffer goes.
  auto text = [&](std::uint32_t channel, std::uint32_t option, std::uint32_t item, std::uint32_t& error) {
    char answer[32] = "?";
    const kernel::ScopedCallerBuffer buffer(answer, sizeof answer);
    Record record =
        run(driver_contract::Command::ADC_HWINFO, Record::with({{HardwareInfo::position, channel},
                                                                {HardwareInfo::channel, option},
                                                                {HardwareInfo::textBuffer, buffer.address()},
                                                                {HardwareInfo::selector, item}}));
    error = record.errorCode();
    return std::string(answer);
  };
  std::uint32_t error = 0;
  EXPECT_EQ(text(1, 0, 0, error), "09:05:30");
  EXPECT_EQ(text(1, 0, 1, error), "07/04/2003");
  EXPECT_EQ(text(1, 0, 9, error), "120456") << "a non-digit reads as 0";
  // Each call overwrites the error, so this is the code of the serial request alone.
  EXPECT_EQ(error, 0u);
  text(9, 0, 9, error);
  EXPECT_EQ(error, 16u) << "no card in bank 1";
}

TEST_F(MemoriesTest, BlockMemIoMovesMemoryBlocksAndImageBytes) {
  // The count is in units of the memory kind: a 32-bit slot per word for kinds 0 and 1, a byte for
  // the EEPROM kinds. The size of the caller's buffer is therefore passed separately.
  auto block = [&](std::uint32_t operation, std::uint32_t kind, std::uint32_t selector, std::uint32_t address,
                   void* data, std::uint32_t count, std::size_t bytes) {
    const kernel::ScopedCallerBuffer buffer(data, bytes);
    return run(driver_contract::Command::BLOCK_MEM_IO, Record::with({{BlockMemIo::operation, operation},
                                                                     {BlockMemIo::kind, kind},
                                                                     {BlockMemIo::selector, selector},
                                                                     {BlockMemIo::address, address},
                                                                     {BlockMemIo::count, count},
                                                                     {BlockMemIo::buffer, buffer.address()}}))
        .errorCode();
  };
  std::uint32_t words[3] = {0x11111, 0x2222, 0x3333};
  EXPECT_EQ(block(1, 0, 0, 0x3800, words, 3, sizeof words), 0u);
  EXPECT_EQ(sim_.dataMemory(0x3800), 0x1111) << "data memory takes the low 16 bits";
  std::uint32_t back[3] = {};
  EXPECT_EQ(block(0, 0, 0, 0x3800, back, 3, sizeof back), 0u);
  EXPECT_EQ(back[2], 0x3333u);
  EXPECT_EQ(block(0, 1, 0, 0x3FFF, back, 2, sizeof back), image::kOutOfRange) << "past the end of program memory";
  std::uint8_t header[13] = {};
  EXPECT_EQ(block(0, 4, 0, 0, header, 13, sizeof header), 0u) << logText();
  for (std::uint16_t a = 0; a < 13; ++a) EXPECT_EQ(header[a], sim_.eepromByte(a));
  // 1020 + 13 = 1033 runs past the 1024 bytes of one image.
  EXPECT_EQ(block(0, 5, 0, 1020, header, 13, sizeof header), image::kOutOfRange);
  std::uint8_t type = 8;
  // For this kind, operation 2 is no erase: it takes a card type in one byte and writes the
  // identification for it into bytes 1 and 2 of the second image, here 0xB0 and 0x01.
  EXPECT_EQ(block(2, 5, 0, 0, &type, 1, 1), 0u);
  EXPECT_EQ(sim_.eepromByte(1024 + 1) | sim_.eepromByte(1024 + 2) << 8, 432) << "type 8 is written as 432";
  EXPECT_EQ(cardType(unit_, 0, true), 8);
  EXPECT_EQ(block(0, 6, 0, 0, header, 1, 1), 128u) << "the network unit's flash file is not served";
}

TEST(CardTypes, IdentificationsBothWays) {
  struct Case {
    std::uint32_t identification;
    std::uint8_t type;
  };
  // 0 means no match in either direction. The two mappings are not inverses: 4527 gives type 7,
  // but type 7 gives 431, and 4527 comes back only from 248.
  for (const Case c : {Case{489, 15}, Case{4527, 7}, Case{4528, 8}, Case{1065, 28}, Case{327810, 252}, Case{999, 0}})
    EXPECT_EQ(cardTypeOfIdentification(c.identification), c.type) << c.identification;
  EXPECT_EQ(identificationOfCardType(247), 4528u);
  EXPECT_EQ(identificationOfCardType(248), 4527u);
  EXPECT_EQ(identificationOfCardType(7), 431u);
  EXPECT_EQ(identificationOfCardType(13), 0u);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
