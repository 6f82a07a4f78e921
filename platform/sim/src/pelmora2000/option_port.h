// The FPGA's option and flash port: a command byte (register 120) and a
// data byte (register 121) reach the Pxm46 output option's memory, the
// unit's flash (JEDEC command cycles) and the FPGA version.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::pelmora2000 {

class OptionPort {
 public:
  static constexpr std::size_t kMemorySamples = 0x40000;
  static constexpr std::size_t kFlashBytes = 0x80000;
  static constexpr std::uint32_t kSectorBytes = 0x10000;
  static constexpr std::uint8_t kPxm46Id = 0x46;

  OptionPort(bool pxm46, std::uint8_t fpgaVersion);

  void command(std::uint8_t value);
  void data(std::uint8_t value);
  std::uint8_t read() const { return latch_; }
  // Master clock 4 then 0: the option forgets any half-done command.
  void reset();

  const std::vector<std::uint16_t>& memory() const { return memory_; }
  std::uint32_t limit() const { return limit_; }
  std::uint8_t enable() const { return enable_; }
  std::size_t samplesLoaded() const { return loaded_; }
  std::uint8_t flashByte(std::uint32_t address) const { return flash_[address % kFlashBytes]; }
  void setFlashByte(std::uint32_t address, std::uint8_t value) { flash_[address % kFlashBytes] = value; }

 private:
  enum class Option : std::uint8_t { Off, Command, Limit, Samples };

  void optionData(std::uint8_t value);
  void writeCycle();

  const bool pxm46_;
  const std::uint8_t fpgaVersion_;
  std::uint8_t latch_ = 0;
  std::uint8_t enable_ = 0;
  // Pxm46.
  Option option_ = Option::Off;
  std::vector<std::uint16_t> memory_;
  std::uint32_t limit_ = 0;
  int limitBytes_ = 0;
  std::size_t loaded_ = 0;
  bool lowHalf_ = true;
  std::uint8_t lowByte_ = 0;
  // Flash: command 3 loads three address bytes, then a data byte.
  std::uint8_t lastCommand_ = 0;
  int addressBytes_ = 0;
  std::uint32_t address_ = 0;
  std::uint8_t byte_ = 0;
  int jedecStep_ = 0;  // unlock cycles seen
  bool programNext_ = false;
  bool eraseArmed_ = false;
  std::vector<std::uint8_t> flash_;
};

}  // namespace sim::pelmora2000
