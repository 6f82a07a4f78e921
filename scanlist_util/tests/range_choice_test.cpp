// The range choice over a channel's ranges by position, and the table of the
// kinds of analog input it serves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"
#include "quendo/modules_tqm.h"
#include "range_choice.h"
#include "range_kinds.h"

namespace scanlist_util {
namespace {

// Checks the range choice on plain numbers, with no device or model behind it, and then the table
// that says which kinds of analog input are given a range. FixedRanges stands in for a channel's
// ranges, so each case can state its limits and the position it expects. The table is tested from
// both sides: the kinds it must hold, with their interfaces, and kinds it must not hold.
struct Limits {
  float minimum;
  float maximum;
};

// Ranges as plain limits, in the model's order.
class FixedRanges final : public RangeReader {
 public:
  explicit FixedRanges(std::vector<Limits> ranges) : ranges_(std::move(ranges)) {}
  long Count() override { return static_cast<long>(ranges_.size()); }
  // Positions count from 1, so position 1 reads element 0; at() throws for 0 or for a position
  // past the end, so a choice that reads outside the list fails the test.
  float Minimum(long position) override { return ranges_.at(static_cast<std::size_t>(position - 1)).minimum; }
  float Maximum(long position) override { return ranges_.at(static_cast<std::size_t>(position - 1)).maximum; }

 private:
  std::vector<Limits> ranges_;
};

// Positions 1 to 3 are bipolar and 4 to 6 unipolar, each group from widest to narrowest.
const std::vector<Limits> kVoltageCard = {{-5, 5}, {-2.5f, 2.5f}, {-1.25f, 1.25f}, {0, 10}, {0, 5}, {0, 2.5f}};

struct ChoiceCase {
  const char* name;
  std::vector<Limits> ranges;
  float minimum;
  float maximum;
  long expected;  // position, 0 for none
};

TEST(ChooseRange, SelectsTheNarrowestRangeOfTheDataPolarityThatHoldsIt) {
  // A minimum of 0 counts as unipolar, a negative one as bipolar. For -0.4 to 1 V, positions 1 to
  // 3 all hold the data and 3, up to 1.25 V, is the narrowest. For 0 to 12 V no range holds it, so
  // the widest unipolar one, position 4, is expected.
  const ChoiceCase cases[] = {
      {"unipolar 3.1 V", kVoltageCard, 0.0f, 3.1f, 5},
      {"unipolar 7 V", kVoltageCard, 0.0f, 7.0f, 4},
      {"unipolar 12 V: nothing holds it, the widest unipolar", kVoltageCard, 0.0f, 12.0f, 4},
      {"bipolar -0.4 to 1 V", kVoltageCard, -0.4f, 1.0f, 3},
      {"bipolar -3 V", kVoltageCard, -3.0f, 1.0f, 1},
      {"bipolar beyond every range: the first", kVoltageCard, -9.0f, 1.0f, 1},
      {"a bound equal to a range's maximum is held", kVoltageCard, 0.0f, 2.5f, 6},
      {"one range, whatever the data", {{-1, 1}}, -7.0f, 7.0f, 1},
      {"all unipolar and negative data: the first", {{0, 10}, {0, 5}, {0, 1}}, -0.5f, 0.5f, 1},
      {"all unipolar and positive data", {{0, 10}, {0, 5}, {0, 1}}, 0.0f, 4.0f, 2},
      {"the only unipolar range last: every range tested", {{-10, 10}, {-1, 1}, {0, 0.5f}}, -0.2f, 0.3f, 2},
      {"the only unipolar range last, unipolar data", {{-10, 10}, {-1, 1}, {0, 0.5f}}, 0.0f, 0.3f, 3},
      {"no ranges", {}, 0.0f, 1.0f, 0},
  };
  for (const ChoiceCase& c : cases) {
    FixedRanges ranges(c.ranges);
    EXPECT_EQ(ChooseRange(ranges, c.minimum, c.maximum), c.expected) << c.name;
  }
}

// Every kind of the table asks its channels for the interface named after
// it; the kinds whose channels convert otherwise keep their ranges.
TEST(RangeKinds, TheTwentyThreeKindsAndTheirChannelInterfaces) {
  struct Row {
    AnalogInputType type;
    IID channelInterface;
  };
  const Row expected[] = {
      {aitDirect, IDirectAIChannel::iid},
      {aitPxm4, IPxm4Channel::iid},
      {aitPxm8, IPxm8Channel::iid},
      {aitPxm9, IPxm9Channel::iid},
      {aitPxm12, IPxm12Channel::iid},
      {aitPxm13, IPxm13Channel::iid},
      {aitPxm15, IPxm15Channel::iid},
      {aitPxm16, IPxm16Channel::iid},
      {aitPxm17, IPxm17Channel::iid},
      {aitPxm18, IPxm18Channel::iid},
      {aitPxm43, IPxm43Channel::iid},
      {aitPxm45, IPxm45Channel::iid},
      {aitPxm50, IPxm50Channel::iid},
      {aitPxm51, IPxm51Channel::iid},
      {aitPxm53, IPxm53Channel::iid},
      {aitPxm54, IPxm54Channel::iid},
      {aitPxm70, IPxm70Channel::iid},
      {aitPxm80, IPxm80Channel::iid},
      {aitTqm10, ITqm10Channel::iid},
      {aitTqm10H, ITqm10HChannel::iid},
      {aitTqm10A, ITqm10AChannel::iid},
      {aitTqm14, ITqm14Channel::iid},
      {aitTqm16, ITqm16Channel::iid},
  };
  // With the sizes equal and each distinct type below found, the table has no room for a further
  // kind.
  ASSERT_EQ(RangeKinds().size(), std::size(expected));
  for (const Row& row : expected) {
    const std::optional<RangeKind> kind = FindRangeKind(row.type);
    // Must stop the test here, since the next line reads through the optional.
    ASSERT_TRUE(kind.has_value()) << row.type;
    EXPECT_EQ(kind->channelInterface, row.channelInterface) << row.type;
  }
  // These kinds must have no row, which is what leaves their ranges alone; adding one of them to
  // the table fails here as well as at the size check.
  for (const AnalogInputType kept :
       {aitUnknown, aitPxm7, aitPxm19, aitPxm42, aitPxm44, aitPxm52, aitPxm207, aitPxm81, aitPxm82, aitPxm83,
        aitPxm84, aitPxm90, aitTqm15, aitTqm17, aitTqm18, aitKthAnalogSE, aitKthAnalogDE}) {
    EXPECT_FALSE(FindRangeKind(kept).has_value()) << kept;
  }
}

}  // namespace
}  // namespace scanlist_util
