#include "number_parse.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "apply/leading_number.h"
#include "com/model_client.h"

namespace lumetra::properties {

// The grid's own reading of a cell's number; a number beyond a double is
// refused as any other overflow.
double LeadingNumber(QStringView text) {
  try {
    return lumetra::LeadingNumber(text.toString());
  } catch (const std::overflow_error&) {
    com::RefuseOverflow();
  }
}

LONG WholeNumber(double value) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(mode);
  if (!(rounded >= std::numeric_limits<LONG>::min() && rounded <= std::numeric_limits<LONG>::max()))
    com::RefuseOverflow();
  return static_cast<LONG>(rounded);
}

float SingleNumber(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) com::RefuseOverflow();
  return static_cast<float>(value);
}

}  // namespace lumetra::properties
