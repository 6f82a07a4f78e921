// LoadAcq on hostile files: whatever a file holds, a load that fails leaves
// the system as it was, and a load that succeeds saves, loads back and saves
// to the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <initializer_list>
#include <string>
#include <utility>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "devices_fake_hardware.h"
#include "system_on_fake_hardware.h"
#include "module/server.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/errors.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using acquisition_test::AcquisitionLoadChecker;
using acquisition_test::LoadCheck;

class AcqLoadHostileTest : public devices_test::SystemOnFakeHardware {
 protected:
  void SetUp() override {
    SystemOnFakeHardware::SetUp();
    if (HasFatalFailure()) return;
    // The acquisition already there, which no failed load may touch.
    CComPtr<IAcq> acq;
    ASSERT_EQ(system_->Add(&acq), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq->get_Devices(&devices), S_OK);
    CComPtr<IDevice> device;
    ASSERT_EQ(devices->Add(dtPelmora2000, com::MissingArgument(), &device), S_OK);
    CComPtr<IDataStore> store;
    ASSERT_EQ(acq->get_DataStore(&store), S_OK);
    ASSERT_EQ(store->put_DataFileName(CComBSTR::FromUtf8((folder_ / "run.bin").string())), S_OK);
    ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8((folder_ / "rig.xml").string())), S_OK);
    std::ifstream in(folder_ / "rig.xml", std::ios::binary);
    rig_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The rig's saved text with each `from` replaced by its `to`, every time
  // it occurs.
  std::string RigWith(std::initializer_list<std::pair<std::string_view, std::string>> edits) const {
    std::string text = rig_;
    for (const auto& [from, to] : edits) {
      std::size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    }
    return text;
  }

  // The rig's saved text with the value of the first attribute `name` replaced.
  std::string RigWithValue(const std::string& name, const std::string& value) const {
    std::string text = rig_;
    const std::string key = " " + name + "=\"";
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos) return text;
    const std::size_t start = at + key.size();
    return text.replace(start, text.find('"', start) - start, value);
  }

  test_support::TempFolder folder_{"acq-load-hostile"};
  std::string rig_;
};

TEST_F(AcqLoadHostileTest, FailedLoadsChangeNothingAndLoadedFilesRoundTrip) {
  fs::create_symlink(folder_ / "rig.xml", folder_ / "link.bin");
  const std::string link = (folder_ / "link.bin").string();
  const std::string frame = "<?xml version=\"1.0\"?>";
  const struct {
    const char* what;
    std::string text;
    HRESULT result;
  } cases[] = {
      {"an empty file", "", VYX_E_NO_ACQUISITION_IN_FILE},
      {"a truncated file", rig_.substr(0, rig_.size() / 2), VYX_E_NO_ACQUISITION_IN_FILE},
      {"a wrong root element",
       RigWith({{"<Acquisition ", "<Acquisitions "}, {"</Acquisition>", "</Acquisitions>"}}), VYX_E_FILE_INVALID},
      {"an acquisition one level down", frame + "<Saved>" + rig_.substr(rig_.find("<Acquisition")) + "</Saved>",
       VYX_E_FILE_INVALID},
      {"a huge buffer size", RigWithValue("InternalBufferSize", "2147483647"),
       VYX_E_INVALID_VALUE},
      {"a negative buffer size", RigWithValue("InternalBufferSize", "-5"),
       VYX_E_INVALID_VALUE},
      {"a data file name that is a symbolic link",
       RigWithValue("DataFileName", link),
       S_OK},
      {"an unknown device type", RigWith({{"DeviceType=\"", "DeviceType=\"77"}}), VYX_E_INVALID_VALUE},
      {"a scan list of channels that are not there",
       RigWith({{"<ScanList", "<ScanList><ScannedObject ScannableType=\"5\" DeviceID=\"9\" ExpansionID=\"1\" "
                             "ScannableID=\"1\"/><ScannedObject ScannableType=\"11\" DeviceID=\"-1\" "
                             "ExpansionID=\"0\" ScannableID=\"2147483647\"/></ScanList><Unused"}}),
       VYX_E_INVALID_VALUE},
      {"a selected stop of a counter that is not there",
       RigWith({{"<SelectedStop ", "<SelectedStop DeviceID=\"1\" ExpansionID=\"4\" ScannableID=\"1\" "},
                {"StopType=\"19\"", "StopType=\"11\""}}),
       VYX_E_INVALID_VALUE},
      {"a scan rate the setter refuses", RigWithValue("ScanRate", "1e9"), S_OK},
      {"a scan rate that is not a number", RigWithValue("ScanRate", "nan"),
       VYX_E_INVALID_VALUE},
      {"markup in a name",
       RigWithValue("Name", "&lt;&amp;&quot;\t"), S_OK},
  };
  AcquisitionLoadChecker checker(system_, folder_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "hostile.xml", std::ios::binary | std::ios::trunc) << c.text;
    const LoadCheck check = checker.Check(folder_ / "hostile.xml");
    acquisition_test::TakeError();
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.broken, "");
  }
  EXPECT_EQ(fs::file_size(folder_ / "rig.xml"), rig_.size()) << "a loaded link is only named, never written";
}

}  // namespace
