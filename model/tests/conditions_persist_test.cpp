// Saving and loading conditions: through a real file, what comes back equals
// what was saved; what a file holds beyond the collection's conditions
// changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com/ccomvariant.h"
#include "conditions/acquisition_conditions.h"
#include "conditions_fakes.h"
#include "persist/create_persist_node.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "testing/temp_folder.h"

namespace conditions_test {
namespace {

using quendo::Starts;
using quendo::Stops;

using test_support::TempFolder;

// What a saved file keeps of one condition.
struct Saved {
  std::u16string name;
  LONG kind;
  std::vector<FLOAT> values;
  friend bool operator==(const Saved&, const Saved&) = default;
};

std::vector<Saved> Describe(IVyxColl* collection) {
  std::vector<Saved> described;
  LONG count = 0;
  EXPECT_EQ(collection->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(collection->FetchItem(i, &item), S_OK);
    Saved saved{NameOf(item), -1, {}};
    CComPtr<IStart> start = CComPtr<IUnknown>(item).As<IStart>();
    CComPtr<IStop> stop = CComPtr<IUnknown>(item).As<IStop>();
    if (start) start->get_StartType(reinterpret_cast<StartType*>(&saved.kind));
    if (stop) stop->get_StopType(reinterpret_cast<StopType*>(&saved.kind));
    CComPtr<IParameters> parameters;
    EXPECT_EQ(CComPtr<IUnknown>(item).As<ICondition>()->get_Parameters(&parameters), S_OK);
    LONG parameterCount = 0;
    EXPECT_EQ(parameters->get_Count(&parameterCount), S_OK);
    for (LONG id = 1; id <= parameterCount; ++id) {
      CComPtr<IParameter> parameter;
      FLOAT value = 0;
      EXPECT_EQ(parameters->get_Item(id, &parameter), S_OK);
      EXPECT_EQ(parameter->get_Value(&value), S_OK);
      saved.values.push_back(value);
    }
    described.push_back(saved);
  }
  return described;
}

// Gives every parameter of every condition its own value, distinct from the
// initial ones: reals with fractions, integers whole.
void Vary(IVyxColl* collection, float seed) {
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> item;
    ASSERT_EQ(collection->FetchItem(i, &item), S_OK);
    CComPtr<IParameters> parameters;
    ASSERT_EQ(CComPtr<IUnknown>(item).As<ICondition>()->get_Parameters(&parameters), S_OK);
    LONG parameterCount = 0;
    ASSERT_EQ(parameters->get_Count(&parameterCount), S_OK);
    for (LONG id = 1; id <= parameterCount; ++id) {
      CComPtr<IParameter> parameter;
      ASSERT_EQ(parameters->get_Item(id, &parameter), S_OK);
      ASSERT_EQ(parameter->put_Value(seed + 10.0f * static_cast<float>(i) + static_cast<float>(id) / 3.0f), S_OK);
    }
  }
}

// The conditions of an acquisition and of one channel on it.
class Owners : public OwnersFixture {
 public:
  Owners() : OwnersFixture(dtOstrane2000) {
    EXPECT_EQ(quendo::AddAcquisitionStops(*acqStops), S_OK);
    EXPECT_EQ(quendo::AddAcquisitionStarts(*acqStarts), S_OK);
    for (StopType kind : {sptLevelAbove, sptEdgeRising, sptWindowOutside, sptDigitalPatternNE}) {
      EXPECT_EQ(channelStops->Add(kind, nullptr), S_OK);
    }
    for (StartType kind :
         {sttLevelBelow, sttHWEdgeFalling, sttLatchedEdgeRising, sttDigitalPatternGT, sttWindowInside}) {
      EXPECT_EQ(channelStarts->Add(kind, nullptr), S_OK);
    }
  }
  void TestBody() override {}

  std::vector<IVyxColl*> Collections() const { return {acqStops, acqStarts, channelStops, channelStarts}; }

