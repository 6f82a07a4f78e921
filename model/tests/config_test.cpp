// The configuration: defaults, the scan rate and its limits, the pre-start
// and stop interlocks, the selected conditions and the simulated-data settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "expected_texts.h"
#include "com/testing/leak_check.h"
#include "config/scan_rate_text.h"
#include "persist_test_support.h"
#include "scan_list_fakes.h"

namespace scan_list_test {
namespace {

// Reads the rate as it was set, through the internal interface. get_ScanRate may answer with what
// the devices really run at, so tests need this to tell the two apart.
FLOAT Stored(IConfig* config) {
  FLOAT rate = 0;
  EXPECT_EQ(CComPtr<IConfig>(config).As<_IIntConfig>()->get_StoredScanRate(&rate), S_OK);
  return rate;
}

// Returns the acquisition's own stop of that type, not a new one, so a test can select it and
// later compare identities.
CComPtr<IStop> StopOf(FakeAcq& acq, StopType type) {
  CComPtr<IStop> stop;
  EXPECT_EQ(acq.stops->get_ItemByType(type, &stop), S_OK);
  return stop;
}

TEST(ConfigTest, Defaults) {
  auto acq = MakeAcq();
  IConfig* config = acq->config;
  CComBSTR name;
  ASSERT_EQ(config->get_Name(&name), S_OK);
  EXPECT_EQ(name.View(), u"Acq. Configuration");
  ObjectType type = otUnknown;
  config->get_ObjectType(&type);
  EXPECT_EQ(type, otConfig);

  // Each variable starts at a value other than the expected default, so a getter that returned
  // S_OK without writing would be caught.
  LONG preStart = -1;
  VARIANT_BOOL simulated = 1;
  SimulatedDataType dataType = sdtSawtooth;
  SimulatedDataRange range = sdrBipolar1V;
  FLOAT frequency = 0;
  FLOAT rate = 0;
  EXPECT_EQ(config->get_PreStartScanCount(&preStart), S_OK);
  EXPECT_EQ(config->get_SimulatedMode(&simulated), S_OK);
  EXPECT_EQ(config->get_SimulatedDataType(&dataType), S_OK);
  EXPECT_EQ(config->get_SimulatedDataRange(&range), S_OK);
  EXPECT_EQ(config->get_SimulatedDataFreq(&frequency), S_OK);
  EXPECT_EQ(config->get_ScanRate(&rate), S_OK);
  EXPECT_EQ(preStart, 0);
  EXPECT_EQ(simulated, VARIANT_FALSE);
  EXPECT_EQ(dataType, sdtSine);
  EXPECT_EQ(range, sdrBipolar10V);
  EXPECT_EQ(frequency, 10.0f);
  EXPECT_EQ(rate, 100.0f);

  CComPtr<IScanList> list;
  ASSERT_EQ(config->get_ScanList(&list), S_OK);
  CComBSTR listName;
  list->get_Name(&listName);
  EXPECT_EQ(listName.View(), u"Acq. Scan List");
  CollectionType kind = ctAcquisitions;
  list->get_CollectionType(&kind);
  EXPECT_EQ(kind, ctScanList);
}

TEST(ConfigTest, NullOutParametersGiveNoErrorInformation) {
  auto acq = MakeAcq();
  IConfig* config = acq->config;
  // One entry for each getter that takes a single out parameter here. The lambdas capture config
  // by reference and run only in the loop below.
  const std::function<HRESULT()> calls[] = {
      [&] { return config->get_ScanList(nullptr); },           [&] { return config->get_SelectedStart(nullptr); },
      [&] { return config->get_SelectedStop(nullptr); },       [&] { return config->get_ScanRate(nullptr); },
      [&] { return config->get_MaxScanRate(nullptr); },        [&] { return config->get_MinScanRate(nullptr); },
      [&] { return config->get_PreStartScanCount(nullptr); },  [&] { return config->get_ScanCount(nullptr); },
      [&] { return config->get_SimulatedMode(nullptr); },      [&] { return config->get_SimulatedDataType(nullptr); },
      [&] { return config->get_SimulatedDataRange(nullptr); }, [&] { return config->get_SimulatedDataFreq(nullptr); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), VYX_E_NULL_POINTER);
    // A null pointer is reported by the return code alone, unlike put_SelectedStart(nullptr),
    // which also leaves a text.
    EXPECT_EQ(TakeErrorText(), "<none>");
  }
}

// ---- scan rate ----

TEST(ConfigTest, RatesOutsideAnyDevicesReachAreRefused) {
  auto acq = MakeAcq();
  // No device has been added, so these refusals do not come from a device's limits. NaN is listed
  // because it compares false with everything and would slip through a check written as "below the
  // minimum or above the maximum".
  for (FLOAT rate : {0.0f, -5.0f, 2e9f, std::numeric_limits<FLOAT>::quiet_NaN()}) {
    EXPECT_EQ(acq->config->put_ScanRate(rate), VYX_E_RATE_OUT_OF_RANGE) << rate;
    // The general text for the code is expected here; the text naming MinScanRate and MaxScanRate
    // is tested with a device in the next test.
    EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_RATE_OUT_OF_RANGE)) << rate;
    EXPECT_EQ(Stored(acq->config), 100.0f);
  }
}

