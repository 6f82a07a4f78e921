// Whole acquisitions through SaveAcq and LoadAcq: the frame of the file,
// what comes back, values a file may hold that the setters refuse, and names
// that lead to something other than a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "base/saved_text.h"
#include "com/apartment.h"
#include "data/data_file.h"
#include "devices/devices_collection.h"
#include "devices_fake_hardware.h"
#include "system_on_fake_hardware.h"
#include "module/server.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/errors.h"
#include "quendo/system.h"
#include "testing/temp_folder.h"
#include "xml/document.h"

namespace {

using namespace acquisition_test;
namespace fs = std::filesystem;

VARIANT Missing() { return com::MissingArgument(); }

// What a client can see of an acquisition's saved settings.
struct Snapshot {
  std::string name;
  std::vector<std::pair<DeviceType, std::string>> devices;
  std::vector<std::string> scanList;
  StartType start = sttImmediate;
  StopType stop = sptManual;
  LONG scanCount = 0;
  FLOAT rate = 0;
  LONG preStart = 0;
  VARIANT_BOOL simulated = 0;
  DataBufferMode bufferMode = dbmDataStore;
  VARIANT_BOOL peekNewest = 0;
  VARIANT_BOOL ignoreOverruns = 0;
  VARIANT_BOOL writeToFile = 0;
  std::string dataFileName;
  bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << "name " << s.name << ", devices";
  for (const auto& [type, name] : s.devices) out << " " << type << ":" << name;
  out << ", scan list";
  for (const std::string& item : s.scanList) out << " " << item;
  return out << ", start " << s.start << ", stop " << s.stop << ", scans " << s.scanCount << ", rate " << s.rate
             << ", pre-start " << s.preStart << ", simulated " << s.simulated << ", buffer mode " << s.bufferMode
             << ", peek newest " << s.peekNewest << ", ignore overruns " << s.ignoreOverruns << ", to file "
             << s.writeToFile << ", file " << s.dataFileName;
}

Snapshot Describe(IAcq* acq) {
  Snapshot s;
  s.name = NameOf(acq);
  CComPtr<IDevices> devices;
  EXPECT_EQ(acq->get_Devices(&devices), S_OK);
  LONG count = 0;
  EXPECT_EQ(devices->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices->get_Item(i, &device), S_OK);
    DeviceType type = dtUnknown;
    EXPECT_EQ(device->get_DeviceType(&type), S_OK);
    s.devices.emplace_back(type, NameOf(device));
  }
  CComPtr<IScanList> list = ScanListOf(acq);
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    s.scanList.push_back(NameOf(item));
  }
  CComPtr<IConfig> config;
  EXPECT_EQ(acq->get_Config(&config), S_OK);
  CComPtr<IStart> start;
  CComPtr<IStop> stop;
  EXPECT_EQ(config->get_SelectedStart(&start), S_OK);
  EXPECT_EQ(config->get_SelectedStop(&stop), S_OK);
  EXPECT_EQ(start->get_StartType(&s.start), S_OK);
  EXPECT_EQ(stop->get_StopType(&s.stop), S_OK);
  EXPECT_EQ(config->get_ScanCount(&s.scanCount), S_OK);
  EXPECT_EQ(config.As<_IIntConfig>()->get_StoredScanRate(&s.rate), S_OK);
  EXPECT_EQ(config->get_PreStartScanCount(&s.preStart), S_OK);
  EXPECT_EQ(config->get_SimulatedMode(&s.simulated), S_OK);
  CComPtr<IDataStore> store;
  EXPECT_EQ(acq->get_DataStore(&store), S_OK);
  EXPECT_EQ(store->get_BufferMode(&s.bufferMode), S_OK);
  EXPECT_EQ(store->get_PeekNewest(&s.peekNewest), S_OK);
  EXPECT_EQ(store->get_IgnoreBufferOverruns(&s.ignoreOverruns), S_OK);
  EXPECT_EQ(store->get_WriteDataToFile(&s.writeToFile), S_OK);
  CComBSTR fileName;
  EXPECT_EQ(store->get_DataFileName(&fileName), S_OK);
  s.dataFileName = fileName.ToUtf8();
  return s;
}