  CComPtr<Stops> acqStops = MakeCollection<Stops>(acq);
  CComPtr<Starts> acqStarts = MakeCollection<Starts>(acq);
  CComPtr<Stops> channelStops = MakeCollection<Stops>(channel);
  CComPtr<Starts> channelStarts = MakeCollection<Starts>(channel);
};

// Keys of the elements each collection is saved under in the test's file.
constexpr UINT kPlaces[] = {quendo::pkStops, quendo::pkStarts, quendo::pkStops, quendo::pkStarts};

void Save(const Owners& owners, const std::string& path) {
  CComPtr<IQvnPersistNode> top, acquisition, scannable;
  CComPtr<IUnknown> document;
  ASSERT_EQ(quendo::CreatePersistNode(&top), S_OK);
  ASSERT_EQ(top->Initialize(nullptr, CComBSTR(u"TopLevelNode")), S_OK);
  ASSERT_EQ(top->FetchTopLevelNode(&document), S_OK);
  ASSERT_EQ(quendo::CreateKeyNode(document, quendo::pkAcquisition, &acquisition), S_OK);
  ASSERT_EQ(quendo::CreateKeyNode(document, quendo::pkScannable, &scannable), S_OK);
  const std::vector<IVyxColl*> collections = owners.Collections();
  for (std::size_t i = 0; i < collections.size(); ++i) {
    CComPtr<IQvnPersistNode> node;
    ASSERT_EQ(CComPtr<IUnknown>(collections[i]).As<IQvnPersist>()->CreateOwnNode(document, &node), S_OK);
    ASSERT_EQ((i < 2 ? acquisition : scannable)->AppendNode(node), S_OK);
  }
  ASSERT_EQ(acquisition->AppendNode(scannable), S_OK);
  ASSERT_EQ(top->AppendNode(acquisition), S_OK);
  ASSERT_EQ(top->Save(CComVariant(path)), S_OK);
}

CComPtr<IQvnPersistNode> LoadAcquisition(const std::string& path) {
  CComPtr<IQvnPersistNode> file, acquisition;
  EXPECT_EQ(quendo::CreatePersistNode(&file), S_OK);
  EXPECT_EQ(file->Load(CComVariant(path)), S_OK);
  EXPECT_EQ(quendo::LoadKeyChild(file, quendo::pkAcquisition, &acquisition), S_OK);
  return acquisition;
}

void Load(Owners& owners, const std::string& path) {
  CComPtr<IQvnPersistNode> acquisition = LoadAcquisition(path);
  ASSERT_TRUE(acquisition);
  CComPtr<IQvnPersistNode> scannable, acqStops, acqStarts, channelStops, channelStarts;
  ASSERT_EQ(quendo::LoadKeyChild(acquisition, quendo::pkScannable, &scannable), S_OK);
  ASSERT_EQ(quendo::LoadKeyChild(acquisition, quendo::pkStops, &acqStops), S_OK);
  ASSERT_EQ(quendo::LoadKeyChild(acquisition, quendo::pkStarts, &acqStarts), S_OK);
  ASSERT_EQ(quendo::LoadKeyChild(scannable, quendo::pkStops, &channelStops), S_OK);
  ASSERT_EQ(quendo::LoadKeyChild(scannable, quendo::pkStarts, &channelStarts), S_OK);
  IQvnPersistNode* nodes[] = {acqStops, acqStarts, channelStops, channelStarts};
  const std::vector<IVyxColl*> collections = owners.Collections();
  for (std::size_t i = 0; i < collections.size(); ++i) {
    ASSERT_TRUE(nodes[i]) << kPlaces[i];
    EXPECT_EQ(CComPtr<IUnknown>(collections[i]).As<IQvnPersist>()->ConsumeOwnNode(nodes[i]), S_OK);
  }
}

TEST(ConditionPersistence, WhatIsLoadedEqualsWhatWasSaved) {
  TempFolder folder;
  const std::string path = (folder / "conditions.xml").string();
  std::vector<std::vector<Saved>> saved;
  {
    Owners source;
    const std::vector<IVyxColl*> collections = source.Collections();
    for (std::size_t i = 0; i < collections.size(); ++i) Vary(collections[i], 100.0f * static_cast<float>(i));
    CComPtr<IStop> manual;
    ASSERT_EQ(source.acqStops->get_ItemByType(sptManual, &manual), S_OK);
    ASSERT_EQ(manual->put_Name(CComBSTR(u"Stop by hand")), S_OK);
    // Members and operator of the multiple-channel start are not saved.
    CComPtr<IStart> multiple, member;
    ASSERT_EQ(source.acqStarts->get_ItemByType(sttMultipleChannel, &multiple), S_OK);
    ASSERT_EQ(source.channelStarts->get_ItemByType(sttLatchedEdgeRising, &member), S_OK);
    CComPtr<IStartChannels> members;
    ASSERT_EQ(multiple.As<IStartMultipleChannel>()->get_StartChannels(&members), S_OK);
    ASSERT_EQ(members->Add(member), S_OK);
    ASSERT_EQ(multiple.As<IStartMultipleChannel>()->put_ChannelOperator(scoAnd), S_OK);

    for (IVyxColl* collection : collections) saved.push_back(Describe(collection));
    Save(source, path);
  }
  Owners loaded;
  const std::vector<IVyxColl*> collections = loaded.Collections();
  ASSERT_NE(Describe(collections[0]), saved[0]);
  Load(loaded, path);
  for (std::size_t i = 0; i < collections.size(); ++i) EXPECT_EQ(Describe(collections[i]), saved[i]) << i;
  EXPECT_EQ(TakeErrorText(), "<none>");

  CComPtr<IStart> multiple;
  ASSERT_EQ(loaded.acqStarts->get_ItemByType(sttMultipleChannel, &multiple), S_OK);
  CComPtr<IStartChannels> members;
  ASSERT_EQ(multiple.As<IStartMultipleChannel>()->get_StartChannels(&members), S_OK);
  LONG count = -1;
  StartChannelOperator op{};
  EXPECT_EQ(members->get_Count(&count), S_OK);
  EXPECT_EQ(multiple.As<IStartMultipleChannel>()->get_ChannelOperator(&op), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(op, scoOr);
}

TEST(ConditionPersistence, ConditionElementCarriesNameKindAndParameters) {
  Owners owners;
  CComPtr<IStop> scanCount;
  ASSERT_EQ(owners.acqStops->get_ItemByType(sptScanCount, &scanCount), S_OK);
  CComPtr<IQvnPersistNode> top, stop, parameters, parameter;
  CComPtr<IUnknown> document;
  ASSERT_EQ(quendo::CreatePersistNode(&top), S_OK);
  ASSERT_EQ(top->Initialize(nullptr, CComBSTR(u"TopLevelNode")), S_OK);
  ASSERT_EQ(top->FetchTopLevelNode(&document), S_OK);
  ASSERT_EQ(scanCount.As<IQvnPersist>()->CreateOwnNode(document, &stop), S_OK);

  CComBSTR name;
  LONG kind = -1, parameterCount = 0;
  FLOAT value = 0;
  EXPECT_EQ(quendo::ReadKeyText(stop, quendo::pkName, &name), S_OK);
  EXPECT_EQ(quendo::ReadKeyLong(stop, quendo::pkStopType, &kind), S_OK);
  EXPECT_EQ(name, u"Scan Count");
  EXPECT_EQ(kind, sptScanCount);
  ASSERT_EQ(quendo::LoadKeyChild(stop, quendo::pkParameters, &parameters), S_OK);
  ASSERT_TRUE(parameters);
  EXPECT_EQ(parameters->get_ChildCount(&parameterCount), S_OK);
  EXPECT_EQ(parameterCount, 1);
  ASSERT_EQ(quendo::LoadKeyChild(parameters, quendo::pkParameter, &parameter), S_OK);
  ASSERT_TRUE(parameter);
  EXPECT_EQ(quendo::ReadKeyText(parameter, quendo::pkName, &name), S_OK);
  EXPECT_EQ(quendo::ReadKeyFloat(parameter, quendo::pkValue, &value), S_OK);
  EXPECT_EQ(name, u"ScanCount");
  EXPECT_EQ(value, 100.0f);
}

TEST(ConditionPersistence, ForeignKindsAndRefusedValuesChangeNothing) {
  TempFolder folder;
  const std::string path = (folder / "foreign.xml").string();
  std::ofstream(path) << "<?xml version='1.0' encoding='UTF-8'?>\n"
                         "<Acquisition>\n"
                         "  <Stops>\n"
                         "    <Stop Name=\"Nine\" StopType=\"9\"><Parameters/></Stop>\n"
                         "    <Stop Name=\"No kind\"/>\n"
                         "    <!-- a comment -->\n"
                         "    <Stop Name=\"Counting\" StopType=\"0\">\n"
                         "      <Parameters>\n"
                         "        <Parameter Name=\"ScanCount\" Value=\"-5\"/>\n"
                         "        <Parameter Name=\"Nonsense\" Value=\"3\"/>\n"
                         "      </Parameters>\n"
                         "    </Stop>\n"
                         "  </Stops>\n"
                         "</Acquisition>\n";
  Owners owners;
  const std::vector<Saved> before = Describe(owners.acqStops);
  CComPtr<IQvnPersistNode> acquisition = LoadAcquisition(path), stops;
  ASSERT_TRUE(acquisition);
  ASSERT_EQ(quendo::LoadKeyChild(acquisition, quendo::pkStops, &stops), S_OK);
  // A kind the owner does not hold was never written: the first such element
  // refuses the stops, and nothing after it is read.
  EXPECT_EQ(owners.acqStops.As<IQvnPersist>()->ConsumeOwnNode(stops), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The file cannot be loaded: element \"Stop\" has StopType=\"9\", which is not a valid value.");
  EXPECT_EQ(Describe(owners.acqStops), before);
}

}  // namespace
}  // namespace conditions_test
