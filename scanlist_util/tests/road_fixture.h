// One acquisition on this process's own copy of the default simulated
// machine, reached as a client reaches it (the model's class recorded by
// qvnregsvr, the system object created by CoCreateInstance), in a
// single-threaded apartment as the GUI's; the library's boxes go to a
// recorder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client_acquisition_test.h"
#include "com/com_error.h"
#include "kernel/service.h"
#include "library_client.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"

namespace scanlist_test {

struct Box {
  std::string text;
  std::string caption;
  ui::MessageBoxIcon icon;
  friend bool operator==(const Box&, const Box&) = default;
};

inline void PrintTo(const Box& box, std::ostream* os) {
  *os << "[" << box.caption << "] " << box.text << " (icon " << static_cast<int>(box.icon) << ")";
}

class RecordingBoxes final : public ui::MessageBoxService {
 public:
  void ShowMessageBox(const std::string& text, const std::string& caption, ui::MessageBoxIcon icon) override {
    boxes.push_back({text, caption, icon});
  }
  std::vector<Box> boxes;
};

class RoadTest : public vorq::testing::ClientAcquisitionTest {
 protected:
  void SetUp() override {
    OpenAcquisition("quendo-scanlist", QVN_REGSVR);
    if (HasFatalFailure()) return;
    ScanListLibrary().SetMessageBoxService(&boxes_);
  }

  void TearDown() override {
    ScanListLibrary().SetMessageBoxService(nullptr);
    CloseAcquisition();
  }

  static sim::Ostrane2000Board& Board() { return vorq::testing::RunningOstraneBoard(); }

  static std::uint16_t Code(double volts) { return vorq::testing::OstraneBoardCode(volts); }

  static CComPtr<IInputChannel> ChannelAt(IInputChannels* channels, LONG item) {
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(item, &channel), S_OK);
    return channel;
  }

  static void Select(IInputChannel* channel, RangeType type) {
    CComPtr<IRanges> ranges;
    ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_ItemByType(type, &range), S_OK);
    ASSERT_EQ(channel->put_SelectedRange(range), S_OK);
  }

  static RangeType SelectedType(IInputChannel* channel) {
    CComPtr<IRange> range;
    EXPECT_EQ(channel->get_SelectedRange(&range), S_OK);
    RangeType type = rtUserDefined;
    if (range) {
      EXPECT_EQ(range->get_RangeType(&type), S_OK);
    }
    return type;
  }

  // The scan list's entries by identity, in order.
  std::vector<IUnknown*> Entries() {
    LONG count = 0;
    EXPECT_EQ(scanList_->get_Count(&count), S_OK);
    std::vector<IUnknown*> entries;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IScannable> entry;
      EXPECT_EQ(scanList_->get_Item(i, &entry), S_OK);
      entries.push_back(Identity(entry));
    }
    return entries;
  }
  template <class I>
  static IUnknown* Identity(const CComPtr<I>& object) {
    return object.template As<IUnknown>().Get();  // the identity outlives the reference: the list holds it
  }

  // Arms the acquisition to wait for a manual start.
  void ArmWaiting() {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> manual;
    ASSERT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
    ASSERT_EQ(manual->UseAsAcqStart(), S_OK);
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  }

  IUnknown* ScanListObject() const { return scanList_.Get(); }

  RecordingBoxes boxes_;
};

}  // namespace scanlist_test
