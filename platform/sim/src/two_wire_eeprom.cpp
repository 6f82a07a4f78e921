/*
 * Plays the device end of the two-wire bus, one change of line levels at a time. A change becomes
 * either a start or stop condition or a clock edge: rising edges sample bits, falling edges move
 * the phase on and set what the device drives. Received bytes are taken in the order device,
 * address, data, which a start begins anew. The address counter survives a start, so a read goes
 * on from where an earlier transfer left it.
 */
#include "two_wire_eeprom.h"

namespace sim {

void TwoWireEeprom::load(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) memory_[address++ % kSize] = b;
}

void TwoWireEeprom::drive(bool clock, bool data) {
  // Only a data change with the clock high before and after counts here; a call that moves both
  // lines is a clock edge, sampled at the new data level.
  if (clock_ && clock && hostData_ != data) {
    hostData_ = data;
    if (!data) {
      start();
    } else {  // stop
      phase_ = Phase::Idle;
      deviceData_ = true;
    }
    return;
  }
  const bool rose = !clock_ && clock;
  const bool fell = clock_ && !clock;
  clock_ = clock;
  hostData_ = data;
  if (rose) clockRose();
  if (fell) clockFell();
}

void TwoWireEeprom::start() {
  phase_ = Phase::Receive;
  expect_ = Expect::Device;
  bit_ = 0;
  shift_ = 0;
  deviceData_ = true;
}

void TwoWireEeprom::clockRose() {
  if (phase_ == Phase::Receive) {
    shift_ = static_cast<std::uint8_t>(shift_ << 1 | (dataLine() ? 1 : 0));
    ++bit_;
  } else if (phase_ == Phase::AckIn) {
    hostAcked_ = !dataLine();
  }
}

void TwoWireEeprom::clockFell() {
  switch (phase_) {
    case Phase::Idle: break;
    case Phase::Receive:
      // The clock's fall after a start finds no bits counted and decodes nothing.
      if (bit_ == 8) received(shift_);
      break;
    case Phase::AckOut:
      deviceData_ = true;
      bit_ = 0;
      shift_ = 0;
      if (reading_) {
        phase_ = Phase::Send;
        deviceData_ = (memory_[pointer_] & 0x80) != 0;
      } else {
        phase_ = Phase::Receive;
      }
      break;
    case Phase::Send:
      if (++bit_ < 8) {
        deviceData_ = ((memory_[pointer_] >> (7 - bit_)) & 1) != 0;
      } else {
        deviceData_ = true;  // released for the host's acknowledge
        phase_ = Phase::AckIn;
        ++bytesSent_;
      }
      break;
    case Phase::AckIn:
      if (hostAcked_) {
        pointer_ = static_cast<std::uint16_t>((pointer_ + 1) % kSize);
        bit_ = 0;
        phase_ = Phase::Send;
        deviceData_ = (memory_[pointer_] & 0x80) != 0;
      } else {
        phase_ = Phase::Idle;  // the host ends the read with a stop
      }
      break;
  }
}

void TwoWireEeprom::received(std::uint8_t value) {
  switch (expect_) {
    case Expect::Device:
      if ((value & 0xF0) != 0xA0 || busy_) {  // not this device, or busy: no acknowledge
        phase_ = Phase::Idle;
        return;
      }
      reading_ = (value & 1) != 0;
      // Device byte 0xA6 gives 0x06 << 7 = 0x300; address byte 0x25 then makes the pointer 0x325.
      if (!reading_) block_ = static_cast<std::uint16_t>((value & 0x0E) << 7);
      expect_ = Expect::Address;
      break;
    case Expect::Address:
      pointer_ = static_cast<std::uint16_t>(block_ | value);
      expect_ = Expect::Data;
      break;
    case Expect::Data:
      memory_[pointer_] = value;
      // Only the low four bits count up: after 0x32F comes 0x320.
      pointer_ = static_cast<std::uint16_t>((pointer_ & ~(kPage - 1)) | ((pointer_ + 1) & (kPage - 1)));
      break;
  }
  deviceData_ = false;  // acknowledge
  phase_ = Phase::AckOut;
}

}  // namespace sim
