// The scan-list library as the control loads it: a file that could not be
// opened is looked for again at the next command, and found once it is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "scanlist/scan_list_library.h"
#include "testing/temp_folder.h"

namespace {

TEST(ScanListLibrary, AFailedLoadIsTriedAgainAtTheNextCommand) {
  const test_support::TempFolder folder("grid-scanlist");
  const std::filesystem::path file = folder / "libscanlist_util.so";
  lumetra::ScanListLibrary library(file.string());
  EXPECT_THROW(library.Export("GetAbsNumber"), std::runtime_error);
  std::filesystem::copy_file(SCANLIST_UTIL_FILE, file);
  EXPECT_NE(library.Export("GetAbsNumber"), nullptr);
  EXPECT_THROW(library.Export("NoSuchExport"), std::runtime_error);
  EXPECT_NE(library.Export("SortScanList"), nullptr);
}

}  // namespace
