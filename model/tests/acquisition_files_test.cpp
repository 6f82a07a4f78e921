// Saving an acquisition of the system to a file and loading it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "module/server.h"
#include "quendo/errors.h"
#include "quendo/system.h"
#include "testing/temp_folder.h"

namespace {

using namespace acquisition_test;
namespace fs = std::filesystem;

class AcqFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
  }
  void TearDown() override {
    system_->Close();
    system_.Release();
    CoUninitialize();
  }

  CComBSTR PathOf(const std::string& name) const { return CComBSTR::FromUtf8((folder_ / name).string()); }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(system_->get_Count(&count), S_OK);
    return count;
  }

  test_support::TempFolder folder_{"acq-files"};
  CComPtr<IVyxSystem> system_;
};


TEST_F(AcqFilesTest, SavedAcquisitionLoadsBackWithItsConfigurationAndConditions) {
  CComPtr<IAcq> saved;
  ASSERT_EQ(system_->Add(&saved), S_OK);
  ASSERT_EQ(saved->put_Name(CComBSTR(u"Vibration run")), S_OK);
  CComPtr<IStarts> starts;
  CComPtr<IStops> stops;
  CComPtr<IConfig> config;
  ASSERT_EQ(saved->get_Starts(&starts), S_OK);
  ASSERT_EQ(saved->get_Stops(&stops), S_OK);
  ASSERT_EQ(saved->get_Config(&config), S_OK);
  ASSERT_EQ(ItemOfKind(starts.Get(), sttManual)->UseAsAcqStart(), S_OK);
  ASSERT_EQ(ItemOfKind(stops.Get(), sptManual)->UseAsAcqStop(), S_OK);
  ASSERT_EQ(config->put_ScanCount(250), S_OK);
  ASSERT_EQ(config->put_ScanRate(500.0f), S_OK);
  ASSERT_EQ(config->put_SimulatedMode(VARIANT_TRUE), S_OK);
  ASSERT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK);

  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(PathOf("saved.xml"), &loaded), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(NameOf(loaded), "Vibration run");
  CComPtr<IConfig> loadedConfig;
  ASSERT_EQ(loaded->get_Config(&loadedConfig), S_OK);
  LONG scans = 0;
  FLOAT rate = 0;
  VARIANT_BOOL simulated = 0;
  EXPECT_EQ(loadedConfig->get_ScanCount(&scans), S_OK);
  EXPECT_EQ(scans, 250);
  ASSERT_EQ(loadedConfig.As<_IIntConfig>()->get_StoredScanRate(&rate), S_OK);
  EXPECT_EQ(rate, 500.0f);
  EXPECT_EQ(loadedConfig->get_SimulatedMode(&simulated), S_OK);
  EXPECT_EQ(simulated, VARIANT_TRUE);
  CComPtr<IStart> start;
  CComPtr<IStop> stop;
  ASSERT_EQ(loadedConfig->get_SelectedStart(&start), S_OK);
  ASSERT_EQ(loadedConfig->get_SelectedStop(&stop), S_OK);
  StartType startType{};
  StopType stopType{};
  start->get_StartType(&startType);
  stop->get_StopType(&stopType);
  EXPECT_EQ(startType, sttManual);
  EXPECT_EQ(stopType, sptManual);
  // The loaded conditions are the new acquisition's own.
  CComPtr<IVyxBase> owner;
  ASSERT_EQ(start->get_Parent(&owner), S_OK);
  EXPECT_TRUE(owner.IsEqualObject(loaded));
}

TEST_F(AcqFilesTest, FilesWithoutAnAcquisitionAddNothing) {
  struct Case {
    const char* name;
    const char* content;
    HRESULT result;
    std::string text;
  };
  const Case cases[] = {
      {"text.xml", "this is not XML", VYX_E_NO_ACQUISITION_IN_FILE, ""},
      {"other.xml", "<?xml version=\"1.0\"?><Other/>", VYX_E_FILE_INVALID,
       "A valid acquisition was not found at [" + (folder_ / "other.xml").string() + "]."},
  };
  for (const Case& c : cases) {
    std::ofstream(folder_ / c.name) << c.content;
    CComPtr<IAcq> acq;
    EXPECT_EQ(system_->LoadAcq(PathOf(c.name), &acq), c.result) << c.name;
    const std::string text = TakeErrorText();
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(acq);
    EXPECT_EQ(Count(), 0) << c.name;
  }
}

TEST_F(AcqFilesTest, SavingAnAcquisitionThatIsNotThereWritesNothing) {
  EXPECT_EQ(system_->SaveAcq(0, PathOf("none.xml")), VYX_E_INDEX_OUT_OF_RANGE);
  TakeError();
  EXPECT_FALSE(fs::exists(folder_ / "none.xml"));
}

}  // namespace
