// Trigger values: conditions on channels of a scanned acquisition translated
// into the hardware's trigger arguments, single- and multi-channel forms.
#include <gtest/gtest.h>

#include "data_fakes.h"

namespace data_test {
namespace {

// Two scanned channels of one device: first A (volts), then B.
class TriggerValues : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so acq exists before device, a and b are taken
  // from it. Scanning a before b makes a the first channel of the scan list, which the hardware
  // start test depends on.
  TriggerValues() : acq(MakeAcq()), device(acq->AddDevice(1)), a(acq->AddChannel(device, 1)), b(acq->AddChannel(device, 1)) {
    acq->Scan(a);
    acq->Scan(b);
  }
  // Adds a start of the given kind to the channel's own collection and hands it back as the
  // interface the test needs. The check is an EXPECT because ASSERT can only be used in functions
  // returning void.
  template <class I = IStart>
  CComPtr<I> StartOn(FakeChannel& channel, StartType kind) {
    CComPtr<IStart> start;
    EXPECT_EQ(channel.starts->Add(kind, &start), S_OK);
    return start.As<I>();
  }
  template <class I = IStop>
  CComPtr<I> StopOn(FakeChannel& channel, StopType kind) {
    CComPtr<IStop> stop;
    EXPECT_EQ(channel.stops->Add(kind, &stop), S_OK);
    return stop.As<I>();
  }
  // The single form; outputs start at 0 as the caller sets them.
  static HRESULT Single(IUnknown* condition, quendo::SingleTrigger* t) {
    *t = {};
    // The struct has just been cleared, so any field the condition leaves alone reads 0. Tests
    // that reuse one struct for several calls rely on this, as does the check that a refused call
    // wrote nothing.
    return CComPtr<IUnknown>(condition).As<_IIntCondition>()->FetchVqxValues(
        &t->source, &t->sense, &t->channel, &t->gain, &t->flags, &t->channelType, &t->value1, &t->value2);
  }