// Tells every sink of the scan list's data events of `acq` (its data store)
// that the devices started, as the scan list does at the start of a run;
// answers how many sinks were called.
int FireScanListDataStarted(IAcq* acq) {
  CComPtr<IConnectionPointContainer> container = ScanListOf(acq).As<IConnectionPointContainer>();
  CComPtr<IConnectionPoint> point;
  CComPtr<IEnumConnections> connections;
  if (!container || container->FindConnectionPoint(DIID__IScanListDataEvents, &point) != S_OK ||
      point->EnumConnections(&connections) != S_OK) {
    ADD_FAILURE() << "the scan list has no data-event point";
    return 0;
  }
  int called = 0;
  CONNECTDATA data{};
  while (connections->Next(1, &data, nullptr) == S_OK) {
    CComPtr<IUnknown> sink = CComPtr<IUnknown>::Adopt(data.pUnk);
    if (CComPtr<IDispatch> dispatch = sink.As<IDispatch>()) {
      EXPECT_EQ(com::InvokeMethod(dispatch, quendo::scan_list_data_events::kDeviceAcqStarted, {}), S_OK);
      ++called;
    }
  }
  return called;
}

class AcqPersistTest : public devices_test::SystemOnFakeHardware {
 protected:
  CComBSTR PathOf(std::string_view name) const { return CComBSTR::FromUtf8((folder_ / name).string()); }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(system_->get_Count(&count), S_OK);
    return count;
  }
  // A new acquisition with two devices, Manual start, a ScanCount stop with
  // pre-start scans, and data-store settings away from their defaults.
  CComPtr<IAcq> AddRig() {
    CComPtr<IAcq> acq;
    EXPECT_EQ(system_->Add(&acq), S_OK);
    EXPECT_EQ(acq->put_Name(CComBSTR(u"Vibration run")), S_OK);
    CComPtr<IDevices> devices;
    EXPECT_EQ(acq->get_Devices(&devices), S_OK);
    for (const DeviceType type : {dtPelmora100, dtPelmora2000}) {
      CComPtr<IDevice> device;
      EXPECT_EQ(devices->Add(type, Missing(), &device), S_OK);
      if (type == dtPelmora100) {
        EXPECT_EQ(device->put_Name(CComBSTR(u"Rig")), S_OK);
      }
    }
    CComPtr<IStarts> starts;
    CComPtr<IStops> stops;
    EXPECT_EQ(acq->get_Starts(&starts), S_OK);
    EXPECT_EQ(acq->get_Stops(&stops), S_OK);
    CComPtr<IStart> manual;
    CComPtr<IStop> scanCount;
    EXPECT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
    EXPECT_EQ(stops->get_ItemByType(sptScanCount, &scanCount), S_OK);
    EXPECT_EQ(manual->UseAsAcqStart(), S_OK);
    EXPECT_EQ(scanCount->UseAsAcqStop(), S_OK);
    CComPtr<IConfig> config;
    EXPECT_EQ(acq->get_Config(&config), S_OK);
    EXPECT_EQ(config->put_ScanCount(250), S_OK);
    EXPECT_EQ(config->put_ScanRate(500.0f), S_OK);
    EXPECT_EQ(config->put_PreStartScanCount(20), S_OK);
    EXPECT_EQ(config->put_SimulatedMode(VARIANT_TRUE), S_OK);
    CComPtr<IDataStore> store;
    EXPECT_EQ(acq->get_DataStore(&store), S_OK);
    EXPECT_EQ(store->put_BufferMode(dbmDevice), S_OK);
    EXPECT_EQ(store->put_PeekNewest(VARIANT_TRUE), S_OK);
    EXPECT_EQ(store->put_IgnoreBufferOverruns(VARIANT_TRUE), S_OK);
    EXPECT_EQ(store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
    EXPECT_EQ(store->put_DataFileName(PathOf("run.bin")), S_OK);
    return acq;
  }
  // Changes attribute `attribute` of child `element` of the saved
  // acquisition in `file` (of the acquisition's own element when `element`
  // is empty); a null value takes the attribute away.
  void Edit(std::string_view file, std::string_view element, std::string_view attribute, const char* value) {
    xml::Document document;
    ASSERT_TRUE(document.loadFile(folder_ / file).ok());
    xml::Node node = element.empty() ? document.documentElement() : document.documentElement().child(element);
    ASSERT_TRUE(node) << element;
    if (value) {
      ASSERT_TRUE(node.setAttribute(attribute, value));
    } else {
      node.removeAttribute(attribute);
    }
    ASSERT_TRUE(document.saveFile(folder_ / file).ok());
  }
  // The text of a saved file from its Acquisition element on: all but the header.
  std::string AcquisitionElement(std::string_view file) {
    std::ifstream in(folder_ / file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t start = text.find("<Acquisition");
    EXPECT_NE(start, std::string::npos) << file;
    return start == std::string::npos ? std::string() : text.substr(start);
  }
  CComPtr<IAcq> Load(std::string_view file) {
    CComPtr<IAcq> acq;
    EXPECT_EQ(system_->LoadAcq(PathOf(file), &acq), S_OK) << TakeErrorText();
    return acq;
  }

  test_support::TempFolder folder_{"acq-persist"};
};

TEST_F(AcqPersistTest, TheFileBeginsWithItsHeaderAndHoldsTheChildrenInOrder) {
  CComPtr<IAcq> acq = AddRig();
  ASSERT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK) << TakeErrorText();

  xml::Document document;
  ASSERT_TRUE(document.loadFile(folder_ / "saved.xml").ok());
  const std::vector<xml::Node> top = document.node().children();
  ASSERT_GE(top.size(), 3u);
  EXPECT_EQ(top[0].type(), xml::NodeType::ProcessingInstruction);
  EXPECT_EQ(top[1].type(), xml::NodeType::Comment);
  EXPECT_TRUE(top[1].value().starts_with("Quendo Persistence File")) << top[1].value();
  const xml::Node root = document.documentElement();
  EXPECT_EQ(root.name(), "Acquisition");
  EXPECT_EQ(root.attribute("Name"), "Vibration run");
  std::vector<std::string> children;
  for (const xml::Node& child : root.childElements()) children.push_back(child.name());
  EXPECT_EQ(children, (std::vector<std::string>{"Devices", "Starts", "Stops", "DataStore", "Config"}));
  EXPECT_EQ(root.child("Devices").childElements().size(), 2u);
  const std::vector<xml::Attribute> store{{"Name", "DataStore"},     {"BufferMode", "1"},
                                          {"PeekNewest", "-1"},      {"IgnoreBufferOverruns", "-1"},
                                          {"WriteDataToFile", "-1"}, {"DataFileName", (folder_ / "run.bin").string()}};
  EXPECT_EQ(root.child("DataStore").attributes(), store);
}

