// Start and stop conditions through their interfaces: the acquisition's
// defaults, every kind's name and parameters, parameter access, refusals,
// selection and the scan-list question.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "expected_texts.h"
#include "com/testing/leak_check.h"
#include "conditions/acquisition_conditions.h"
#include "conditions_fakes.h"
#include "quendo/errors.h"

namespace conditions_test {
namespace {

using quendo::Starts;
using quendo::Stops;

template <class Item, class Coll>
CComPtr<Item> ItemAt(Coll* collection, LONG index) {
  CComPtr<Item> item;
  EXPECT_EQ(collection->get_Item(index, &item), S_OK);
  return item;
}

template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> answer;
  EXPECT_EQ(object->QueryInterface(I::iid, reinterpret_cast<void**>(&answer)), S_OK);
  return answer;
}

// ---- the acquisition's defaults ----

class Defaults : public OwnersFixture {
 protected:
  Defaults() {
    EXPECT_EQ(quendo::AddAcquisitionStops(*stops), S_OK);
    EXPECT_EQ(quendo::AddAcquisitionStarts(*starts), S_OK);
  }
  CComPtr<Stops> stops = MakeCollection<Stops>(acq);
  CComPtr<Starts> starts = MakeCollection<Starts>(acq);
};

TEST_F(Defaults, StopsAreManualThenScanCountSelectedWith100Scans) {
  struct Expected {
    StopType kind;
    const char16_t* name;
    VARIANT_BOOL selected;
  };
  const Expected expected[] = {{sptManual, u"Manual", 0}, {sptScanCount, u"Scan Count", 1}};
  LONG count = 0;
  ASSERT_EQ(stops->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  for (LONG i = 1; i <= count; ++i) {
    const Expected& want = expected[i - 1];
    CComPtr<IStop> stop = ItemAt<IStop>(stops.Get(), i);
    StopType kind{};
    LONG index = 0;
    VARIANT_BOOL selected = -7;
    EXPECT_EQ(stop->get_StopType(&kind), S_OK);
    EXPECT_EQ(stop->get_Index(&index), S_OK);
    EXPECT_EQ(stop->IsSelectedStop(&selected), S_OK);
    EXPECT_EQ(kind, want.kind);
    EXPECT_EQ(index, i);
    EXPECT_EQ(selected, want.selected) << i;
    EXPECT_EQ(NameOf(stop), want.name);
  }
  LONG scans = 0;
  EXPECT_EQ(As<IStopScans>(ItemAt<IStop>(stops.Get(), 2))->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 100);
  CollectionType type{};
  EXPECT_EQ(stops->get_CollectionType(&type), S_OK);
  EXPECT_EQ(type, ctStops);
  EXPECT_EQ(NameOf(stops->GetUnknown()), u"Stop Condition Collection");
}

TEST_F(Defaults, StartsInOrderWithImmediateSelected) {
  const StartType expected[] = {sttImmediate, sttManual, sttTTLRising,      sttTTLFalling,
                                sttTTLHigh,   sttTTLLow, sttMultipleChannel};
  LONG count = 0;
  ASSERT_EQ(starts->get_Count(&count), S_OK);
  ASSERT_EQ(count, 7);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IStart> start = ItemAt<IStart>(starts.Get(), i);
    StartType kind{};
    VARIANT_BOOL selected = -7;
    EXPECT_EQ(start->get_StartType(&kind), S_OK);
    EXPECT_EQ(start->IsSelectedStart(&selected), S_OK);
    EXPECT_EQ(kind, expected[i - 1]);
    EXPECT_EQ(selected, i == 1 ? 1 : 0) << i;
  }
  CollectionType type{};
  EXPECT_EQ(starts->get_CollectionType(&type), S_OK);
  EXPECT_EQ(type, ctStarts);
  EXPECT_EQ(NameOf(starts->GetUnknown()), u"Start Condition Collection");
}

TEST_F(Defaults, MultipleChannelStartHasEmptyStartChannelsAndOr) {
  CComPtr<IStart> start;
  ASSERT_EQ(starts->get_ItemByType(sttMultipleChannel, &start), S_OK);
  CComPtr<IStartMultipleChannel> multiple = As<IStartMultipleChannel>(start);
  StartChannelOperator op{};
  EXPECT_EQ(multiple->get_ChannelOperator(&op), S_OK);
  EXPECT_EQ(op, scoOr);
  CComPtr<IStartChannels> members;
  ASSERT_EQ(multiple->get_StartChannels(&members), S_OK);
  LONG count = -1;
  CollectionType type{};
  EXPECT_EQ(members->get_Count(&count), S_OK);
  EXPECT_EQ(members->get_CollectionType(&type), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(type, ctStartChannels);
  EXPECT_EQ(NameOf(members), u"Multple-Channel Starts Collection");
}

// ---- every kind ----

struct ExpectedParameter {
  const char16_t* name;
  float initial;
};

struct ExpectedKind {
  bool start;
  LONG kind;
  const char16_t* name;
  bool acquisitionLevel;
  IID classIid;
  std::vector<ExpectedParameter> parameters;
};

const std::vector<ExpectedKind>& AllKinds() {
  static const std::vector<ExpectedParameter> level{{u"Level", 0.0f}};
  static const std::vector<ExpectedParameter> edge{{u"Level", 0.0f}, {u"Hysteresis", 0.1f}};
  static const std::vector<ExpectedParameter> hwEdge{{u"Level", 0.0f}, {u"Hysteresis", 0.0f}};
  static const std::vector<ExpectedParameter> window{{u"Level High", 0.5f}, {u"Level Low", -0.5f}};
  static const std::vector<ExpectedParameter> pattern{{u"Pattern", 255.0f}, {u"Mask", 255.0f}};
  static const std::vector<ExpectedKind> kinds{
      {true, 0, u"Manual", true, IStartManual::iid, {}},
      {true, 1, u"Immediate", true, IStartImmediate::iid, {}},
      {true, 2, u"Multiple Channel", true, IStartMultipleChannel::iid, {}},
      {true, 3, u"External TTL High", true, IStartTTLHigh::iid, {}},
      {true, 4, u"External TTL Low", true, IStartTTLLow::iid, {}},
      {true, 5, u"External TTL Rising", true, IStartTTLRising::iid, {}},
      {true, 6, u"External TTL Falling", true, IStartTTLFalling::iid, {}},
      {true, 7, u"Level Above", false, IStartLevelAbove::iid, level},
      {true, 8, u"Level Below", false, IStartLevelBelow::iid, level},
      {true, 9, u"Edge Rising", false, IStartEdgeRising::iid, edge},
      {true, 10, u"Edge Falling", false, IStartEdgeFalling::iid, edge},
      {true, 11, u"Latched Level Above", false, IStartLatchedLevelAbove::iid, level},
      {true, 12, u"Latched Level Below", false, IStartLatchedLevelBelow::iid, level},
      {true, 13, u"Latched Edge Rising", false, IStartLatchedEdgeRising::iid, edge},
      {true, 14, u"Latched Edge Falling", false, IStartLatchedEdgeFalling::iid, edge},
      {true, 15, u"Window Inside", false, IStartWindowInside::iid, window},
      {true, 16, u"Window Outside", false, IStartWindowOutside::iid, window},
      {true, 17, u"Digital Pattern EQ", false, IStartDigitalPatternEQ::iid, pattern},
      {true, 18, u"Digital Pattern NE", false, IStartDigitalPatternNE::iid, pattern},
      {true, 19, u"Digital Pattern GT", false, IStartDigitalPatternGT::iid, pattern},
      {true, 20, u"Digital Pattern LT", false, IStartDigitalPatternLT::iid, pattern},
      {true, 21, u"HW Level Above", false, IStartHWLevelAbove::iid, level},
      {true, 22, u"HW Level Below", false, IStartHWLevelBelow::iid, level},
      {true, 23, u"HW Edge Rising", false, IStartHWEdgeRising::iid, hwEdge},
      {true, 24, u"HW Edge Falling", false, IStartHWEdgeFalling::iid, hwEdge},
      {false, 0, u"Scan Count", true, IStopScans::iid, {{u"ScanCount", 100.0f}}},
      {false, 1, u"Manual", true, IStopManual::iid, {}},
      {false, 2, u"Level Above", false, IStopLevelAbove::iid, level},
      {false, 3, u"Level Below", false, IStopLevelBelow::iid, level},
      {false, 4, u"Edge Rising", false, IStopEdgeRising::iid, edge},
      {false, 5, u"Edge Falling", false, IStopEdgeFalling::iid, edge},
      {false, 6, u"Window Inside", false, IStopWindowInside::iid, window},
      {false, 7, u"Window Outside", false, IStopWindowOutside::iid, window},
      {false, 12, u"Digital Pattern EQ", false, IStopDigitalPatternEQ::iid, pattern},
      {false, 13, u"Digital Pattern NE", false, IStopDigitalPatternNE::iid, pattern},
      {false, 14, u"Digital Pattern GT", false, IStopDigitalPatternGT::iid, pattern},
      {false, 15, u"Digital Pattern LT", false, IStopDigitalPatternLT::iid, pattern},
  };
  return kinds;
}

class Kinds : public OwnersFixture {
 protected:
  // A condition of `want`'s kind in the collection of the owner it lives on.
  CComPtr<ICondition> Add(const ExpectedKind& want) {
    CComPtr<ICondition> condition;
    if (want.start) {
      CComPtr<Starts>& starts = want.acquisitionLevel ? acqStarts : channelStarts;
      CComPtr<IStart> start;
      EXPECT_EQ(starts->Add(want.kind, &start), S_OK);
      condition = static_cast<ICondition*>(start.Get());
    } else {
      CComPtr<Stops>& stops = want.acquisitionLevel ? acqStops : channelStops;
      CComPtr<IStop> stop;
      EXPECT_EQ(stops->Add(want.kind, &stop), S_OK);
      condition = static_cast<ICondition*>(stop.Get());
    }
    EXPECT_TRUE(condition);
    return condition;
  }

  CComPtr<Starts> acqStarts = MakeCollection<Starts>(acq);
  CComPtr<Starts> channelStarts = MakeCollection<Starts>(channel);
  CComPtr<Stops> acqStops = MakeCollection<Stops>(acq);
  CComPtr<Stops> channelStops = MakeCollection<Stops>(channel);
};

TEST_F(Kinds, EachKindHasItsNameOwnerInterfacesAndParameters) {
  const auto& kinds = AllKinds();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const ExpectedKind& want = kinds[k];
    SCOPED_TRACE(testing::Message() << (want.start ? "start " : "stop ") << want.kind);
    CComPtr<ICondition> condition = Add(want);
    ASSERT_TRUE(condition);

    EXPECT_EQ(NameOf(condition), want.name);
    ObjectType type{};
    EXPECT_EQ(condition->get_ObjectType(&type), S_OK);
    EXPECT_EQ(type, want.start ? otStart : otStop);
    LONG kind = -1;
    if (want.start) {
      StartType startType{};
      EXPECT_EQ(As<IStart>(condition)->get_StartType(&startType), S_OK);
      kind = startType;
    } else {
      StopType stopType{};
      EXPECT_EQ(As<IStop>(condition)->get_StopType(&stopType), S_OK);
      kind = stopType;
    }
    EXPECT_EQ(kind, want.kind);

    // Its parent is the owner, not the collection.
    CComPtr<IVyxBase> parent;
    ASSERT_EQ(condition->get_Parent(&parent), S_OK);
    EXPECT_TRUE(parent.IsEqualObject(want.acquisitionLevel ? acq->GetUnknown() : channel->GetUnknown()));

    // Its own class and group interface, not those of another kind.
    EXPECT_TRUE(Answers(condition, want.classIid));
    const IID group = want.start ? (want.acquisitionLevel ? IStartAcq::iid : IStartChannel::iid)
                                 : (want.acquisitionLevel ? IStopAcq::iid : IStopChannel::iid);
    const IID otherGroup = want.start ? (want.acquisitionLevel ? IStartChannel::iid : IStartAcq::iid)
                                      : (want.acquisitionLevel ? IStopChannel::iid : IStopAcq::iid);
    EXPECT_TRUE(Answers(condition, group));
    EXPECT_FALSE(Answers(condition, otherGroup));
    EXPECT_FALSE(Answers(condition, kinds[(k + 1) % kinds.size()].classIid));
    EXPECT_FALSE(Answers(condition, want.start ? IStop::iid : IStart::iid));

    CComPtr<IParameters> parameters;
    ASSERT_EQ(condition->get_Parameters(&parameters), S_OK);
    EXPECT_EQ(NameOf(parameters), u"Parameter Collection");
    LONG count = -1;
    ASSERT_EQ(parameters->get_Count(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(want.parameters.size()));
    for (LONG id = 1; id <= count; ++id) {
      const ExpectedParameter& wantParameter = want.parameters[id - 1];
      CComPtr<IParameter> parameter = ItemAt<IParameter>(parameters.Get(), id);
      LONG index = 0;
      FLOAT value = -99;
      ObjectType parameterType{};
      EXPECT_EQ(parameter->get_Index(&index), S_OK);
      EXPECT_EQ(parameter->get_Value(&value), S_OK);
      EXPECT_EQ(parameter->get_ObjectType(&parameterType), S_OK);
      EXPECT_EQ(index, id);
      EXPECT_FLOAT_EQ(value, wantParameter.initial);
      EXPECT_EQ(parameterType, otParam);
      EXPECT_EQ(NameOf(parameter), wantParameter.name);
      CComPtr<IParameter> byName;
      EXPECT_EQ(parameters->get_ItemByName(CComBSTR(wantParameter.name), &byName), S_OK);
      EXPECT_TRUE(byName.IsEqualObject(parameter));
    }
  }
}

TEST_F(Kinds, ConditionsAreNumberedByTheirPlaceAndFoundByKind) {
  CComPtr<IStop> first, second, found;
  ASSERT_EQ(channelStops->Add(sptEdgeRising, &first), S_OK);
  ASSERT_EQ(channelStops->Add(sptEdgeRising, &second), S_OK);
  LONG index = 0;
  EXPECT_EQ(second->get_Index(&index), S_OK);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(channelStops->get_ItemByType(sptEdgeRising, &found), S_OK);
  EXPECT_TRUE(found.IsEqualObject(first));
}

// ---- values ----

TEST_F(Kinds, IntegerParametersTruncateTowardZero) {
  const ExpectedKind patternEq{true, sttDigitalPatternEQ, u"", false, IStartDigitalPatternEQ::iid, {}};
  CComPtr<ICondition> condition = Add(patternEq);
  CComPtr<IParameters> parameters;
  ASSERT_EQ(condition->get_Parameters(&parameters), S_OK);
  CComPtr<IParameter> pattern = ItemAt<IParameter>(parameters.Get(), 1);
  const struct {
    float put;
    LONG stored;
  } cases[] = {{2.9f, 2}, {-2.9f, -2}, {255.99f, 255}, {0.5f, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(pattern->put_Value(c.put), S_OK) << c.put;
    FLOAT back = 0;
    LONG stored = 0;
    EXPECT_EQ(pattern->get_Value(&back), S_OK);
    EXPECT_EQ(As<IStartDigitalPatternEQ>(condition)->get_Pattern(&stored), S_OK);
    EXPECT_EQ(back, static_cast<FLOAT>(c.stored)) << c.put;
    EXPECT_EQ(stored, c.stored) << c.put;
  }
}

TEST_F(Kinds, IntegerParametersRefuseWhatHasNoIntegerValue) {
  CComPtr<IStop> stop;
  ASSERT_EQ(acqStops->Add(sptScanCount, &stop), S_OK);
  CComPtr<_IIntCondition> internal = As<_IIntCondition>(stop);
  const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3e9f, -3e9f};
  for (const float value : refused) {
    EXPECT_EQ(internal->SetParamValue(1, value), VYX_E_INVALID_VALUE) << value;
    EXPECT_NE(TakeErrorText(), "<none>");
    LONG scans = 0;
    EXPECT_EQ(As<IStopScans>(stop)->get_ScanCount(&scans), S_OK);
    EXPECT_EQ(scans, 100);
  }
  EXPECT_EQ(internal->SetParamValue(1, 50.7f), S_OK);
  LONG scans = 0;
  EXPECT_EQ(As<IStopScans>(stop)->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 50);
}

TEST_F(Kinds, ParameterIdOneSetsTheFirstPropertyOfTheKind) {
  CComPtr<IStop> levelStop;
  CComPtr<IStart> edgeStart;
  ASSERT_EQ(channelStops->Add(sptLevelAbove, &levelStop), S_OK);
  ASSERT_EQ(channelStarts->Add(sttEdgeFalling, &edgeStart), S_OK);
  EXPECT_EQ(As<_IIntCondition>(levelStop)->SetParamValue(1, 1.5f), S_OK);
  EXPECT_EQ(As<_IIntCondition>(edgeStart)->SetParamValue(1, -2.0f), S_OK);
  EXPECT_EQ(As<_IIntCondition>(edgeStart)->SetParamValue(2, 0.25f), S_OK);
  FLOAT level = 0, edgeLevel = 0, hysteresis = 0;
  EXPECT_EQ(As<IStopLevelAbove>(levelStop)->get_Level(&level), S_OK);
  EXPECT_EQ(As<IStartEdgeFalling>(edgeStart)->get_Level(&edgeLevel), S_OK);
  EXPECT_EQ(As<IStartEdgeFalling>(edgeStart)->get_Hysteresis(&hysteresis), S_OK);
  EXPECT_EQ(level, 1.5f);
  EXPECT_EQ(edgeLevel, -2.0f);
  EXPECT_EQ(hysteresis, 0.25f);
}

TEST_F(Kinds, ManualKindsAnswerParameterAccessWithoutText) {
  CComPtr<IStop> stop;
  ASSERT_EQ(acqStops->Add(sptManual, &stop), S_OK);
  CComPtr<_IIntCondition> internal = As<_IIntCondition>(stop);
  EXPECT_EQ(internal->SetParamValue(1, 3.0f), E_NOTIMPL);
  FLOAT untouched = 42.0f;
  EXPECT_EQ(internal->GetParamValue(1, &untouched), S_OK);
  EXPECT_EQ(untouched, 42.0f);
  EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST_F(Kinds, ScanCountAcceptsZeroAndAStoredValueAgain) {
  CComPtr<IStop> stop;
  ASSERT_EQ(acqStops->Add(sptScanCount, &stop), S_OK);
  CComPtr<IStopScans> scans = As<IStopScans>(stop);
  EXPECT_EQ(scans->put_ScanCount(0), S_OK);
  EXPECT_EQ(scans->put_ScanCount(0), S_OK);
  LONG count = -1;
  EXPECT_EQ(scans->get_ScanCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// ---- refusals ----

struct Refusal {
  const char* what;
  std::function<HRESULT()> action;
  HRESULT code;
  std::string text;  // "<none>": no error information
};

TEST_F(Kinds, RefusalsAnswerTheirCodeAndText) {
  CComPtr<IStart> immediate, multiple, levelAbove, window;
  CComPtr<IStop> scanCount;
  ASSERT_EQ(acqStarts->Add(sttImmediate, &immediate), S_OK);
  ASSERT_EQ(acqStarts->Add(sttMultipleChannel, &multiple), S_OK);
  ASSERT_EQ(channelStarts->Add(sttLevelAbove, &levelAbove), S_OK);
  ASSERT_EQ(channelStarts->Add(sttWindowInside, &window), S_OK);
  ASSERT_EQ(acqStops->Add(sptScanCount, &scanCount), S_OK);
  CComPtr<IStartChannels> members;
  ASSERT_EQ(As<IStartMultipleChannel>(multiple)->get_StartChannels(&members), S_OK);
  FLOAT value = 0;
  CComPtr<IStart> noStart;
  CComPtr<IStop> noStop;

  const std::vector<Refusal> refusals{
      {"stop kind 9", [&] { return acqStops->Add(9, nullptr); }, VYX_E_INVALID_VALUE,
       "Invalid stop type -- Can't add to Stops."},
      {"start kind 25", [&] { return acqStarts->Add(25, nullptr); }, VYX_E_INVALID_VALUE,
       "Invalid start type -- Can't add to Starts."},
      {"negative scan count", [&] { return As<IStopScans>(scanCount)->put_ScanCount(-1); }, VYX_E_OUT_OF_RANGE,
       "Numbers of scans must be >= 0."},
      {"channel operator 2",
       [&] { return As<IStartMultipleChannel>(multiple)->put_ChannelOperator(static_cast<StartChannelOperator>(2)); },
       VYX_E_INVALID_VALUE, "Invalid enumeration value -- must be scoAnd or scoOr."},
      {"second parameter of a level", [&] { return As<_IIntCondition>(levelAbove)->SetParamValue(2, 1.0f); },
       VYX_E_INVALID_PARAMETER_ID, "The parameter ID specified is invalid"},
      {"parameter 0 of a level", [&] { return As<_IIntCondition>(levelAbove)->GetParamValue(0, &value); },
       VYX_E_INVALID_PARAMETER_ID, "The parameter ID specified is invalid"},
      {"parameter of Immediate", [&] { return As<_IIntCondition>(immediate)->SetParamValue(1, 1.0f); },
       VYX_E_INVALID_PARAMETER_ID, "This object has no parameters."},
      {"parameter of Multiple Channel", [&] { return As<_IIntCondition>(multiple)->GetParamValue(1, &value); },
       VYX_E_INVALID_PARAMETER_ID, "This object has no parameters."},
      {"missing start kind", [&] { return acqStarts->get_ItemByType(sttLevelAbove, &noStart); }, VYX_E_NAME_NOT_FOUND,
       expected_texts::StandardText(VYX_E_NAME_NOT_FOUND)},
      {"missing stop kind", [&] { return acqStops->get_ItemByType(sptLevelAbove, &noStop); }, VYX_E_NAME_NOT_FOUND,
       "<none>"},
      {"window start as a member", [&] { return members->Add(window); }, VYX_E_INVALID_VALUE,
       "Invalid start type for multiple-channel start condition."},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(refusal.action(), refusal.code) << refusal.what;
    EXPECT_EQ(TakeErrorText(), refusal.text) << refusal.what;
  }
  LONG scans = 0;
  EXPECT_EQ(As<IStopScans>(scanCount)->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 100);
  StartChannelOperator op{};
  EXPECT_EQ(As<IStartMultipleChannel>(multiple)->get_ChannelOperator(&op), S_OK);
  EXPECT_EQ(op, scoOr);
}

TEST_F(Kinds, NullOutParametersAnswerNullPointerWithoutText) {
  CComPtr<IStart> start;
  ASSERT_EQ(channelStarts->Add(sttEdgeRising, &start), S_OK);
  CComPtr<IParameters> parameters;
  ASSERT_EQ(start->get_Parameters(&parameters), S_OK);
  CComPtr<IParameter> parameter = ItemAt<IParameter>(parameters.Get(), 1);
  const std::vector<std::function<HRESULT()>> calls{
      [&] { return start->get_Parameters(nullptr); },
      [&] { return start->get_Index(nullptr); },
      [&] { return start->get_StartType(nullptr); },
      [&] { return start->IsSelectedStart(nullptr); },
      [&] { return As<IStartEdgeRising>(start)->get_Level(nullptr); },
      [&] { return As<_IIntCondition>(start)->GetParamValue(1, nullptr); },
      [&] { return parameter->get_Value(nullptr); },
      [&] { return parameter->get_Index(nullptr); },
      [&] { return channelStarts->get_ItemByType(sttEdgeRising, nullptr); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i](), VYX_E_NULL_POINTER) << i;
    EXPECT_EQ(TakeErrorText(), "<none>") << i;
  }
}

// ---- the hardware edge starts' hysteresis ----

class HardwareHysteresis : public OwnersFixture {
 protected:
  explicit HardwareHysteresis(DeviceType deviceType) : OwnersFixture(deviceType) {
    EXPECT_EQ(starts->Add(sttHWEdgeRising, &start), S_OK);
  }
  CComPtr<Starts> starts = MakeCollection<Starts>(channel);
  CComPtr<IStart> start;
};

class HardwareHysteresisOn2000 : public HardwareHysteresis {
 protected:
  HardwareHysteresisOn2000() : HardwareHysteresis(dtOstrane2000) {}
};

class HardwareHysteresisElsewhere : public HardwareHysteresis {
 protected:
  HardwareHysteresisElsewhere() : HardwareHysteresis(dtPelmora200) {}
};

TEST_F(HardwareHysteresisOn2000, CanBeChanged) {
  EXPECT_EQ(As<IStartHWEdgeRising>(start)->put_Hysteresis(0.2f), S_OK);
  FLOAT hysteresis = 0;
  EXPECT_EQ(As<IStartHWEdgeRising>(start)->get_Hysteresis(&hysteresis), S_OK);
  EXPECT_EQ(hysteresis, 0.2f);
  EXPECT_EQ(device->deviceTypeQueries, 1);
}

TEST_F(HardwareHysteresisElsewhere, IsReadOnlyButTheStoredValueIsAccepted) {
  CComPtr<IStartHWEdgeRising> edge = As<IStartHWEdgeRising>(start);
  EXPECT_EQ(edge->put_Hysteresis(0.0f), S_OK);
  EXPECT_EQ(device->deviceTypeQueries, 0);
  EXPECT_EQ(As<_IIntCondition>(start)->SetParamValue(2, 0.3f), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "The hysteresis is a read-only property for this device.");
  EXPECT_EQ(edge->put_Level(1.0f), S_OK);
  FLOAT hysteresis = -1;
  EXPECT_EQ(edge->get_Hysteresis(&hysteresis), S_OK);
  EXPECT_EQ(hysteresis, 0.0f);
}

// ---- selection and the scan list ----

TEST_F(Defaults, SelectionMovesToTheConditionUsed) {
  CComPtr<IStop> manual, scanCount;
  ASSERT_EQ(stops->get_ItemByType(sptManual, &manual), S_OK);
  ASSERT_EQ(stops->get_ItemByType(sptScanCount, &scanCount), S_OK);
  EXPECT_EQ(manual->UseAsAcqStop(), S_OK);
  VARIANT_BOOL manualSelected = 0, scanCountSelected = 1;
  EXPECT_EQ(manual->IsSelectedStop(&manualSelected), S_OK);
  EXPECT_EQ(scanCount->IsSelectedStop(&scanCountSelected), S_OK);
  EXPECT_EQ(manualSelected, 1);
  EXPECT_EQ(scanCountSelected, 0);

  // A channel's start is selected in the acquisition three levels up.
  CComPtr<Starts> channelStarts = MakeCollection<Starts>(channel);
  CComPtr<IStart> level, immediate, selected;
  ASSERT_EQ(channelStarts->Add(sttLevelBelow, &level), S_OK);
  ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
  EXPECT_EQ(level->UseAsAcqStart(), S_OK);
  ASSERT_EQ(acq->get_SelectedStart(&selected), S_OK);
  EXPECT_TRUE(selected.IsEqualObject(level));
  VARIANT_BOOL levelSelected = 0, immediateSelected = 1;
  EXPECT_EQ(level->IsSelectedStart(&levelSelected), S_OK);
  EXPECT_EQ(immediate->IsSelectedStart(&immediateSelected), S_OK);
  EXPECT_EQ(levelSelected, 1);
  EXPECT_EQ(immediateSelected, 0);
}

TEST_F(Kinds, ScanListQuestionAnswersByTheWatchedChannel) {
  CComPtr<IStart> acqStart, channelStart;
  CComPtr<IStop> channelStop;
  ASSERT_EQ(acqStarts->Add(sttTTLLow, &acqStart), S_OK);
  ASSERT_EQ(channelStarts->Add(sttLevelAbove, &channelStart), S_OK);
  ASSERT_EQ(channelStops->Add(sptLevelAbove, &channelStop), S_OK);

  VARIANT_BOOL flag = 0;
  EXPECT_EQ(As<_IIntCondition>(acqStart)->IsParentChannelInScanList(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(As<_IIntCondition>(channelStart)->IsParentChannelInScanList(&flag), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(), "The SelectedStart condition target channel is not in the scan list.");
  EXPECT_EQ(As<_IIntCondition>(channelStop)->IsParentChannelInScanList(&flag), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(), "The SelectedStop condition target channel is not is the scan list.");

  acq->Scan(channel->GetUnknown());
  flag = 1;
  EXPECT_EQ(As<_IIntCondition>(channelStart)->IsParentChannelInScanList(&flag), S_OK);
  EXPECT_EQ(flag, 0);
}

TEST_F(Kinds, FirstInScanListMeansTheWatchedChannelIsItemOne) {
  CComPtr<quendo::Start> hardware, software;
  ASSERT_EQ(
      quendo::CreateChild<quendo::Start>(channel->GetUnknown(), &hardware, *quendo::FindStartKind(sttHWLevelAbove)),
      S_OK);
  ASSERT_EQ(quendo::CreateChild<quendo::Start>(acq->GetUnknown(), &software, *quendo::FindStartKind(sttImmediate)),
            S_OK);
  bool first = true;
  EXPECT_EQ(hardware->IsParentFirstInScanList(&first), VYX_E_INDEX_OUT_OF_RANGE);  // an empty scan list
  EXPECT_FALSE(first);
  CComPtr<FakeOwner> other = MakeOwner(otInputChannel, expansion->GetUnknown());
  acq->Scan(other->GetUnknown());
  acq->Scan(channel->GetUnknown());
  EXPECT_EQ(hardware->IsParentFirstInScanList(&first), S_OK);
  EXPECT_FALSE(first);
  EXPECT_EQ(software->IsParentFirstInScanList(&first), S_OK);
  EXPECT_FALSE(first);

  CComPtr<FakeOwner> secondAcq = MakeOwner(otAcq, nullptr);
  CComPtr<FakeOwner> secondDevice = MakeOwner(otDevice, secondAcq->GetUnknown());
  CComPtr<FakeOwner> secondExpansion = MakeOwner(otAI, secondDevice->GetUnknown());
  CComPtr<FakeOwner> firstChannel = MakeOwner(otPort, secondExpansion->GetUnknown());
  CComPtr<quendo::Start> onPort;
  ASSERT_EQ(
      quendo::CreateChild<quendo::Start>(firstChannel->GetUnknown(), &onPort, *quendo::FindStartKind(sttHWEdgeRising)),
      S_OK);
  secondAcq->Scan(firstChannel->GetUnknown());
  EXPECT_EQ(onPort->IsParentFirstInScanList(&first), S_OK);
  EXPECT_TRUE(first);
}

TEST_F(Kinds, OnlyTheScanCountStopHasAScanCount) {
  CComPtr<quendo::Stop> scans, level;
  ASSERT_EQ(quendo::CreateChild<quendo::Stop>(acq->GetUnknown(), &scans, *quendo::FindStopKind(sptScanCount)), S_OK);
  ASSERT_EQ(quendo::CreateChild<quendo::Stop>(channel->GetUnknown(), &level, *quendo::FindStopKind(sptLevelAbove)),
            S_OK);
  EXPECT_EQ(scans->put_ScanCount(7), S_OK);
  EXPECT_EQ(scans->FetchScanCount(), 7);
  EXPECT_EQ(level->FetchScanCount(), -1);
}

// ---- members of the multiple-channel start ----

TEST_F(Kinds, StartChannelsTakeLevelEdgeAndLatchedStartsEvenTwice) {
  CComPtr<IStart> multiple, latched;
  ASSERT_EQ(acqStarts->Add(sttMultipleChannel, &multiple), S_OK);
  ASSERT_EQ(channelStarts->Add(sttLatchedEdgeFalling, &latched), S_OK);
  CComPtr<IStartChannels> members;
  ASSERT_EQ(As<IStartMultipleChannel>(multiple)->get_StartChannels(&members), S_OK);
  EXPECT_EQ(members->Add(latched), S_OK);
  EXPECT_EQ(members->Add(latched), S_OK);
  LONG count = 0, index = 0;
  EXPECT_EQ(members->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // The member stays its channel's condition.
  EXPECT_EQ(latched->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  CComPtr<IVyxBase> parent;
  ASSERT_EQ(latched->get_Parent(&parent), S_OK);
  EXPECT_TRUE(parent.IsEqualObject(channel->GetUnknown()));
  EXPECT_TRUE(ItemAt<IStart>(members.Get(), 2).IsEqualObject(latched));
  EXPECT_EQ(members->RemoveAll(), S_OK);
}

}  // namespace
}  // namespace conditions_test