  // Must stay declared ahead of the three references below, since their initialisers call into it.
  CComPtr<DataAcq> acq;
  BufferDevice& device;
  FakeChannel &a, &b;
};

TEST_F(TriggerValues, WindowGivesCentreAndHalfWidthWithoutReordering) {
  auto window = StartOn<IStartWindowInside>(a, sttWindowInside);
  // value1 is (high + low) / 2 and value2 is (high - low) / 2. For 2 and 4 that gives 3 and -1:
  // the limits are not swapped when high is the lower one, so the half width turns negative.
  const struct {
    FLOAT high, low, value1, value2;
  } cases[] = {{0.5f, -0.5f, 0.0f, 0.5f}, {2.0f, 4.0f, 3.0f, -1.0f}};
  for (const auto& c : cases) {
    ASSERT_EQ(window->put_LevelHigh(c.high), S_OK);
    ASSERT_EQ(window->put_LevelLow(c.low), S_OK);
    quendo::SingleTrigger t;
    ASSERT_EQ(Single(window, &t), S_OK) << TakeErrorText();
    EXPECT_EQ(t.source, 6);
    EXPECT_EQ(t.sense, 8);
    EXPECT_EQ(t.channel, 7);
    EXPECT_EQ(t.gain, 2);
    EXPECT_EQ(t.flags, 6);
    EXPECT_FLOAT_EQ(t.value1, c.value1);
    EXPECT_FLOAT_EQ(t.value2, c.value2);
  }
}

TEST_F(TriggerValues, LevelsConvertToTheMeasuredUnitAndWidthsOnlyScale) {
  // The level is divided by the factor: 500 / 1000 = 0.5 V.
  a.unitFactor = 1000.0f;  // the channel delivers millivolts
  auto above = StartOn<IStartLevelAbove>(a, sttLevelAbove);
  ASSERT_EQ(above->put_Level(500.0f), S_OK);
  quendo::SingleTrigger t;
  ASSERT_EQ(Single(above, &t), S_OK);
  EXPECT_EQ(t.sense, 2);
  EXPECT_FLOAT_EQ(t.value1, 0.5f);
  EXPECT_EQ(t.value2, 0.0f);

  // Back to a factor of 1, so that only the user scaling acts on the next values.
  a.unitFactor = 1.0f;
  a.userScaling = true;
  a.m = 2.0f;
  a.b = 1.0f;
  // User units are m * x + b. The level is taken back through both terms, (3 - 1) / 2 = 1, while
  // the hysteresis is a difference and is only divided by m: 0.1 / 2 = 0.05.
  auto edge = StartOn<IStartEdgeRising>(a, sttEdgeRising);
  ASSERT_EQ(edge->put_Level(3.0f), S_OK);
  ASSERT_EQ(edge->put_Hysteresis(0.1f), S_OK);
  ASSERT_EQ(Single(edge, &t), S_OK);
  EXPECT_FLOAT_EQ(t.value1, 1.0f);
  EXPECT_FLOAT_EQ(t.value2, 0.05f);  // UserB stays out of a width
}

TEST_F(TriggerValues, StopKinds) {
  // The pattern travels in value1 and the mask in value2. Both are small integers that a FLOAT
  // holds exactly, so plain equality is enough.
  auto pattern = StopOn<IStopDigitalPatternEQ>(a, sptDigitalPatternEQ);
  ASSERT_EQ(pattern->put_Pattern(255), S_OK);
  ASSERT_EQ(pattern->put_Mask(15), S_OK);
  quendo::SingleTrigger t;
  ASSERT_EQ(Single(pattern, &t), S_OK);
  EXPECT_EQ(t.source, 8);
  EXPECT_EQ(t.sense, 8);
  EXPECT_EQ(t.value1, 255.0f);
  EXPECT_EQ(t.value2, 15.0f);

  // This stop is fetched from the acquisition's collection by type, not added to a channel. It
  // reports its source and leaves the channel fields and values at 0.
  CComPtr<IStop> scans;
  ASSERT_EQ(acq->stops->get_ItemByType(sptScanCount, &scans), S_OK);
  ASSERT_EQ(Single(scans, &t), S_OK);
  EXPECT_EQ(t.source, 10);
  EXPECT_EQ(t.sense + t.channel + t.gain + t.flags + t.channelType, 0);
  EXPECT_EQ(t.value1 + t.value2, 0.0f);
}

TEST_F(TriggerValues, HardwareStartsMustWatchTheFirstScannedChannel) {
  quendo::SingleTrigger t;
  // b was scanned second, so the same kind of start that a is allowed further down is refused
  // here.
  EXPECT_EQ(Single(StartOn(b, sttHWLevelAbove), &t), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(),
            "To start the acquisition using a hardware start condition, the trigger channel must be the first channel "
            "in the scan list.");
  EXPECT_EQ(t.source, 0);  // nothing written
  ASSERT_EQ(Single(StartOn(a, sttHWLevelAbove), &t), S_OK);
  EXPECT_EQ(t.source, 5);
  // The multi form makes no such check.
  LONG count = 0;
  // These have no initial value, so they may be read only after the call has succeeded; the ASSERT
  // below ends the test before that otherwise.
  LONG *sources, *gains, *ranges, *senses, *channels, *operators;
  FLOAT *values1, *values2;
  auto edge = StartOn<_IIntStart>(b, sttHWEdgeRising);
  ASSERT_EQ(edge->FetchEnchancedVqxValues(&count, &sources, &gains, &ranges, &senses, &values1, &values2, &channels,
                                          &operators),
            S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sources[0], 5);
  // The caller owns all eight arrays and releases each with the COM task allocator. The casts give
  // the list a single element type.
  for (void* p : {static_cast<void*>(sources), static_cast<void*>(gains), static_cast<void*>(ranges),
                  static_cast<void*>(senses), static_cast<void*>(values1), static_cast<void*>(values2),
                  static_cast<void*>(channels), static_cast<void*>(operators)}) {
    CoTaskMemFree(p);
  }
}

// The multi form, arrays freed by the fixture.
class MultiForm : public TriggerValues {
 protected:
  // The fixture is destroyed even when an ASSERT leaves the test early, so the arrays are released
  // on that path too.
  ~MultiForm() override { Free(); }
  // Releases the previous result first, so a test can fetch repeatedly without leaking. The
  // pointers are null when the call starts, which lets a test see that a refused call handed out
  // no arrays.
  HRESULT Fetch(IUnknown* start) {
    Free();
    return CComPtr<IUnknown>(start).As<_IIntStart>()->FetchEnchancedVqxValues(
        &count, &sources, &gains, &ranges, &senses, &values1, &values2, &channels, &operators);
  }
  // Setting each pointer to null makes a second call harmless, because CoTaskMemFree ignores null.
  // The count is not reset, so it means something only after a successful Fetch.
  void Free() {
    for (void** p : {reinterpret_cast<void**>(&sources), reinterpret_cast<void**>(&gains),
                     reinterpret_cast<void**>(&ranges), reinterpret_cast<void**>(&senses),
                     reinterpret_cast<void**>(&values1), reinterpret_cast<void**>(&values2),
                     reinterpret_cast<void**>(&channels), reinterpret_cast<void**>(&operators)}) {
      CoTaskMemFree(*p);
      *p = nullptr;
    }
  }
  LONG count = 0;
  LONG *sources = nullptr, *gains = nullptr, *ranges = nullptr, *senses = nullptr, *channels = nullptr,
       *operators = nullptr;
  FLOAT *values1 = nullptr, *values2 = nullptr;
};

TEST_F(MultiForm, MultipleChannelStartGathersItsMembers) {
  CComPtr<IStart> start;
  ASSERT_EQ(acq->starts->Add(sttMultipleChannel, &start), S_OK);
  auto multi = start.As<IStartMultipleChannel>();
  CComPtr<IStartChannels> members;
  ASSERT_EQ(multi->get_StartChannels(&members), S_OK);
  // The collection is still empty at this point, and a start without members is refused.
  EXPECT_EQ(Fetch(start), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(),
            "The MultipleChannel start condition contains no start conditions or channels.  Add channels/conditions "
            "to the StartChannels collection.");
  // Differs from a's hardware channel 7, so the channels array shows which member landed in which
  // entry.
  b.hardwareChannel = 9;
  // Entries follow the order of these two calls: index 0 is the level start on a, index 1 the edge
  // start on b.
  ASSERT_EQ(members->Add(StartOn(a, sttLevelAbove)), S_OK);
  ASSERT_EQ(members->Add(StartOn(b, sttEdgeFalling)), S_OK);
  ASSERT_EQ(multi->put_ChannelOperator(scoAnd), S_OK);
  ASSERT_EQ(Fetch(start), S_OK) << TakeErrorText();
  ASSERT_EQ(count, 2);
  EXPECT_EQ((std::vector<LONG>{sources[0], sources[1]}), (std::vector<LONG>{6, 6}));
  EXPECT_EQ((std::vector<LONG>{senses[0], senses[1]}), (std::vector<LONG>{2, 1}));
  EXPECT_EQ((std::vector<LONG>{ranges[0], ranges[1]}), (std::vector<LONG>{1, 1}));
  EXPECT_EQ((std::vector<LONG>{channels[0], channels[1]}), (std::vector<LONG>{7, 9}));
  // Two members need one operator. The first entry carries it and the last entry stays 0.
  EXPECT_EQ((std::vector<LONG>{operators[0], operators[1]}), (std::vector<LONG>{42, 0}));

  // The same start has no single form, although its multi form has just succeeded.
  quendo::SingleTrigger t;
  EXPECT_EQ(Single(start, &t), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "This device does not support a multiple-channels start condition.");
}

TEST_F(MultiForm, KindsWithoutAMultiFormAreRefused) {
  CComPtr<IStart> high;
  ASSERT_EQ(acq->starts->Add(sttTTLHigh, &high), S_OK);
  EXPECT_EQ(Fetch(high), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "This device does not support this start condition.");
  // Fetch cleared the pointers before the call, so null here means the refusal allocated nothing
  // for the caller.
  EXPECT_EQ(sources, nullptr);
  quendo::SingleTrigger t;
  // The refusal concerns the multi form only: the same start still gives its single values.
  ASSERT_EQ(Single(high, &t), S_OK);
  EXPECT_EQ(t.source, 4);
  EXPECT_EQ(t.sense, 2);
  CComPtr<IStart> immediate;
  ASSERT_EQ(acq->starts->get_ItemByType(sttImmediate, &immediate), S_OK);
  ASSERT_EQ(Fetch(immediate), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ranges[0], 1);
  // Called directly because Fetch always passes the addresses of its own members and so cannot
  // pass null.
  EXPECT_EQ(CComPtr<IStart>(immediate).As<_IIntStart>()->FetchEnchancedVqxValues(nullptr, nullptr, nullptr, nullptr,
                                                                                  nullptr, nullptr, nullptr, nullptr,
                                                                                  nullptr),
            VYX_E_NULL_POINTER);
}

}  // namespace
}  // namespace data_test