TEST_F(AcqPersistTest, ALoadedAcquisitionHasTheSavedDevicesConditionsAndSettings) {
  CComPtr<IAcq> saved = AddRig();
  ASSERT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK) << TakeErrorText();
  CComPtr<IAcq> loaded = Load("saved.xml");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Count(), 2);
  EXPECT_FALSE(loaded.IsEqualObject(saved));
  const Snapshot expected = Describe(saved);
  EXPECT_EQ(expected.devices.size(), 2u);
  EXPECT_EQ(expected.preStart, 20);
  EXPECT_EQ(Describe(loaded), expected);
  // Once devices arm, a run of each joins here: the same scans from both.
  // Saved again, it gives the same element, device settings included.
  ASSERT_EQ(system_->SaveAcq(2, PathOf("again.xml")), S_OK) << TakeErrorText();
  EXPECT_EQ(AcquisitionElement("again.xml"), AcquisitionElement("saved.xml"));
}

TEST_F(AcqPersistTest, LoadedDataStoreSettingsAreCheckedAndTheDataFileIsOnlyNamed) {
  ASSERT_TRUE(AddRig());
  const std::string initialName = quendo::DefaultDataFilePath();
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  const std::string folder = folder_.path().string();
  const std::string saved = (folder_ / "run.bin").string();
  const std::string fresh = (folder_ / "fresh.bin").string();
  const std::string pipe = (folder_ / "pipe").string();
  const std::string link = (folder_ / "link.bin").string();
  std::ofstream(folder_ / "victim.txt") << "keep me";
  fs::create_symlink(folder_ / "victim.txt", link);
  const struct {
    const char* attribute;
    const char* value;  // null: taken away
    DataBufferMode mode;
    VARIANT_BOOL write;
    std::string fileName;  // empty: the initial name stays
  } cases[] = {
      {"BufferMode", "2", dbmDriver, VARIANT_TRUE, saved},
      {"DataFileName", fresh.c_str(), dbmDevice, VARIANT_TRUE, fresh},
      {"DataFileName", folder.c_str(), dbmDevice, VARIANT_TRUE, ""},
      {"DataFileName", pipe.c_str(), dbmDevice, VARIANT_TRUE, ""},
      {"DataFileName", link.c_str(), dbmDevice, VARIANT_TRUE, ""},  // a link is not followed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + (c.value ? c.value : "<absent>"));
    ASSERT_EQ(system_->SaveAcq(1, PathOf("edited.xml")), S_OK);
    Edit("edited.xml", "DataStore", c.attribute, c.value);
    CComPtr<IAcq> loaded = Load("edited.xml");
    ASSERT_TRUE(loaded);
    const Snapshot s = Describe(loaded);
    EXPECT_EQ(s.bufferMode, c.mode);
    EXPECT_EQ(s.writeToFile, c.write);
    EXPECT_EQ(s.dataFileName, c.fileName.empty() ? initialName : c.fileName);
    ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  }
  // Not a mode, a flag left out, no name: none is what this system writes,
  // and the file is refused.
  const struct {
    const char* attribute;
    const char* value;  // null: taken away
    const char* refusal;
  } refusals[] = {
      {"BufferMode", "7", "BufferMode=\"7\", which is not a valid value"},
      {"WriteDataToFile", nullptr, "no WriteDataToFile, which this system always writes"},
      {"DataFileName", "", "DataFileName=\"\", which is not a valid value"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.attribute);
    ASSERT_EQ(system_->SaveAcq(1, PathOf("edited.xml")), S_OK);
    Edit("edited.xml", "DataStore", r.attribute, r.value);
    CComPtr<IAcq> refused;
    EXPECT_EQ(system_->LoadAcq(PathOf("edited.xml"), &refused), VYX_E_INVALID_VALUE);
    EXPECT_EQ(TakeErrorText(), std::string("The file cannot be loaded: element \"DataStore\" has ") + r.refusal + ".");
  }
  EXPECT_FALSE(fs::exists(fresh)) << "loading a name creates no file";
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe"));
  EXPECT_EQ(fs::file_size(folder_ / "victim.txt"), 7u);

  // The run's start creates it.
  ASSERT_EQ(system_->SaveAcq(1, PathOf("edited.xml")), S_OK);
  Edit("edited.xml", "DataStore", "DataFileName", fresh.c_str());
  CComPtr<IAcq> loaded = Load("edited.xml");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(FireScanListDataStarted(loaded), 1);
  EXPECT_TRUE(fs::is_regular_file(fresh));
}

