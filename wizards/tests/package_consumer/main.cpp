// Creates the system object through its class registration (qvnregsvr made
// it), prints its version, then runs one acquisition on the first installed
// device: two direct analog inputs, 100 scans from the moment it is armed,
// fetched once complete. Any failure ends the program with status 1.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <com/apartment.h>
#include <com/ccombstr.h>
#include <com/ccomvariant.h>
#include <com/class_factory.h>
#include <com/com_error.h>
#include <com/com_ptr.h>
#include <quendo/acquisition.h>
#include <quendo/analog_io.h>
#include <quendo/catalogues.h>
#include <quendo/channels.h>
#include <quendo/conditions.h>
#include <quendo/config.h>
#include <quendo/data_store.h>
#include <quendo/devices.h>
#include <quendo/system.h>
#include <vorq/vorq.h>

#include "model_calls.h"

namespace {

constexpr LONG kScans = 100;
constexpr LONG kInputs = 2;
constexpr auto kRunBound = std::chrono::seconds(20);

// Adds a direct analog input on the device's first free base channel and
// puts its channel 1 in the scan list.
void AddDirectInput(IDevice* device, IAnalogInputs* inputs) {
  // The list of free channels is read again on every call, so the second input is offered what is
  // left after the first was added.
  CComPtr<IAvailableBaseChannels> available;
  CALL(device, get_AvailableBaseChannels(&available));
  CComPtr<IBaseChannel> first;
  CALL(available, get_Item(1, &first));
  DeviceBaseChannel baseChannel{};
  CALL(first, get_BaseChannel(&baseChannel));
  CComPtr<IAnalogInput> input;
  CALL(inputs, Add(aitDirect, baseChannel, CComVariant(static_cast<LONG>(dmpPosition0)), &input));
  CComPtr<IInputChannels> channels;
  CALL(input, get_Channels(&channels));
  CComPtr<IInputChannel> channel;
  CALL(channels, get_Item(1, &channel));
  // The printout in RunAcquisition relies on one scan-list entry per input: it takes kInputs
  // values as one scan.
  CALL(channel, AddToScanList());
}

void RunAcquisition(IVyxSystem* system) {
  CComPtr<IAcq> acq;
  CALL(system, Add(&acq));
  CComPtr<IInstalledDevices> installed;
  CALL(acq, get_InstalledDevices(CComVariant("<Local>"), &installed));
  LONG count = 0;
  CALL(installed, get_Count(&count));
  // Items count from 1, so one device is enough for the CreateFromIndex(1) below.
  if (count < 1) throw std::runtime_error("no installed device");
  CComPtr<IDevice> device;
  CALL(installed, CreateFromIndex(1, &device));
  CComPtr<IAnalogInputs> inputs;
  CALL(device, get_AnalogInputs(&inputs));
  for (LONG i = 0; i < kInputs; ++i) AddDirectInput(device, inputs);

  CComPtr<IConfig> config;
  CALL(acq, get_Config(&config));
  CALL(config, put_ScanCount(kScans));
  CComPtr<IStarts> starts;
  CALL(acq, get_Starts(&starts));
  CComPtr<IStart> start;
  // With the immediate start, arming also starts the run, so no separate start call follows Arm.
  // The scan-count stop then ends it after the kScans set in the configuration.
  CALL(starts, get_ItemByType(sttImmediate, &start));
  CALL(start, UseAsAcqStart());
  CComPtr<IStops> stops;
  CALL(acq, get_Stops(&stops));
  CComPtr<IStop> stop;
  CALL(stops, get_ItemByType(sptScanCount, &stop));
  CALL(stop, UseAsAcqStop());

  CALL(acq, Arm());
  AcqCompletionStatus status = acsPending;
  // A failed status call ends the wait too, instead of letting it last the full kRunBound. The
  // same call is then repeated through CALL, which raises the error with its text.
  const HRESULT waited = com::WaitPumping(
      [&] { return FAILED(acq->get_CompletionStatus(&status)) || status != acsPending; }, kRunBound);
  CALL(acq, get_CompletionStatus(&status));
  // Both a wait that ran out with the status still pending and a run that ended in any other way
  // than complete are failures.
  if (FAILED(waited) || status != acsComplete) {
    throw std::runtime_error("the acquisition did not complete (status " + std::to_string(status) + ")");
  }

  CComPtr<IDataStore> store;
  CALL(acq, get_DataStore(&store));
  SAFEARRAY* data = nullptr;
  LONG returned = 0;
  // The returned array belongs to this function from here on, so every way out after the null
  // check has to destroy it.
  CALL(store, FetchData(&data, CComVariant(kScans), &returned));
  if (data == nullptr) throw std::runtime_error("no data came back");
  float* values = nullptr;
  if (FAILED(SafeArrayAccessData(data, reinterpret_cast<void**>(&values)))) {
    SafeArrayDestroy(data);
    throw std::runtime_error("the data cannot be read");
  }
  std::printf("fetched %ld scans\n", static_cast<long>(returned));
  if (returned > 0) {
    std::printf("first scan:");
    for (LONG c = 0; c < kInputs; ++c) std::printf(" %.5f", static_cast<double>(values[c]));
    std::printf("\n");
  }
  // The access must be given back first, since SafeArrayDestroy refuses an array that is still
  // locked.
  SafeArrayUnaccessData(data);
  SafeArrayDestroy(data);
  // Checked only after the array is released, so this throw leaks nothing and the count has
  // already been printed.
  if (returned != kScans) throw std::runtime_error("fewer scans than asked for");
}

}  // namespace

int main() {
  int status = 0;
  // CoUninitialize may only balance a CoInitialize that succeeded, so a failure there must leave
  // this false.
  bool initialised = false;
  try {
    com::ThrowIfFailed(CoInitialize(nullptr));
    initialised = true;
    {
      // The inner block releases the system object before the CoUninitialize at the end of main; a
      // com pointer that outlived it would call into a library that may be unloaded.
      CComPtr<IVyxSystem> system;
      com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                                          reinterpret_cast<void**>(&system)));
      CComBSTR version;
      CALL(system, get_Version(&version));
      std::printf("Quendo %s\n", version.ToUtf8().c_str());
      // The system is closed on failure as well, but that result is ignored so that the first
      // error is the one reported. After a good run a failing Close counts and gives status 1.
      try {
        RunAcquisition(system);
      } catch (...) {
        system->Close();
        throw;
      }
      CALL(system, Close());
    }
    std::printf("vyxClose of no device: %ld\n", static_cast<long>(vyxClose(-1)));
  } catch (const com::ComError& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    status = 1;
  }
  if (initialised) CoUninitialize();
  return status;
}