TEST(ConfigTest, RatesWithinTheLimitsGiveOrTakeOneHertz) {
  auto acq = MakeAcq();
  FakeDevice& device = acq->AddDevice(1);
  device.minimum = 1.0f;
  device.maximum = 200.0f;
  ASSERT_EQ(acq->List()->Add(acq->AddExpansion(device, 1, 1).channels[0], Missing()), S_OK);

  // With limits of 1 and 200 and one hertz of slack, 0.5 and 200.5 pass although they lie outside
  // the limits. 150 comes last so that the refused rate below has a known value to leave in place.
  for (FLOAT rate : {0.5f, 200.5f, 150.0f}) {
    EXPECT_EQ(acq->config->put_ScanRate(rate), S_OK) << rate;
    EXPECT_EQ(Stored(acq->config), rate) << "stored as given";
  }
  // 202 is more than one hertz above 200. The message prints the limits themselves, without the
  // slack.
  EXPECT_EQ(acq->config->put_ScanRate(202.0f), VYX_E_RATE_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Scan rate must be between MinScanRate (1) and MaxScanRate (200).");
  EXPECT_EQ(Stored(acq->config), 150.0f);
}

TEST(ConfigTest, LimitsArePrintedAsGcvtWithSevenDigitsInAnyLocale) {
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // loop runs.
  const persist_test::CommaLocale comma;  // the text must not follow the process locale
  // Seven significant digits decide the form. 1000000 has exactly seven and stays plain, 1e8 would
  // need nine and takes an exponent, and 123456789 is rounded to 1.234568e+08.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {200.0, "200"},         {1.0, "1"},
      {1000000.0, "1000000"}, {2.3148148e-05f, "2.314815e-05"},
      {0.5, "0.5"},           {123456789.0, "1.234568e+08"},
      {1e8, "1e+08"},         {99.99999, "99.99999"},
  };
  for (const auto& c : cases) EXPECT_EQ(quendo::GcvtText(c.value, 7), c.text) << c.value;
}

TEST(ConfigTest, ReadingTheRateNeverChangesTheStoredRate) {
  auto acq = MakeAcq();
  FakeDevice& one = acq->AddDevice(1);
  auto list = acq->List();
  ASSERT_EQ(list->Add(acq->AddExpansion(one, 1, 1).channels[0], Missing()), S_OK);
  // The device reports 99.5 for the requested 100. The getter passes that on, while the stored
  // request stays 100.
  one.actual = 99.5f;
  FLOAT rate = 0;
  ASSERT_EQ(acq->config->get_ScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 99.5f);
  EXPECT_EQ(Stored(acq->config), 100.0f);

  // A second device that runs at another rate: the marker, and still nothing stored.
  FakeDevice& two = acq->AddDevice(2);
  // The two devices now report 1024 and 1000, so there is no common rate to return. The 1e10 given
  // instead cannot be confused with a rate set by a caller, since put_ScanRate already refuses
  // 2e9.
  two.actual = 1024.0f;
  one.actual = 1000.0f;
  ASSERT_EQ(list->Add(acq->AddExpansion(two, 1, 1).channels[0], Missing()), S_OK);
  ASSERT_EQ(acq->config->get_ScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 1e10f);
  EXPECT_EQ(Stored(acq->config), 100.0f);
}

// ---- pre-start scans and the selected stop ----

