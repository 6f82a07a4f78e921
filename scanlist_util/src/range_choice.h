// The choice of one input range for a measured minimum and maximum, over a
// channel's ranges taken by position. The model orders a channel's ranges
// bipolar first, widest first, then unipolar (Minimum exactly 0.0), widest
// first; with that order the choice is the narrowest range of the data's
// polarity that holds the data.
#pragma once

namespace scanlist_util {

// What the choice reads of a channel's ranges. Each read fetches the range
// afresh; a failed read raises com::ComError.
class RangeReader {
 public:
  virtual long Count() = 0;
  // Limits of the range at `position` (from 1).
  virtual float Minimum(long position) = 0;
  virtual float Maximum(long position) = 0;

 protected:
  ~RangeReader() = default;
};

// True when the range at `position` holds [minimum, maximum], both bounds
// inclusive; reads the range's Maximum first and its Minimum only when that
// holds.
bool RangeContains(RangeReader& ranges, long position, float minimum, float maximum);

// The position (from 1) of the range to select, 0 when there is none. The
// minimum is never above 0.0 (the measurement starts from 0.0): below 0.0
// means bipolar data. A failed read is shown to the user and the candidate of
// that moment is chosen.
long ChooseRange(RangeReader& ranges, float minimum, float maximum);

}  // namespace scanlist_util