// Bytes the process holds in memory now.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A file cannot make a load take the machine's memory: a buffer size beyond
// the bound refuses the file, so do more devices than an acquisition holds
// (before any is made, with a text that names the bound), and devices
// allocate their data buffers only when a run arms them, not when made.
TEST_F(AcqPersistTest, AHostileFileLoadsWithoutTakingMemory) {
  // A device element as the writer writes it, but for its children.
  const std::string device =
      R"(<Device ExternalClockDivisor="1" Name="D" DeviceType="1" InternalBufferSize="1000000" ClockSource="0" )"
      R"(AutoSizeBuffer="1" IdleInterval="1000000" DifferentialMode="0" BipolarJumperSetting="0" ComputerName="">)"
      "<AnalogInputs/><AnalogOutputs/><DigitalIOs/><Counters/><TimerOutputs/></Device>";
  const auto copies = [&](LONG count) {
    std::string many;
    for (LONG i = 0; i < count; ++i) many += device;
    return many;
  };
  const std::string tooMany = "The file cannot be loaded: element \"Devices\" has more than " +
                              std::to_string(quendo::kMostDevices) +
                              " elements \"Device\", which this system never writes.";
  const struct {
    const char* what;
    std::string devices;
    LONG count;              // the devices loaded; 0: refused
    std::string refusal;     // its text, when one is checked
  } cases[] = {
      {"the largest buffer size",
       R"(<Device DeviceType="1" InternalBufferSize="2147483647" IdleInterval="2147483647"/>)", 0, ""},
      {"as many devices as an acquisition holds", copies(quendo::kMostDevices), quendo::kMostDevices, ""},
      {"one device more", copies(quendo::kMostDevices + 1), 0, tooMany},
      {"50,000 devices", copies(50000), 0, tooMany},
  };
  // An acquisition without devices as saved, its devices put in.
  CComPtr<IAcq> empty;
  ASSERT_EQ(system_->Add(&empty), S_OK);
  LONG last = 0;
  ASSERT_EQ(system_->get_Count(&last), S_OK);
  ASSERT_EQ(system_->SaveAcq(last, PathOf("empty.xml")), S_OK);
  ASSERT_EQ(system_->RemoveByIndex(last), S_OK);
  std::ifstream in(folder_ / "empty.xml", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t devicesAt = saved.find("<Devices");
  const std::size_t devicesEnd = saved.find('>', devicesAt) + 1;
  ASSERT_NE(devicesAt, std::string::npos);
  const bool closed = saved[devicesEnd - 2] == '/';
  const std::size_t after = closed ? devicesEnd : saved.find("</Devices>", devicesAt) + std::string("</Devices>").size();
  constexpr std::size_t kMostGrowth = std::size_t{1} << 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ / "hostile.xml")
        << saved.substr(0, devicesAt) << "<Devices>" << c.devices << "</Devices>" << saved.substr(after);
    const std::size_t before = ResidentBytes();
    CComPtr<IAcq> acq;
    const HRESULT hr = system_->LoadAcq(PathOf("hostile.xml"), &acq);
    const std::size_t after = ResidentBytes();
    EXPECT_LT(after > before ? after - before : 0, kMostGrowth);
    if (c.count == 0) {  // refused
      EXPECT_EQ(hr, VYX_E_INVALID_VALUE);
      const std::string text = TakeErrorText();
      if (!c.refusal.empty()) {
        EXPECT_EQ(text, c.refusal);
      }
      continue;
    }
    ASSERT_EQ(hr, S_OK) << TakeErrorText();
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq->get_Devices(&devices), S_OK);
    LONG count = 0;
    ASSERT_EQ(devices->get_Count(&count), S_OK);
    EXPECT_EQ(count, c.count);
    CComPtr<IDevice> first;
    ASSERT_EQ(devices->get_Item(1, &first), S_OK);
    LONG buffer = 0;
    ASSERT_EQ(first->get_BufferSize(&buffer), S_OK);
    EXPECT_EQ(buffer, 1000000);
    ASSERT_EQ(system_->RemoveByIndex(Count()), S_OK);
  }
}

