// Absolute channel numbers and the sort of a mixed scan list: two devices,
// the board's direct inputs, a port and a counter channel, entered out of
// order and one channel twice.
#include <algorithm>

#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "road_fixture.h"

namespace scanlist_test {
namespace {

class SortRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    if (HasFatalFailure()) return;
    board_ = AddDevice(dtOstrane2000);
    unit_ = AddDevice(dtPelmora2000);
    ASSERT_TRUE(board_ && unit_);
    input0_ = ChannelAt(AddInput(board_, aitDirect, dbcVyxChannel0), 1);
    input1_ = ChannelAt(AddInput(board_, aitDirect, dbcVyxChannel1), 1);
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(board_->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> card;
    ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0L), &card), S_OK) << TakeErrorText();
    CComPtr<IPorts> ports;
    ASSERT_EQ(card->get_Ports(&ports), S_OK);
    ASSERT_EQ(ports->get_Count(&portCount_), S_OK);
    ASSERT_EQ(ports->get_Item(1, &port_), S_OK);
    CComPtr<ICounters> counters;
    ASSERT_EQ(board_->get_Counters(&counters), S_OK);
    CComPtr<ICounter> counter;
    ASSERT_EQ(counters->Add(dctDirect16bit, dcpCounter0, &counter), S_OK) << TakeErrorText();
    CComPtr<ICounterChannels> counterChannels;
    ASSERT_EQ(counter->get_Channels(&counterChannels), S_OK);
    ASSERT_EQ(counterChannels->get_Count(&counterChannelCount_), S_OK);
    ASSERT_EQ(counterChannels->get_Item(1, &counterChannel_), S_OK);
    unitInput_ = ChannelAt(AddInput(unit_, aitDirect, dbcVyxChannel0), 1);
  }
  void TearDown() override {
    input0_.Release();
    input1_.Release();
    port_.Release();
    counterChannel_.Release();
    unitInput_.Release();
    board_.Release();
    unit_.Release();
    RoadTest::TearDown();
  }

  template <class I>
  void Enter(const CComPtr<I>& channel) {
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }

  CComPtr<IDevice> board_;
  CComPtr<IDevice> unit_;
  CComPtr<IInputChannel> input0_;
  CComPtr<IInputChannel> input1_;
  CComPtr<IPort> port_;
  LONG portCount_ = 0;
  CComPtr<ICounterChannel> counterChannel_;
  LONG counterChannelCount_ = 0;
  CComPtr<IInputChannel> unitInput_;
};

TEST_F(SortRoadTest, NumbersFollowTheWalkAndTheSortOrdersByThem) {
  // The walk: the board's two inputs, its ports, its counter channels, then the unit's input.
  const LONG unitNumber = 3 + portCount_ + counterChannelCount_;
  Enter(unitInput_);
  Enter(counterChannel_);
  Enter(input1_);
  Enter(port_);
  Enter(input0_);
  Enter(input1_);
  const std::vector<LONG> expected = {unitNumber, 3 + portCount_, 2, 3, 1, 2};
  for (LONG position = 1; position <= static_cast<LONG>(expected.size()); ++position) {
    EXPECT_EQ(ScanListLibrary().GetAbsNumber(ScanListObject(), position),
              expected[static_cast<std::size_t>(position - 1)])
        << "position " << position;
  }

  EXPECT_EQ(ScanListLibrary().SortScanList(ScanListObject()), 0);

  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  EXPECT_EQ(Entries(), (std::vector<IUnknown*>{Identity(input0_), Identity(input1_), Identity(input1_),
                                                Identity(port_), Identity(counterChannel_), Identity(unitInput_)}));
}

TEST_F(SortRoadTest, AnEmptyScanListStaysEmpty) {
  EXPECT_EQ(ScanListLibrary().SortScanList(ScanListObject()), 0);
  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  EXPECT_TRUE(Entries().empty());
}

// An armed scan list takes no entry: the sort shows the model's refusal and
// leaves the list as it was (emptying it first would lose every entry).
TEST_F(SortRoadTest, AnArmedAcquisitionKeepsItsScanList) {
  Enter(input1_);
  Enter(input0_);
  const std::vector<IUnknown*> before = Entries();
  ArmWaiting();

  EXPECT_EQ(ScanListLibrary().SortScanList(ScanListObject()), 0);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "Quendo error");
  EXPECT_EQ(boxes_.boxes[0].icon, ui::MessageBoxIcon::Exclamation);
  EXPECT_FALSE(boxes_.boxes[0].text.empty());
  EXPECT_EQ(Entries(), before);
}

}  // namespace
}  // namespace scanlist_test
