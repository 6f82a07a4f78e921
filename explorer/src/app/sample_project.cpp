// brisel_sample <folder>: writes the explorer's sample project into a folder,
// made by the object model itself on the built-in simulated machine: one
// acquisition on the PCI board (Ostrane/2000) with three direct inputs and two
// channels of the thermocouple card on its base channel 15, 100 scans at
// 100 Hz started at once when armed, saved as "Sample.qvx" and the
// acquisition file beside it. The project file lists that file by its full
// path, so the project is written where it is to be opened.
#include <filesystem>
#include <iostream>

#include "com/apartment.h"
#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/class_factory.h"
#include "com/com_error.h"
#include "document/acquisition_file_names.h"
#include "document/project_file.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/archive.h"
#include "ui/archive_file.h"

namespace {

namespace fs = std::filesystem;
using com::ThrowIfFailed;

constexpr DeviceBaseChannel kDirectInputs[] = {dbcVyxChannel0, dbcVyxChannel1, dbcVyxChannel2};
constexpr DeviceBaseChannel kThermocoupleCard = dbcVyxChannel15;
constexpr LONG kThermocoupleChannels[] = {2, 3};  // after the card's cold-junction sensor
constexpr FLOAT kScanRate = 100.0f;
constexpr LONG kScanCount = 100;

CComPtr<IInputChannel> ChannelOf(IAnalogInput* input, LONG position) {
  CComPtr<IInputChannels> channels;
  ThrowIfFailed(input->get_Channels(&channels), input);
  CComPtr<IInputChannel> channel;
  ThrowIfFailed(channels->get_Item(position, &channel), channels);
  return channel;
}

void BuildAcquisition(IAcq* acq) {
  ThrowIfFailed(acq->put_Name(CComBSTR(u"Sample")), acq);
  CComPtr<IDevices> devices;
  ThrowIfFailed(acq->get_Devices(&devices), acq);
  CComPtr<IDevice> board;
  ThrowIfFailed(devices->Add(dtOstrane2000, com::MissingArgument(), &board), devices);
  CComPtr<IAnalogInputs> inputs;
  ThrowIfFailed(board->get_AnalogInputs(&inputs), board);
  for (const DeviceBaseChannel base : kDirectInputs) {
    CComPtr<IAnalogInput> input;
    ThrowIfFailed(inputs->Add(aitDirect, base, com::MissingArgument(), &input), inputs);
    ThrowIfFailed(ChannelOf(input, 1)->AddToScanList());
  }
  CComPtr<IAnalogInput> card;
  ThrowIfFailed(inputs->Add(aitPxm19, kThermocoupleCard, com::MissingArgument(), &card), inputs);
  for (const LONG position : kThermocoupleChannels) {
    const CComPtr<IInputChannel> channel = ChannelOf(card, position);
    CComPtr<IRanges> ranges;
    ThrowIfFailed(channel->get_Ranges(&ranges), channel);
    CComPtr<IRange> typeJ;
    ThrowIfFailed(ranges->get_ItemByType(rtTypeJ, &typeJ), ranges);
    ThrowIfFailed(channel->put_SelectedRange(typeJ), channel);
    ThrowIfFailed(channel->AddToScanList(), channel);
  }
  CComPtr<IConfig> config;
  ThrowIfFailed(acq->get_Config(&config), acq);
  ThrowIfFailed(config->put_ScanRate(kScanRate), config);
  ThrowIfFailed(config->put_ScanCount(kScanCount), config);
  CComPtr<IStarts> starts;
  ThrowIfFailed(acq->get_Starts(&starts), acq);
  CComPtr<IStart> immediate;
  ThrowIfFailed(starts->get_ItemByType(sttImmediate, &immediate), starts);
  ThrowIfFailed(immediate->UseAsAcqStart(), immediate);
  CComPtr<IStops> stops;
  ThrowIfFailed(acq->get_Stops(&stops), acq);
  CComPtr<IStop> scanCount;
  ThrowIfFailed(stops->get_ItemByType(sptScanCount, &scanCount), stops);
  ThrowIfFailed(scanCount->UseAsAcqStop(), scanCount);
}

void WriteSample(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path project = fs::absolute(folder / "Sample.qvx");
  const std::string acqFile = explorer::AcquisitionFileName(explorer::ProjectBaseName(project.string()), 0);
  CComPtr<IVyxSystem> system;
  ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_ALL, IVyxSystem::iid,
                                 reinterpret_cast<void**>(&system)));
  {
    CComPtr<IAcq> acq;
    ThrowIfFailed(system->Add(&acq), system);
    BuildAcquisition(acq);
    ThrowIfFailed(system->SaveAcq(1, CComBSTR::FromUtf8(acqFile)), system);
  }
  ThrowIfFailed(system->Close(), system);
  ui::ArchiveWriter archive;
  explorer::WriteProjectFile(archive, explorer::ProjectFileContents{{acqFile}, 0});
  ui::WriteArchiveFile(project, archive.Bytes());
  std::cout << project.string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brisel_sample <folder>\n";
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int status = 0;
  try {
    WriteSample(argv[1]);
  } catch (const std::exception& failure) {
    std::cerr << "brisel_sample: " << failure.what() << "\n";
    status = 1;
  }
  CoUninitialize();
  return status;
}
