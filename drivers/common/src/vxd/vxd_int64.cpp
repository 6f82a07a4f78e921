#include "drivers/common/vxd/vxd_int64.h"

#include <limits>

namespace drivers::common {

VxdInt64 VxdInt64::operator+(const VxdInt64& other) const {
  if (positive_ == other.positive_) return VxdInt64(magnitude_ + other.magnitude_, positive_);
  // Opposite signs: the larger magnitude keeps its sign.
  if (magnitude_ >= other.magnitude_) return VxdInt64(magnitude_ - other.magnitude_, positive_);
  return VxdInt64(other.magnitude_ - magnitude_, other.positive_);
}

VxdInt64 VxdInt64::operator*(std::int32_t value) const {
  const VxdInt64 operand = FromSigned(value);
  return VxdInt64(magnitude_ * operand.magnitude_, positive_ == operand.positive_);
}

VxdInt64 VxdInt64::operator/(std::uint32_t value) const {
  if (value == 0) return VxdInt64(std::numeric_limits<std::uint64_t>::max(), positive_);
  return VxdInt64(magnitude_ / value, positive_);
}

VxdInt64 VxdInt64::operator/(std::int32_t value) const {
  const VxdInt64 operand = FromSigned(value);
  if (operand.magnitude_ == 0) return VxdInt64(std::numeric_limits<std::uint64_t>::max(), positive_);
  return VxdInt64(magnitude_ / operand.magnitude_, positive_ == operand.positive_);
}

std::strong_ordering VxdInt64::operator<=>(const VxdInt64& other) const {
  if (positive_ != other.positive_) return positive_ ? std::strong_ordering::greater : std::strong_ordering::less;
  return positive_ ? magnitude_ <=> other.magnitude_ : other.magnitude_ <=> magnitude_;
}

std::int32_t VxdInt64::ToSigned32() const {
  if (positive_) return static_cast<std::int32_t>(low() & 0x7FFFFFFFu);
  return static_cast<std::int32_t>(std::uint32_t{0} - low());
}

std::uint32_t PagesSpanned(std::uint32_t address, std::uint32_t length) {
  constexpr std::uint32_t kPage = 4096;
  const std::uint32_t leftInFirst = kPage - (address & (kPage - 1));
  if (length <= leftInFirst) return 1;
  return ((length - leftInFirst - 1) >> 12) + 2;
}

}  // namespace drivers::common