// A name is as long as the setter takes it and no longer, saved and loaded
// alike: the longest one saves and comes back; one character more the
// setter refuses, and a file holding a longer one, however long, is refused
// without reading it in.
TEST_F(AcqPersistTest, ANameIsBoundedAlikeWhenSetAndWhenLoaded) {
  CComPtr<IAcq> acq = AddRig();
  ASSERT_TRUE(acq);
  const std::u16string longest(quendo::kLongestSavedText, u'n');
  ASSERT_EQ(acq->put_Name(CComBSTR(longest)), S_OK) << TakeErrorText();
  EXPECT_EQ(acq->put_Name(CComBSTR(longest + u'n')), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "A name cannot be longer than " + std::to_string(quendo::kLongestSavedText) +
                                 " characters: a saved file carries no longer text.");
  ASSERT_EQ(system_->SaveAcq(1, PathOf("longest.xml")), S_OK) << TakeErrorText();
  {
    CComPtr<IAcq> loaded = Load("longest.xml");
    ASSERT_TRUE(loaded);
    CComBSTR name;
    ASSERT_EQ(loaded->get_Name(&name), S_OK);
    EXPECT_EQ(std::u16string(name.View()), longest);
    ASSERT_EQ(system_->RemoveByIndex(2), S_OK);
  }
  const std::string refusedLonger = "The file cannot be loaded: element \"Acquisition\" has Name=\"";
  const char* const kTooLong = "which is longer than 32767 characters, the longest text this system writes";
  const struct {
    const char* what;
    std::size_t length;
    const char* why;
  } cases[] = {
      {"one character more", quendo::kLongestSavedText + 1, kTooLong},
      // (refused before its reading, which would cost many times its bytes)
      {"20 MB", std::size_t{20} << 20, kTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name(c.length, 'n');
    Edit("longest.xml", "", "Name", name.c_str());
    CComPtr<IAcq> refused;
    EXPECT_EQ(system_->LoadAcq(PathOf("longest.xml"), &refused), VYX_E_INVALID_VALUE);
    const std::string text = TakeErrorText();
    EXPECT_EQ(text.substr(0, refusedLonger.size()), refusedLonger);
    EXPECT_EQ(text.substr(text.size() - std::string(c.why).size() - 1), std::string(c.why) + ".");
  }
}

// The model holds no more devices than a file may: every acquisition it
// holds saves to a file that loads.
TEST_F(AcqPersistTest, AnAcquisitionTakesAsManyDevicesAsAFileHolds) {
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->Add(&acq), S_OK);
  CComPtr<IDevices> devices;
  ASSERT_EQ(acq->get_Devices(&devices), S_OK);
  for (LONG i = 0; i < quendo::kMostDevices; ++i) {
    CComPtr<IDevice> device;
    ASSERT_EQ(devices->Add(dtVyx216, com::MissingArgument(), &device), S_OK) << TakeErrorText();
  }
  CComPtr<IDevice> oneMore;
  EXPECT_EQ(devices->Add(dtVyx216, com::MissingArgument(), &oneMore), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "An acquisition holds at most " + std::to_string(quendo::kMostDevices) + " devices.");
  EXPECT_FALSE(oneMore);
  LONG count = 0;
  ASSERT_EQ(devices->get_Count(&count), S_OK);
  EXPECT_EQ(count, quendo::kMostDevices);
}

