// Clients bind the library by name: each export is found in libvorq.so, and
// nothing of its inside is.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Loads the built library at run time and looks names up with dlsym: the C entry points must
// resolve, and three mangled C++ names from inside must not. Each missing or leaked name is
// reported by itself, as the lookups use EXPECT.
TEST(ExportsTest, TheVyxFunctionsAreExportedAndTheRestIsHidden) {
  // Taken from the running executable, not the working directory, so libvorq.so must lie beside
  // the test binary.
  const std::filesystem::path library = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libvorq.so";
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  for (const char* name :
       {"vyxOpen", "vyxClose", "vyxSetDefaultErrorHandler", "vyxGetLastError", "vyxGetLastErrorReason",
        "vyxGetDeviceList", "vyxGetInfo",
        "vyxGetDeviceCount", "vyxGetDeviceProperties", "vyxReadIO", "vyxWriteIO", "vyxBuildPortConfig",
        "vyxSetScanList", "vyxSoftwareTrigger", "vyxSetClockSource", "vyxSetAcquisitionMode", "vyxArm", "vyxDisarm",
        "vyxSetTransferBuffer", "vyxStartTransfer", "vyxStopTransfer", "vyxGetTransferStatus", "vyxReadBufferedData",
        "vyxSetRate", "vyxSetMultiChannelTrigger", "vyxSetTriggerEvent", "vyxSelectExpansionBank", "vyxSetOption",
        "vyxSetOutputMode", "vyxWriteOutput", "vyxCompensateZero", "vyxConvertThermocouple", "vyxConvertRtd",
        "vyxTest"}) {
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  }
  // vorq::api::handles(), the store and the conversions' insides linked in.
  for (const char* hidden : {"_ZN4vorq3api7handlesEv", "_ZN4vorq12config_store21readConfiguredDevicesEv",
                             "_ZN4vorq11conversions13RtdResistanceEdd"}) {
    // Mangled names carry the parameter types (the last ends in "dd", two doubles), so a changed
    // signature needs its string here changed too.
    EXPECT_EQ(dlsym(module, hidden), nullptr) << hidden;
  }
  dlclose(module);
}

}  // namespace
