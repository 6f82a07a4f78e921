// The load fuzzer's seeds are files this system wrote: each loads, so the
// fuzzer starts from files the loader takes whole rather than from ones it
// refuses at their first element.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "devices_fake_hardware.h"
#include "system_on_fake_hardware.h"
#include "module/server.h"
#include "quendo/system.h"
#include "testing/temp_folder.h"

namespace {

class LoadFuzzSeedsTest : public devices_test::SystemOnFakeHardware {
 protected:
  test_support::TempFolder folder_{"load-fuzz-seeds"};
};

// Each seed loads and saves again as it is: the file this system writes.
TEST_F(LoadFuzzSeedsTest, EverySeedLoadsAndSavesAsItIs) {
  std::size_t seeds = 0;
  for (const std::filesystem::directory_entry& seed : std::filesystem::directory_iterator(QUENDO_LOAD_ACQ_SEEDS)) {
    SCOPED_TRACE(seed.path().filename().string());
    CComPtr<IAcq> loaded;
    EXPECT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(seed.path().string()), &loaded), S_OK)
        << acquisition_test::TakeErrorText();
    EXPECT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8((folder_ / "again.xml").string())), S_OK)
        << acquisition_test::TakeErrorText();
    EXPECT_EQ(acquisition_test::SavedAcquisitionText(folder_ / "again.xml"),
              acquisition_test::SavedAcquisitionText(seed.path()));
    loaded.Release();
    system_->RemoveByIndex(1);
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

}  // namespace