TEST(ConfigTest, PreStartScansAndTheStopInterlock) {
  auto acq = MakeAcq();
  IConfig* config = acq->config;
  // The steps below capture both stops by reference, so they have to outlive the table. They are
  // also the objects the final identity check compares with.
  const CComPtr<IStop> manual = StopOf(*acq, sptManual);
  const CComPtr<IStop> scanCount = StopOf(*acq, sptScanCount);
  struct Step {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT code;
    const char* text;
  };
  // The steps share one configuration and depend on their order. The rule is guarded from both
  // sides: a count above 0 needs the ScanCount stop, and Manual cannot be selected while the count
  // is 100. Only after the count returns to 0 is Manual accepted again.
  const Step steps[] = {
      {"select Manual", [&] { return config->put_SelectedStop(manual); }, S_OK, "<none>"},
      {"pre-start with Manual", [&] { return config->put_PreStartScanCount(100); }, VYX_E_INVALID_STOP,
       "To collect pre-start scans, the current stop condition must be ScanCount."},
      {"select ScanCount", [&] { return config->put_SelectedStop(scanCount); }, S_OK, "<none>"},
      {"pre-start with ScanCount", [&] { return config->put_PreStartScanCount(100); }, S_OK, "<none>"},
      {"the same count again", [&] { return config->put_PreStartScanCount(100); }, S_OK, "<none>"},
      {"negative", [&] { return config->put_PreStartScanCount(-1); }, VYX_E_NEGATIVE_PRESTART,
       "Pre-trigger scan count must be >= 0."},
      {"Manual with pre-start scans", [&] { return config->put_SelectedStop(manual); }, VYX_E_INVALID_STOP,
       "If PreStartScanCount > 0, the acquisiiton must stop on ScanCount."},
      {"no pre-start scans", [&] { return config->put_PreStartScanCount(0); }, S_OK, "<none>"},
      {"Manual again", [&] { return config->put_SelectedStop(manual); }, S_OK, "<none>"},
  };
  // The step's name is printed on failure, because the loop would otherwise report the same line
  // for every step.
  for (const Step& step : steps) {
    EXPECT_EQ(step.call(), step.code) << step.name;
    EXPECT_EQ(TakeErrorText(), step.text) << step.name;
  }
  // The refused steps must have changed nothing, so the state is exactly what the last two
  // accepted steps set: no pre-start scans, then Manual.
  CComPtr<IStop> selected;
  ASSERT_EQ(config->get_SelectedStop(&selected), S_OK);
  EXPECT_TRUE(selected.IsEqualObject(manual));
  LONG preStart = -1;
  config->get_PreStartScanCount(&preStart);
  EXPECT_EQ(preStart, 0);
}

TEST(ConfigTest, ScanCountIsTheScanCountStops) {
  auto acq = MakeAcq();
  LONG scans = 0;
  // The configuration has not been given a count yet; 100 is the default it reports.
  ASSERT_EQ(acq->config->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 100);
  // Written through the configuration and read back from the stop itself, which shows that both
  // work on the same value.
  ASSERT_EQ(acq->config->put_ScanCount(250), S_OK);
  ASSERT_EQ(StopOf(*acq, sptScanCount).As<IStopScans>()->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 250);
  // The stop condition checks the value, not the configuration.
  EXPECT_EQ(acq->config->put_ScanCount(-1), VYX_E_OUT_OF_RANGE);
  // Only the code matters here; the text is taken and dropped.
  TakeErrorText();
}

