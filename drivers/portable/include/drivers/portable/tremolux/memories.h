// The unit's EEPROM images (main unit bank 0, expansion modules banks 1..8;
// per bank a module image and an option image), the card types their
// identifications name, and the main unit's two-wire EEPROM bus.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drivers/portable/tremolux/dsp_link.h"

namespace drivers::portable::tremolux {

namespace image {
inline constexpr std::size_t kBytes = 3840;
inline constexpr std::size_t kHeaderBytes = 13;
inline constexpr unsigned kBanks = 9;
inline constexpr std::uint16_t kOptionBase = 1024;    // EEPROM address of the option image
inline constexpr std::uint32_t kEepromBytes = 2048;   // one bank's EEPROM
inline constexpr std::size_t kUsedLength = 4, kChecksum = 12;
inline constexpr std::uint32_t kOutOfRange = 17, kEepromFailed = 120;
}  // namespace image

using Image = std::array<std::uint8_t, image::kBytes>;

struct ImageStore {
  // [bank][0 module, 1 option]
  std::array<std::array<Image, 2>, image::kBanks> images{};
  std::array<bool, image::kBanks> present{};
  // Failure bits of the last image operation (values 1..4 on the main unit).
  std::uint8_t eepromFailure = 0;
  // Unit register 7 as the two-wire bus last drove it (0x80 clock, 0x40 data).
  std::uint8_t twoWireShadow = 0xC0;
  bool expansionBypass = false;
  // Each expansion bank's read-back trim, kept from its last calibration.
  struct Trim {
    std::uint16_t gain = 0x8000;
    std::int16_t offset = 0;
  };
  std::array<Trim, image::kBanks> trims{};
  // The channel the modules' answers are taken on (9, or another expansion
  // position's while the control lines are tested).
  unsigned readBackChannel = 9;
};

// The digital ports' shadows: the last 16-bit value DIO_WRITE wrote, and
// unit register 12 (bits 1..2 the port mode).
struct DigitalPorts {
  std::uint16_t outputShadow = 0;
  std::uint8_t portConfig = 0;
};

ImageStore& imageStore(Unit& unit);

// ---- card identification ----
std::uint8_t cardTypeOfIdentification(std::uint32_t identification);
std::uint32_t identificationOfCardType(std::uint8_t cardType);
std::uint32_t imageIdentification(const Image& image);
// The card type of a bank's module or option image, with the bypass switch
// and the debug-mask override of a main unit without a known type.
std::uint8_t cardType(Unit& unit, unsigned bank, bool option);
bool hasOptionImage(std::uint8_t moduleType);

// ---- image layout ----
// One more than the offset of the last nonzero byte, at least 13.
std::uint16_t usedLength(std::span<const std::uint8_t> image);
std::uint8_t byteSum(std::span<const std::uint8_t> bytes);
// Completes a header: used length over `count` bytes, date and time now, checksum.
void completeHeader(std::span<std::uint8_t> image);

// ---- main-unit two-wire EEPROM ----
// Each returns false and sets the store's failure value when the device
// did not take part (values 1, 2 on writes, 3, 4 on reads).
bool twoWireRead(Unit& unit, std::uint16_t address, std::span<std::uint8_t> bytes);
bool twoWireWrite(Unit& unit, std::uint16_t address, std::span<const std::uint8_t> bytes);

// ---- images ----
// count bytes at offset of a bank's image, read into or written from buffer;
// 0, 17 (out of range) or 120 (EEPROM failure).
std::uint32_t eepromReadStruct(Unit& unit, unsigned offset, unsigned bank, bool option, std::span<std::uint8_t> buffer,
                               bool write);
// Reads a bank's image into the store, from the registry cache when its
// header matches the EEPROM's; false (image zeroed) when no valid image came.
bool readImage(Unit& unit, unsigned bank, bool option, std::size_t count = image::kBytes);
bool writeImage(Unit& unit, unsigned bank, bool option, std::span<std::uint8_t> image);
std::uint32_t writeIdHeader(Unit& unit, unsigned bank, bool option, std::uint8_t cardType);
// Bring-up of the main unit's module (option false) or option image; 0 or 120.
std::uint32_t nvrInitMainEEPROM(Unit& unit, bool option);
// Bring-up of the expansion banks: each module's image (and its option
// card's) in chain order up to the first empty bank; 0 or 120.
std::uint32_t nvrInitExpEEPROM(Unit& unit);

// ---- expansion EEPROMs over the read-back channel ----
// A module answers an EEPROM request as analog levels on the read-back
// channel, which the driver takes through short acquisitions of it.
namespace read_back {
inline constexpr unsigned kChannel = 9;
inline constexpr std::size_t kChunk = 61;  // bytes one acquisition carries
// Failure bits of the store's eepromFailure.
inline constexpr std::uint8_t kNoSamples = 0x01, kHighReference = 0x08, kSecondLevel = 0x10, kLowReference = 0x20,
                              kNoEndMarker = 0x40, kNoStartMarker = 0x80;
}  // namespace read_back
// The read-back mode around a session of expansion EEPROM transfers.
void enterReadBack(Unit& unit);
void leaveReadBack(Unit& unit);
// Measures the bank's start and end markers and trims the read-back channel
// to them; false (failure bits set) when they were not where they belong.
// Bank 0 only clears the bypass switch.
bool calibrateReadBack(Unit& unit, unsigned bank, std::uint16_t base);
// Up to 61 bytes of the selected module's EEPROM at `address` (after
// calibrateReadBack); false with failure bits set when the markers were missing.
bool readBackBytes(Unit& unit, std::uint16_t address, std::span<std::uint8_t> bytes);
// Up to 16 bytes written to the selected module's EEPROM at `address`.
bool writeBackBytes(Unit& unit, std::uint16_t address, std::span<const std::uint8_t> bytes);

}  // namespace drivers::portable::tremolux