TEST_F(AcqPersistTest, NamesThatAreNotRegularFilesAreRefused) {
  ASSERT_TRUE(AddRig());
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(folder_ / "folder");
  std::ofstream(folder_ / "text.xml") << "this is not XML";
  for (const char* name : {"pipe", "folder", "text.xml", "missing.xml"}) {
    SCOPED_TRACE(name);
    CComPtr<IAcq> acq;
    EXPECT_EQ(system_->LoadAcq(PathOf(name), &acq), VYX_E_NO_ACQUISITION_IN_FILE);
    EXPECT_EQ(TakeErrorText(), "A valid acquisition was not found at [" + (folder_ / name).string() + "].");
    EXPECT_FALSE(acq);
    EXPECT_EQ(Count(), 1);
  }
  for (const char* name : {"pipe", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FAILED(system_->SaveAcq(1, PathOf(name))));
    EXPECT_NE(TakeErrorText(), "");
  }
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe"));
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
}

// A start or stop name the file cannot carry (one holding a NUL, which no
// attribute can) is refused by the setter, so the acquisition still saves.
TEST_F(AcqPersistTest, AConditionNameTheFileCannotCarryIsRefusedAndTheSaveSucceeds) {
  CComPtr<IAcq> acq = AddRig();
  ASSERT_TRUE(acq);
  CComPtr<IStarts> starts;
  ASSERT_EQ(acq->get_Starts(&starts), S_OK);
  CComPtr<IStart> first;
  ASSERT_EQ(starts->get_Item(1, &first), S_OK);
  CComBSTR before;
  ASSERT_EQ(first->get_Name(&before), S_OK);
  const char16_t nul[] = u"Start\0A";
  EXPECT_EQ(first->put_Name(CComBSTR(std::u16string_view(nul, 7))), VYX_E_INVALID_VALUE);
  EXPECT_NE(TakeErrorText(), "");
  CComBSTR after;
  ASSERT_EQ(first->get_Name(&after), S_OK);
  EXPECT_EQ(std::u16string(after.View()), std::u16string(before.View()));
  EXPECT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK) << TakeErrorText();
}

}  // namespace
