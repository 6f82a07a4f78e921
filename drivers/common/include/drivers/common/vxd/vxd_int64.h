// The 64-bit integer of the 9x drivers' time routines: a magnitude and a
// sign, with zero always positive. Held in a native 64-bit magnitude; the
// results are those of the three-word form the VxDs keep (low word, high
// word, positive flag).
#pragma once

#include <compare>
#include <cstdint>

namespace drivers::common {

class VxdInt64 {
 public:
  constexpr VxdInt64() = default;
  static constexpr VxdInt64 FromUnsigned(std::uint32_t value) { return VxdInt64(value, true); }
  static constexpr VxdInt64 FromSigned(std::int32_t value) {
    const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{value})
                                              : static_cast<std::uint64_t>(value);
    return VxdInt64(magnitude, value >= 0);
  }
  static constexpr VxdInt64 FromParts(std::uint32_t low, std::uint32_t high, bool positive) {
    return VxdInt64(std::uint64_t{high} << 32 | low, positive);
  }

  constexpr std::uint32_t low() const { return static_cast<std::uint32_t>(magnitude_); }
  constexpr std::uint32_t high() const { return static_cast<std::uint32_t>(magnitude_ >> 32); }
  constexpr std::uint64_t magnitude() const { return magnitude_; }
  constexpr bool positive() const { return positive_; }

  // Sign-magnitude sums and differences; a value that crosses zero changes sign.
  VxdInt64 operator+(const VxdInt64& other) const;
  VxdInt64 operator-(const VxdInt64& other) const { return *this + other.Negated(); }
  VxdInt64 operator+(std::uint32_t value) const { return *this + FromUnsigned(value); }
  VxdInt64 operator-(std::uint32_t value) const { return *this - FromUnsigned(value); }
  VxdInt64 operator+(std::int32_t value) const { return *this + FromSigned(value); }
  VxdInt64 operator-(std::int32_t value) const { return *this - FromSigned(value); }
  // The magnitude times the operand, kept to 64 bits; a negative operand flips the sign.
  VxdInt64 operator*(std::uint32_t value) const { return VxdInt64(magnitude_ * value, positive_); }
  VxdInt64 operator*(std::int32_t value) const;
  // The quotient, remainder dropped. By 0 the magnitude is all ones and the sign stays.
  VxdInt64 operator/(std::uint32_t value) const;
  VxdInt64 operator/(std::int32_t value) const;

  std::strong_ordering operator<=>(const VxdInt64& other) const;
  bool operator==(const VxdInt64& other) const { return (*this <=> other) == 0; }
  std::strong_ordering operator<=>(std::uint32_t value) const { return *this <=> FromUnsigned(value); }
  bool operator==(std::uint32_t value) const { return (*this <=> value) == 0; }

  // The low word without its top bit for a positive value, minus the low
  // word for a negative one.
  std::int32_t ToSigned32() const;

 private:
  constexpr VxdInt64(std::uint64_t magnitude, bool positive)
      : magnitude_(magnitude), positive_(positive || magnitude == 0) {}
  VxdInt64 Negated() const { return VxdInt64(magnitude_, !positive_); }

  std::uint64_t magnitude_ = 0;
  bool positive_ = true;
};

// How many 4-KB pages a buffer of `length` bytes spans from `address`.
std::uint32_t PagesSpanned(std::uint32_t address, std::uint32_t length);

}  // namespace drivers::common
