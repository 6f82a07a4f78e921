// Saved acquisitions through IVyxSystem::LoadAcq. The input is the file. A
// load that fails must leave the system as it was; one that succeeds must
// save, load back and save to the same text (acquisition_load_check.h).
// The hardware is the model tests' recording stand-in: devices are made
// without opening anything.
//
//   build-fuzz/bin/load_acq_fuzz -max_total_time=300 found/ fuzz/corpus/load_acq
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "acquisition_load_check.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "devices_fake_hardware.h"
#include "module/server.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "testing/temp_folder.h"

namespace {

struct Model {
  Model() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ||
        quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system)) != S_OK)
      std::abort();
    // An acquisition already there, with a device and a data file, that no
    // load may change.
    CComPtr<IAcq> acq;
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    CComPtr<IDataStore> store;
    if (system->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
        devices->Add(dtPelmora2000, com::MissingArgument(), &device) != S_OK ||
        acq->get_DataStore(&store) != S_OK ||
        store->put_DataFileName(CComBSTR::FromUtf8((folder / "run.bin").string())) != S_OK)
      std::abort();
  }
  test_support::TempFolder folder{"load-acq-fuzz"};
  devices_test::FakeHardware hardware;
  devices_test::FakeHardwareScope scope{hardware};
  CComPtr<IVyxSystem> system;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: objects the model makes while the inputs run are
  // process statics that end before a static Model would.
  static Model& model = *new Model;
  const std::filesystem::path file = model.folder / "input.xml";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  acquisition_test::AcquisitionLoadChecker checker(model.system, model.folder.path());
  const acquisition_test::LoadCheck check = checker.Check(file);
  if (!check.broken.empty()) {
    std::fprintf(stderr, "LoadAcq answered 0x%08X: %s\n", static_cast<unsigned>(check.result), check.broken.c_str());
    std::abort();
  }
  return 0;
}