// Something that claims, through its ObjectType, to be what it is not.
class Impostor final : public quendo::VyxBase<IStart, IStop> {
 public:
  // The reported type is the only thing that varies. The class implements both IStart and IStop,
  // so it can be passed to either setter whatever type it claims.
  explicit Impostor(ObjectType type) { SetObjectType(type); }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }
  // This and the remaining methods are bare stubs: the setters are expected to refuse the object
  // by its type, so no test needs a real answer from them.
  HRESULT get_Parameters(IParameters**) override { return E_NOTIMPL; }
  HRESULT get_Index(LONG*) override { return E_NOTIMPL; }
  HRESULT get_StartType(StartType*) override { return E_NOTIMPL; }
  HRESULT UseAsAcqStart() override { return E_NOTIMPL; }
  HRESULT IsSelectedStart(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_StopType(StopType*) override { return E_NOTIMPL; }
  HRESULT UseAsAcqStop() override { return E_NOTIMPL; }
  HRESULT IsSelectedStop(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

TEST(ConfigTest, OnlyConditionsOfTheirKindCanBeSelected) {
  auto acq = MakeAcq();
  // The object does implement IStart, so the refusal has to come from the type it reports and not
  // from a missing interface.
  for (ObjectType type : {otStop, otInputChannel, otDevice}) {
    const CComPtr<Impostor> object = com::Make<Impostor>(type);
    EXPECT_EQ(acq->config->put_SelectedStart(object), VYX_E_INVALID_VALUE) << type;
    EXPECT_EQ(TakeErrorText(), "The specified object is not a start condition") << type;
  }
  // The mirror case: a real IStop interface does not help an object that calls itself a start or a
  // port.
  for (ObjectType type : {otStart, otPort}) {
    const CComPtr<Impostor> object = com::Make<Impostor>(type);
    EXPECT_EQ(acq->config->put_SelectedStop(object), VYX_E_INVALID_VALUE) << type;
    EXPECT_EQ(TakeErrorText(), "The object specified is not a stop condition.") << type;
  }
  EXPECT_EQ(acq->config->put_SelectedStart(nullptr), VYX_E_NULL_POINTER);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_NULL_POINTER));
  CComPtr<IStart> start;
  ASSERT_EQ(acq->config->get_SelectedStart(&start), S_OK);
  // Begins at a kind other than the expected one. Immediate is what a new acquisition has
  // selected, so seeing it shows that none of the refused calls replaced the selection.
  StartType kind = sttManual;
  start->get_StartType(&kind);
  EXPECT_EQ(kind, sttImmediate) << "the selection stays";
}

// ---- simulated data ----

TEST(ConfigTest, SimulatedDataSettings) {
  auto acq = MakeAcq();
  IConfig* c = acq->config;
  struct Step {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT code;
    const char* text;
  };
  // Types run from 0 to 3 and ranges up to 4, so the steps try the last valid value and the one
  // just past it, plus -1 for the type. The frequency must be above 0; NaN is tried as well
  // because a check for "less than or equal to 0" would let it through.
  const Step steps[] = {
      {"type 4", [&] { return c->put_SimulatedDataType(static_cast<SimulatedDataType>(4)); }, VYX_E_INVALID_VALUE,
       "The specified SimulatedDataType is invalid."},
      {"type -1", [&] { return c->put_SimulatedDataType(static_cast<SimulatedDataType>(-1)); }, VYX_E_INVALID_VALUE,
       "The specified SimulatedDataType is invalid."},
      {"type 3", [&] { return c->put_SimulatedDataType(sdtSawtooth); }, S_OK, "<none>"},
      {"range 4", [&] { return c->put_SimulatedDataRange(sdrBipolar0_01V); }, S_OK, "<none>"},
      {"range 5", [&] { return c->put_SimulatedDataRange(static_cast<SimulatedDataRange>(5)); }, VYX_E_INVALID_VALUE,
       "The specified SimulatedDataRange is invalid."},
      {"frequency 0", [&] { return c->put_SimulatedDataFreq(0.0f); }, VYX_E_OUT_OF_RANGE,
       "The specified SimulatedDataFreq is invalid.  Frequency must be > 0."},
      {"frequency NaN", [&] { return c->put_SimulatedDataFreq(std::numeric_limits<FLOAT>::quiet_NaN()); },
       VYX_E_OUT_OF_RANGE, "The specified SimulatedDataFreq is invalid.  Frequency must be > 0."},
      {"frequency 2.5", [&] { return c->put_SimulatedDataFreq(2.5f); }, S_OK, "<none>"},
      {"mode 5", [&] { return c->put_SimulatedMode(5); }, S_OK, "<none>"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.call(), step.code) << step.name;
    EXPECT_EQ(TakeErrorText(), step.text) << step.name;
  }
  // The starting values differ from the expected ones, so each getter has to write its result.
  SimulatedDataType type = sdtSine;
  SimulatedDataRange range = sdrBipolar10V;
  FLOAT frequency = 0;
  VARIANT_BOOL mode = 0;
  c->get_SimulatedDataType(&type);
  c->get_SimulatedDataRange(&range);
  c->get_SimulatedDataFreq(&frequency);
  c->get_SimulatedMode(&mode);
  EXPECT_EQ(type, sdtSawtooth);
  EXPECT_EQ(range, sdrBipolar0_01V);
  EXPECT_EQ(frequency, 2.5f);
  // The setter took 5, and it reads back as VARIANT_TRUE, which is -1: any nonzero mode tried here
  // is normalised, not stored as given. Loading a saved configuration is stricter and refuses a
  // SimulatedMode of 5.
  EXPECT_EQ(mode, VARIANT_TRUE);
}

}  // namespace
}  // namespace scan_list_test
