// The configuration and its scan list in a saved acquisition: written, read
// back into a fresh acquisition with the same devices, and the refusals.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "persist/create_persist_node.h"
#include "persist/dom_node.h"
#include "persist/persist_keys.h"
#include "persist_test_support.h"
#include "scan_list_fakes.h"

namespace scan_list_test {
namespace {

using quendo::PersistKey;

// Two devices, each with one input expansion of three channels.
CComPtr<FakeAcq> AcqWithDevices() {
  auto acq = MakeAcq();
  for (LONG d = 1; d <= 2; ++d) acq->AddExpansion(acq->AddDevice(d), 1, 3);
  return acq;
}

FakeChannel* ChannelOf(FakeAcq& acq, int device, int channel) {
  auto* expansion = dynamic_cast<FakeExpansion*>(acq.devices[device - 1]->expansions[0].Get());
  return expansion->channels[channel - 1];
}

// A document holding the configuration's element under the top-level node.
struct Saved {
  CComPtr<IQvnPersistNode> top;
  CComPtr<IQvnPersistNode> config;
};

HRESULT Save(IConfig* config, Saved* saved) {
  RETURN_IF_FAILED(quendo::CreatePersistNode(&saved->top));
  RETURN_IF_FAILED(saved->top->Initialize(nullptr, PersistKey(quendo::pkTopLevelNode)));
  CComPtr<IUnknown> document;
  RETURN_IF_FAILED(saved->top->FetchTopLevelNode(&document));
  RETURN_IF_FAILED(CComPtr<IConfig>(config).As<IQvnPersist>()->CreateOwnNode(document, &saved->config));
  return saved->top->AppendNode(saved->config);
}

HRESULT Load(IConfig* config, IQvnPersistNode* node) {
  return CComPtr<IConfig>(config).As<IQvnPersist>()->ConsumeOwnNode(node);
}

UINT PersistKeyOf(const std::string& name) {
  for (const UINT key : {quendo::pkScanRate, quendo::pkPreStartScanCount, quendo::pkSimulatedMode}) {
    if (com::Utf16ToUtf8(quendo::PersistKeyText(key)) == name) return key;
  }
  return 0;
}

std::string Attribute(IQvnPersistNode* node, UINT key) {
  CComVariant value;
  node->LoadProperty(PersistKey(key), &value);
  return value.vt == VT_BSTR ? com::BstrToUtf8(value.bstrVal) : "<absent>";
}

TEST(ConfigPersistTest, RoundTrip) {
  auto saved = AcqWithDevices();
  IConfig* config = saved->config;
  ASSERT_EQ(config->put_Name(CComBSTR(u"Bench rig")), S_OK);
  ASSERT_EQ(config->put_ScanRate(250.0f), S_OK);
  ASSERT_EQ(config->put_PreStartScanCount(10), S_OK);
  ASSERT_EQ(config->put_SimulatedMode(VARIANT_TRUE), S_OK);
  auto list = saved->List();
  ASSERT_EQ(list->Add(ChannelOf(*saved, 2, 3), Missing()), S_OK);
  ASSERT_EQ(list->Add(ChannelOf(*saved, 1, 1), Missing()), S_OK);
  // A level start of device 1's first channel; the ScanCount stop (needed by the pre-start scans).
  CComPtr<IStart> levelStart;
  ASSERT_EQ(ChannelOf(*saved, 1, 1)->starts->Add(sttLevelAbove, &levelStart), S_OK);
  ASSERT_EQ(levelStart->UseAsAcqStart(), S_OK);

  Saved file;
  ASSERT_EQ(Save(config, &file), S_OK) << TakeErrorText();
  EXPECT_EQ(Attribute(file.config, quendo::pkSimulatedMode), "-1");
  EXPECT_EQ(Attribute(file.config, quendo::pkPreStartScanCount), "10");

  // The devices come back first, each channel with its own conditions.
  auto loaded = AcqWithDevices();
  CComPtr<IStart> expectedStart;
  ASSERT_EQ(ChannelOf(*loaded, 1, 1)->starts->Add(sttLevelAbove, &expectedStart), S_OK);
  ASSERT_EQ(Load(loaded->config, file.config), S_OK);
  EXPECT_EQ(TakeErrorText(), "<none>");

  CComBSTR name;
  loaded->config->get_Name(&name);
  EXPECT_EQ(name.View(), u"Bench rig");
  FLOAT rate = 0;
  ASSERT_EQ(loaded->config.As<_IIntConfig>()->get_StoredScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 250.0f);
  LONG preStart = 0;
  loaded->config->get_PreStartScanCount(&preStart);
  EXPECT_EQ(preStart, 10);
  VARIANT_BOOL simulated = 0;
  loaded->config->get_SimulatedMode(&simulated);
  EXPECT_EQ(simulated, VARIANT_TRUE);

  auto loadedList = loaded->List();
  LONG count = 0;
  loadedList->get_Count(&count);
  ASSERT_EQ(count, 2);
  CComPtr<IScannable> first;
  CComPtr<IScannable> second;
  loadedList->get_Item(1, &first);
  loadedList->get_Item(2, &second);
  EXPECT_TRUE(first.IsEqualObject(ChannelOf(*loaded, 2, 3)->GetUnknown()));
  EXPECT_TRUE(second.IsEqualObject(ChannelOf(*loaded, 1, 1)->GetUnknown()));

  CComPtr<IStart> start;
  ASSERT_EQ(loaded->config->get_SelectedStart(&start), S_OK);
  EXPECT_TRUE(start.IsEqualObject(expectedStart)) << "the channel's start is selected again";
  CComPtr<IStop> stop;
  ASSERT_EQ(loaded->config->get_SelectedStop(&stop), S_OK);
  StopType stopType = sptManual;
  stop->get_StopType(&stopType);
  EXPECT_EQ(stopType, sptScanCount);
}

// Sets attribute `key` of `node` to `value`; null takes it away.
void Edit(IQvnPersistNode* node, UINT key, const char* value) {
  if (value) {
    ASSERT_EQ(node->WriteProperty(PersistKey(key), CComVariant(value)), S_OK);
    return;
  }
  CComPtr<IQvnPersistNodeXML> xmlNode = CComPtr<IQvnPersistNode>(node).As<IQvnPersistNodeXML>();
  CComPtr<IUnknown> dom;
  ASSERT_EQ(xmlNode->GetDOMNodePtr(&dom), S_OK);
  dom.As<quendo::IXMLDOMNode>()->DomNode().removeAttribute(com::BstrToUtf8(PersistKey(key).Get()));
}

// What this system writes loads as saved (the rate too: reading ScanRate fits
// it to the devices); anything else refuses the configuration, naming the
// attribute and the value.
TEST(ConfigPersistTest, LoadedSettingsAreWhatWasSavedOrTheLoadIsRefused) {
  constexpr const char* kAbsent = nullptr;
  const struct {
    const char* rate;
    const char* preStart;
    const char* simulated;
    bool manualStop;  // the saved acquisition stops on Manual, not on ScanCount
    bool channels;    // its scan list holds a channel of the devices (rates 1 to 100000)
    FLOAT expectedRate;
    LONG expectedPreStart;
    VARIANT_BOOL expectedSimulated;
    const char* refused;  // the attribute the refusal names; null: it loads
  } cases[] = {
      {"250", "10", "-1", false, true, 250.0f, 10, VARIANT_TRUE, nullptr},
      {kAbsent, kAbsent, kAbsent, false, false, 0, 0, 0, "SimulatedMode"},  // the writer always writes them
      {"1e9", "0", "0", false, false, 1e9f, 0, VARIANT_FALSE, nullptr},
      {"1e10", "0", "0", false, true, 1e10f, 0, VARIANT_FALSE, nullptr},  // the devices disagree
      {"150000", "0", "0", false, true, 150000.0f, 0, VARIANT_FALSE, nullptr},
      {"nan", "0", "0", false, false, 0, 0, 0, "ScanRate"},
      {"-3", "0", "0", false, false, 0, 0, 0, "ScanRate"},
      {"2e10", "0", "0", false, false, 0, 0, 0, "ScanRate"},
      {"250", "-2", "0", false, false, 0, 0, 0, "PreStartScanCount"},
      {"250", "1e20", "0", false, false, 0, 0, 0, "PreStartScanCount"},
      {"250", "ten", "0", false, false, 0, 0, 0, "PreStartScanCount"},
      {"250", "10", "0", true, false, 0, 0, 0, "PreStartScanCount"},  // pre-start scans need the ScanCount stop
      {"250", "0", "5", false, false, 0, 0, 0, "SimulatedMode"},
      {"250", "0", "65536", false, false, 0, 0, 0, "SimulatedMode"},
      {"250", "0", "yes", false, false, 0, 0, 0, "SimulatedMode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate ? c.rate : "<absent>") + " " + (c.preStart ? c.preStart : "<absent>") + " " +
                 (c.simulated ? c.simulated : "<absent>"));
    auto saved = AcqWithDevices();
    if (c.channels) {
      ASSERT_EQ(saved->List()->Add(ChannelOf(*saved, 1, 1), Missing()), S_OK);
    }
    if (c.manualStop) {
      CComPtr<IStop> manual;
      ASSERT_EQ(saved->stops->get_ItemByType(sptManual, &manual), S_OK);
      ASSERT_EQ(manual->UseAsAcqStop(), S_OK);
    }
    Saved file;
    ASSERT_EQ(Save(saved->config, &file), S_OK);
    Edit(file.config, quendo::pkScanRate, c.rate);
    Edit(file.config, quendo::pkPreStartScanCount, c.preStart);
    Edit(file.config, quendo::pkSimulatedMode, c.simulated);

    auto loaded = AcqWithDevices();
    if (c.refused) {
      EXPECT_EQ(Load(loaded->config, file.config), VYX_E_INVALID_VALUE);
      // A count the selected stop forbids is no wrong count: the refusal says so.
      const std::string shown = c.simulated == kAbsent ? "" : Attribute(file.config, PersistKeyOf(c.refused));
      const std::string value = c.refused + std::string("=\"") + shown + "\"";
      const std::string why = c.simulated == kAbsent ? std::string("no ") + c.refused + ", which this system always writes"
                              : c.manualStop ? value + ", but pre-start scans need the ScanCount stop, and element "
                                                       "\"SelectedStop\" selects another"
                                             : value + ", which is not a valid value";
      EXPECT_EQ(TakeErrorText(), "The file cannot be loaded: element \"Config\" has " + why + ".");
      continue;
    }
    ASSERT_EQ(Load(loaded->config, file.config), S_OK);
    EXPECT_EQ(TakeErrorText(), "<none>");
    FLOAT rate = 0;
    loaded->config.As<_IIntConfig>()->get_StoredScanRate(&rate);
    LONG preStart = -1;
    loaded->config->get_PreStartScanCount(&preStart);
    VARIANT_BOOL simulated = 1;
    loaded->config->get_SimulatedMode(&simulated);
    EXPECT_EQ(rate, c.expectedRate);
    EXPECT_EQ(preStart, c.expectedPreStart);
    EXPECT_EQ(simulated, c.expectedSimulated);
  }
}

TEST(ConfigPersistTest, WhatCannotBeSaved) {
  {
    auto acq = AcqWithDevices();
    auto& output = acq->AddExpansion(*acq->devices[0], 2, 1, otAO, otOutputChannel);
    ASSERT_EQ(acq->List()->Add(output.channels[0], Missing()), S_OK);
    Saved file;
    EXPECT_EQ(Save(acq->config, &file), VYX_E_INVALID_VALUE);
    EXPECT_EQ(TakeErrorText(), "<none>");
  }
  {
    // A start that belongs to a device, neither the acquisition nor a channel.
    auto acq = AcqWithDevices();
    CComPtr<quendo::Starts> deviceStarts;
    ASSERT_EQ(quendo::CreateChild<quendo::Starts>(acq->devices[0]->GetUnknown(), &deviceStarts), S_OK);
    CComPtr<IStart> start;
    ASSERT_EQ(deviceStarts->Add(sttManual, &start), S_OK);
    ASSERT_EQ(acq->config->put_SelectedStart(start), S_OK);
    Saved file;
    EXPECT_EQ(Save(acq->config, &file), VYX_E_INVALID_START);
    EXPECT_EQ(TakeErrorText(), "Cannot create persistence file -- invalid start condition.");
  }
}

// A selected stop whose channel the file does not hold names nothing: the
// configuration is refused rather than loaded with another stop.
TEST(ConfigPersistTest, ASelectedStopOfAMissingChannelRefusesTheConfiguration) {
  auto saved = AcqWithDevices();
  CComPtr<IStop> levelStop;
  ASSERT_EQ(ChannelOf(*saved, 2, 2)->stops->Add(sptLevelAbove, &levelStop), S_OK);
  ASSERT_EQ(levelStop->UseAsAcqStop(), S_OK);
  Saved file;
  ASSERT_EQ(Save(saved->config, &file), S_OK);

  auto loaded = MakeAcq();
  loaded->AddExpansion(loaded->AddDevice(1), 1, 3);  // no device 2
  EXPECT_EQ(Load(loaded->config, file.config), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(),
            "The file cannot be loaded: element \"SelectedStop\" has StopType=\"5\" DeviceID=\"2\" ExpansionID=\"1\" "
            "ScannableID=\"2\", which names nothing the file holds.");
}

}  // namespace
}  // namespace scan_list_test
