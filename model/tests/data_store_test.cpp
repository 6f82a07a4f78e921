// The data store over devices with real buffers: reads in scan-list order,
// desired-scan rules, blocks and the acquired-data event, the data file and
// its descriptor, and the arm rules of runs over several devices.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "com/dispatch_sink.h"
#include "com/testing/leak_check.h"
#include "data_fakes.h"
#include "testing/temp_folder.h"

namespace data_test {
namespace {

// Drives the data store from end to end over fake devices: a test fills the scan list, sets
// properties, arms, pushes scans into the device buffers and finishes the devices, then checks
// what fetches, events and files hold. Two readers move over the same buffers, the user's (fetch,
// peek, flush) and the one behind the data events, and several tests check that moving one leaves
// the other where it was. Failures are checked for what they leave behind too: scans not lost,
// devices let go, files and property values unchanged.
std::vector<char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the bytes out rather than casting the pointer, so the offset needs no alignment for T.
// Nothing checks the bounds: callers assert the size of the vector first.
template <class T>
T At(const std::vector<char>& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

CComBSTR PathBstr(const std::filesystem::path& path) { return CComBSTR::FromUtf8(path.string()); }

// Counts the events of one interface that reach a source, with the element
// count of each array argument.
struct EventCounter {
  // Ids are kept in order of arrival, one entry per event heard, whatever its arguments.
  std::vector<DISPID> ids;
  // Gets an entry only for an event whose single argument is an array. The numbers are elements,
  // not scans: 100 scans of 3 items count as 300, and an empty array as 0.
  std::vector<std::size_t> sizes;
  CComPtr<com::DispatchSink> sink;
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> point;

  // The handlers capture this, so a counter must stay where it was built while it is connected. It
  // hears only what is fired after its construction, which is why tests create it before the
  // pushes or finishes they count.
  EventCounter(IUnknown* source, const IID& iid, std::span<const quendo::EventDescription> table) {
    std::vector<com::DispatchSink::Method> methods;
    for (const quendo::EventDescription& event : table) {
      methods.push_back({event.id, std::string(event.name), event.argCount, [this, id = event.id](const com::DispArgs& a) {
                           ids.push_back(id);
                           if (a.size() == 1 && (a[0].vt & VT_ARRAY)) sizes.push_back(a[0].parray->rgsabound[0].cElements);
                           return S_OK;
                         }});
    }
    sink = com::Make<com::DispatchSink>(iid, std::move(methods));
    CComPtr<IConnectionPointContainer> container;
    source->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container));
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    EXPECT_EQ(point->Advise(sink.As<IUnknown>(), &cookie), S_OK);
  }
  // Disconnects before the vectors go, since a later event would otherwise call a handler that
  // writes into a destroyed object. Tests declare the counter after the acquisition, so it is
  // destroyed first.
  ~EventCounter() { point->Unadvise(cookie); }
  long Count(DISPID id) const { return std::ranges::count(ids, id); }
};

// List [A1, B1, A2] over devices A and B, armed; A1 delivers 100 + s, B1
// 200 + s, A2 300 + s in scan s.
class TwoDevices : public ::testing::Test {
 protected:
  TwoDevices()
      : acq(MakeAcq()),
        a(acq->AddDevice(1)),
        b(acq->AddDevice(2)),
        a1(acq->AddChannel(a, 1)),
        b1(acq->AddChannel(b, 1)),
        a2(acq->AddChannel(a, 1)) {
    acq->Scan(a1);
    acq->Scan(b1);
    acq->Scan(a2);
  }
  // The assertion leaves only this helper: after a failed arm the test is marked failed, but its
  // body goes on.
  void Arm() { ASSERT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), S_OK) << TakeErrorText(); }
  // Each device gets the base values of its own items only. A holds the first and third items of
  // the list, hence {100, 300}, and both devices receive the same scan numbers.
  void Push(LONG first, LONG scans, bool announce = true) {
    a.Push({100, 300}, first, scans, announce);
    b.Push({200}, first, scans, announce);
  }
  // The result is checked without ending the test, so a test that expects a refusal can call this
  // and ignore the values returned.
  std::vector<float> Fetch(LONG n, HRESULT expected = S_OK) {
    SAFEARRAY* data = nullptr;
    LONG returned = -1;
    EXPECT_EQ(acq->store->FetchData(&data, Scans(n), &returned), expected);
    return ValuesOf(data);
  }

  // Members are initialised in the order of declaration, so acq must come before the devices and
  // channels made from it, and the devices before their channels.
  CComPtr<DataAcq> acq;
  BufferDevice &a, &b;
  FakeChannel &a1, &b1, &a2;
};

TEST_F(TwoDevices, FetchAssemblesScansInListOrder) {
  Arm();
  Push(0, 2);
  // A's values for one scan lie on both sides of B's, so the fetch has to split them: scan 1 takes
  // 101 from A, 201 from B, then 301 from A again.
  EXPECT_EQ(Fetch(2), (std::vector<float>{100, 200, 300, 101, 201, 301}));
  Push(2, 1);
  EXPECT_EQ(Fetch(0), (std::vector<float>{102, 202, 302}));  // 0: all there is
}

TEST_F(TwoDevices, ByChannelTransposes) {
  Arm();
  Push(0, 2);
  // Set after the scans have arrived: the orientation applies when they are fetched, not when they
  // are buffered.
  ASSERT_EQ(acq->store->put_DataOrientation(doByChannel), S_OK);
  EXPECT_EQ(Fetch(2), (std::vector<float>{100, 101, 200, 201, 300, 301}));
}

TEST_F(TwoDevices, PeekLeavesTheScansAndPeekNewestTakesTheLatest) {
  Arm();
  Push(0, 3);
  SAFEARRAY* data = nullptr;
  LONG returned = 0;
  ASSERT_EQ(acq->store->PeekData(&data, Scans(1), &returned), S_OK);
  EXPECT_EQ(ValuesOf(data), (std::vector<float>{100, 200, 300}));
  // With three scans held, a peek of one now shows scan 2 (102, 202, 302) instead of scan 0.
  ASSERT_EQ(acq->store->put_PeekNewest(VARIANT_TRUE), S_OK);
  ASSERT_EQ(acq->store->PeekData(&data, Scans(1), &returned), S_OK);
  EXPECT_EQ(ValuesOf(data), (std::vector<float>{102, 202, 302}));
  // The fetch still starts at scan 0, so neither peek moved the user's reader.
  EXPECT_EQ(Fetch(1), (std::vector<float>{100, 200, 300}));
}

TEST_F(TwoDevices, MoreThanAvailableIsRefusedWhileRunningAndCutAfterTheEnd) {
  Arm();
  Push(0, 50);
  Fetch(80, VYX_E_NO_SCANS);
  EXPECT_EQ(TakeErrorText(), "Desired scans is greater than available scans.  50 scans available right now.");
  a.Finish();
  b.Finish();
  SAFEARRAY* data = nullptr;
  LONG returned = 0;
  // The request refused a moment ago now succeeds, because no more scans can come: it returns the
  // 50 there are, 50 * 3 = 150 values.
  ASSERT_EQ(acq->store->FetchData(&data, Scans(80), &returned), S_OK);
  EXPECT_EQ(returned, 50);
  EXPECT_EQ(ValuesOf(data).size(), 150u);
  Fetch(1, VYX_E_NO_SCANS);  // nothing left
  TakeErrorText();
}

TEST_F(TwoDevices, DataEventScansArePassedOverOnlyWhenEveryDeviceHoldsThemAndTheUserKeepsThem) {
  Arm();
  // The devices are filled unevenly, so that A alone could satisfy a skip of 120 and B could not.
  a.Push({100, 300}, 0, 150, false);
  b.Push({200}, 0, 100, false);
  const auto eventScans = [](BufferDevice& device) {
    LONG scans = -1;
    device.get_AvailableDataEventScans(&scans);
    return scans;
  };
  // B holds only 100, so 120 is refused for both. Had A moved while B stayed, the two would no
  // longer stand at the same scan.
  EXPECT_EQ(acq->Run()->SkipDataEventScans(120), VYX_E_NO_SCANS);
  TakeErrorText();
  EXPECT_EQ(eventScans(a), 150);  // neither moved
  EXPECT_EQ(eventScans(b), 100);
  ASSERT_EQ(acq->Run()->SkipDataEventScans(100), S_OK);
  EXPECT_EQ(eventScans(a), 50);
  EXPECT_EQ(eventScans(b), 0);
  EXPECT_EQ(Fetch(1), (std::vector<float>{100, 200, 300}));  // the user's reader did not move
}

TEST_F(TwoDevices, DesiredScansMustNotBeNegative) {
  Arm();
  Push(0, 5);
  Fetch(-1, VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Desired scans must be >= 0.  Set zero to return all available scans.");
  LONG returned = 0;
  // Flushing moves the user's reader without returning values: two of the five scans go, and the
  // next fetch begins at scan 2.
  EXPECT_EQ(acq->store->FlushData(Scans(2), &returned), S_OK);
  EXPECT_EQ(returned, 2);
  EXPECT_EQ(Fetch(1), (std::vector<float>{102, 202, 302}));
}

TEST_F(TwoDevices, AFailingDeviceFailsTheFetchAndNoDeviceLosesScans) {
  Arm();
  Push(0, 2);
  // A comes first in the list, so the failure arises in a device that is not the first. A must not
  // have given up its scan by then, or the next fetch would pair A's scan 1 with B's scan 0.
  b.failBlocks = true;
  Fetch(1, E_FAIL);
  b.failBlocks = false;
  EXPECT_EQ(Fetch(2), (std::vector<float>{100, 200, 300, 101, 201, 301}));
}

TEST_F(TwoDevices, ADeviceShortOfScansFailsTheFetchBeforeAnyIsTaken) {
  Arm();
  a.Push({100, 300}, 0, 2);
  b.Push({200}, 0, 1);
  SAFEARRAY* data = nullptr;
  // Called on the run directly rather than through the store, so the refusal is this method's own.
  // A has the two scans asked for and B has one, and the fetch after it shows that A's scan 0 was
  // not consumed.
  EXPECT_EQ(acq->Run()->FetchInterleavedBuffer(2, VARIANT_TRUE, VARIANT_FALSE, &data), VYX_E_NO_SCANS);
  TakeErrorText();
  EXPECT_EQ(Fetch(1), (std::vector<float>{100, 200, 300}));
}

TEST_F(TwoDevices, DevicesFinishingOneAfterTheOtherGiveOneFinish) {
  Arm();
  // Connected to the scan list, not to the devices: it hears the one finish that stands for the
  // whole run.
  EventCounter heard(acq->List(), DIID__IScanListDataEvents, quendo::kScanListDataEventTable);
  a.Finish();
  // B is still acquiring, so A's end must not be reported as the end of the run.
  EXPECT_EQ(heard.Count(quendo::scan_list_data_events::kDeviceAcqFinished), 0);
  b.Finish();
  EXPECT_EQ(heard.Count(quendo::scan_list_data_events::kDeviceAcqFinished), 1);
  EXPECT_EQ(a.Listeners(), 0u);  // the scan list let go of both
  EXPECT_EQ(b.Listeners(), 0u);
}

TEST_F(TwoDevices, ArmingTwiceKeepsOneSubscriptionPerDevice) {
  Arm();
  // Arming has already subscribed. A second subscription would make the scan list hear each device
  // event twice, so the call must succeed without adding a listener.
  ASSERT_EQ(acq->Run()->SubscribeToDevices(), S_OK);
  EXPECT_EQ(a.Listeners(), 1u);
  EXPECT_EQ(b.Listeners(), 1u);
}

TEST_F(TwoDevices, MultiDeviceArmRules) {
  ASSERT_EQ(acq->config->put_PreStartScanCount(10), S_OK);
  EXPECT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), VYX_E_SETUP_FAILED);
  EXPECT_EQ(TakeErrorText(), "For multiple-device acquisitions, the PreStartScanCount must be zero.");
  // The rule is checked before any device is touched: one open or arm on either device would make
  // this sum non-zero.
  EXPECT_EQ(a.opens + b.opens + a.arms + b.arms, 0);
  ASSERT_EQ(acq->config->put_PreStartScanCount(0), S_OK);
  // The refusal leaves nothing behind that blocks a later arm; once the count is zero the same
  // acquisition arms and opens each device once.
  Arm();
  EXPECT_EQ(a.opens, 1);
  EXPECT_EQ(b.opens, 1);
}

// ---- blocks, the acquired-data event and the files ----

class OneDeviceThreeItems : public ::testing::Test {
 protected:
  OneDeviceThreeItems() : acq(MakeAcq()), device(acq->AddDevice(1)) {
    for (int i = 0; i < 3; ++i) acq->Scan(acq->AddChannel(device, 1));
    EXPECT_EQ(acq->store->put_DataFileName(PathBstr(dataFile)), S_OK);
    EXPECT_EQ(acq->store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  }

  // The folder comes first because dataFile is built from it. Members are destroyed in reverse
  // order, so it also outlasts the fixture's hold on the acquisition that writes in it.
  test_support::TempFolder folder;
  std::filesystem::path dataFile = folder / "run.bin";
  CComPtr<DataAcq> acq;
  BufferDevice& device;
};

TEST_F(OneDeviceThreeItems, BlocksEventsAndFiles) {
  ASSERT_EQ(acq->store->put_SendDataWithEvent(VARIANT_TRUE), S_OK);
  EventCounter heard(acq->store, DIID__IDataStoreEvents, quendo::kDataStoreEventTable);
  ASSERT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), S_OK) << TakeErrorText();
  // Of 120 scans, one block of 100 goes out as 300 values and 20 scans wait for more.
  device.Push({1, 2, 3}, 0, 120);
  EXPECT_EQ(heard.sizes, (std::vector<std::size_t>{300}));  // a partial block waits
  device.Push({1, 2, 3}, 120, 130);
  device.Finish();
  // The 20 waiting scans and the 130 new ones give a second full block and a last one of 50 scans,
  // 150 values.
  EXPECT_EQ(heard.sizes, (std::vector<std::size_t>{300, 300, 150}));

  // 250 scans of 3 items at 4 bytes a value: the short last block is in the file too.
  EXPECT_EQ(std::filesystem::file_size(dataFile), 3000u);
  const std::vector<char> descriptor = ReadFile(folder / "run.dsc");
  ASSERT_EQ(descriptor.size(), 392u);
  EXPECT_EQ(At<double>(descriptor, 0), 1.0);
  // Offset 16 matches the three items scanned, 20 is the count of pre-start scans and 24 the
  // number of scans in the file.
  EXPECT_EQ(At<std::int32_t>(descriptor, 16), 3);
  EXPECT_EQ(At<std::int32_t>(descriptor, 20), 0);
  EXPECT_EQ(At<std::int32_t>(descriptor, 24), 250);
  EXPECT_EQ(At<std::int32_t>(descriptor, 40), 4096);
  // The user reader is independent of the blocks: every scan is still there.
  DOUBLE available = 0;
  EXPECT_EQ(acq->store->get_AvailableScans(&available), S_OK);
  EXPECT_EQ(available, 250.0);
}

TEST_F(OneDeviceThreeItems, WithoutSendDataTheEventIsEmptyButTheFileIsWritten) {
  VARIANT_BOOL send = VARIANT_TRUE;
  ASSERT_EQ(acq->store->get_SendDataWithEvent(&send), S_OK);
  EXPECT_EQ(send, VARIANT_FALSE);  // starts false
  EventCounter heard(acq->store, DIID__IDataStoreEvents, quendo::kDataStoreEventTable);
  ASSERT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), S_OK);
  device.Push({1, 2, 3}, 0, 100);
  device.Finish();
  // Exactly one block was pushed, so there is one event, with an empty array; finishing adds no
  // further event for a block of no scans.
  EXPECT_EQ(heard.sizes, (std::vector<std::size_t>{0}));
  EXPECT_EQ(std::filesystem::file_size(dataFile), 1200u);
}

struct ManyBlocksCase {
  const char* name;
  VARIANT_BOOL sendData;
  // Governs the order of values inside each block of the file, even when the events carry no data.
  DataOrientation orientation;
  VARIANT_BOOL toFile;
};

const ManyBlocksCase kManyBlocks[] = {
    {"empty events, by-scan file", VARIANT_FALSE, doByScan, VARIANT_TRUE},
    {"blocks in the events, by-scan file", VARIANT_TRUE, doByScan, VARIANT_TRUE},
    {"empty events, by-channel file", VARIANT_FALSE, doByChannel, VARIANT_TRUE},
    {"empty events, no file", VARIANT_FALSE, doByScan, VARIANT_FALSE},
};

TEST(DataStoreBlocksTest, ManyBlocksAtOnceGiveAnEventPerBlockAndTheFileInOrder) {
  constexpr LONG kScans = 1050;  // ten blocks of 100 and a last one of 50
  const std::vector<float> items = {1, 2, 3};
  for (const ManyBlocksCase& c : kManyBlocks) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder;
    const std::filesystem::path dataFile = folder / "run.bin";
    CComPtr<DataAcq> acq = MakeAcq();
    BufferDevice& device = acq->AddDevice(1);
    for (std::size_t i = 0; i < items.size(); ++i) acq->Scan(acq->AddChannel(device, 1));
    ASSERT_EQ(acq->store->put_DataFileName(PathBstr(dataFile)), S_OK);
    ASSERT_EQ(acq->store->put_WriteDataToFile(c.toFile), S_OK);
    ASSERT_EQ(acq->store->put_SendDataWithEvent(c.sendData), S_OK);
    ASSERT_EQ(acq->store->put_DataOrientation(c.orientation), S_OK);
    EventCounter heard(acq->store, DIID__IDataStoreEvents, quendo::kDataStoreEventTable);
    ASSERT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), S_OK) << TakeErrorText();
    // One arrival holds more than ten blocks, so a single announcement must lead to all of them;
    // taking one block per arrival would leave the others behind.
    device.Push(items, 0, kScans);  // all in one arrival
    device.Finish();

    // Ten full blocks and the short one each give an event. Without data the events still come,
    // eleven of them with size 0.
    std::vector<std::size_t> sizes(10, c.sendData ? 300 : 0);
    sizes.push_back(c.sendData ? 150 : 0);
    EXPECT_EQ(heard.sizes, sizes);
    // Every block was taken, and the user reader is independent of them:
    // every scan is still there.
    LONG eventScans = -1;
    EXPECT_EQ(acq->Run()->get_AvailableDataEventScans(&eventScans), S_OK);
    EXPECT_EQ(eventScans, 0);
    DOUBLE available = 0;
    EXPECT_EQ(acq->store->get_AvailableScans(&available), S_OK);
    EXPECT_EQ(available, static_cast<DOUBLE>(kScans));
    if (!c.toFile) {
      // ReadFile gives an empty vector for a missing file as well as for an empty one, so this
      // holds whether or not the file exists.
      EXPECT_EQ(ReadFile(dataFile).size(), 0u) << "no values written";
      continue;
    }
    // Scan s of item i holds items[i] + s; each block by scan or by channel.
    std::vector<float> expected;
    // By channel, the values are regrouped within each block, not over the whole file: item 0
    // writes 1 to 100 for scans 0 to 99, items 1 and 2 follow, and its scan 100, value 101, comes
    // only at index 300. The last block starts at scan 1000 and has 1050 - 1000 = 50 scans.
    for (LONG first = 0; first < kScans; first += 100) {
      const LONG n = std::min<LONG>(100, kScans - first);
      if (c.orientation == doByChannel) {
        for (float item : items)
          for (LONG s = first; s < first + n; ++s) expected.push_back(item + static_cast<float>(s));
      } else {
        for (LONG s = first; s < first + n; ++s)
          for (float item : items) expected.push_back(item + static_cast<float>(s));
      }
    }
    const std::vector<char> bytes = ReadFile(dataFile);
    // The sizes must agree before memcmp, which reads that many bytes from both. Comparing bytes
    // is exact here because the values are small whole numbers, which a float holds without
    // rounding.
    ASSERT_EQ(bytes.size(), expected.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
  }
}

TEST_F(OneDeviceThreeItems, TheDescriptorCarriesThePreStartScansTaken) {
  ASSERT_EQ(acq->config->put_PreStartScanCount(20), S_OK);
  ASSERT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), S_OK);
  device.Push({1, 2, 3}, 0, 270);  // 20 before the start, then the ScanCount of 250
  device.Finish();
  const std::vector<char> descriptor = ReadFile(folder / "run.dsc");
  ASSERT_EQ(descriptor.size(), 392u);
  EXPECT_EQ(At<std::int32_t>(descriptor, 20), 20);
  // The total includes the pre-start scans: 270 written, less the ScanCount of 250, leaves the 20
  // at offset 20.
  EXPECT_EQ(At<std::int32_t>(descriptor, 24), 270);
}

TEST_F(OneDeviceThreeItems, ADataFileThatCannotBeCreatedFailsTheArm) {
  // The name was fine when set; by the run its folder has gone.
  std::filesystem::create_directory(folder / "gone");
  // Naming a file opens it, so the folder has to exist at this point and can be removed only
  // afterwards.
  ASSERT_EQ(acq->store->put_DataFileName(PathBstr(folder / "gone" / "run.bin")), S_OK);
  std::filesystem::remove_all(folder / "gone");
  EXPECT_EQ(acq->Run()->ArmDevices(VARIANT_FALSE), VYX_E_FILE_CREATE);
  EXPECT_NE(TakeErrorText(), "<none>");
  EXPECT_EQ(device.Listeners(), 0u);  // the failed arm let go of the device
}

// What sits at the data file's name when the run starts: only a regular file
// is replaced and written. A symbolic link is not followed (the file it
// points to keeps its bytes) and a FIFO does not hold the arm.
TEST_F(OneDeviceThreeItems, ARunWritesOnlyARegularFileAtTheName) {
  const std::filesystem::path victim = folder / "victim.txt";
  std::ofstream(victim) << "keep me";
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // path to link to is passed in, and the other cases ignore it.
    void (*place)(const std::filesystem::path& at, const std::filesystem::path& victim);
    HRESULT arm;
  } cases[] = {
      {"symbolic link", [](const auto& at, const auto& to) { std::filesystem::create_symlink(to, at); },
       VYX_E_FILE_CREATE},
      {"FIFO", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, VYX_E_FILE_CREATE},
      {"regular file", [](const auto& at, const auto&) { std::ofstream(at) << "old"; }, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own acquisition, so neither an armed device nor a failed arm carries over
    // to the next.
    auto run = MakeAcq();
    BufferDevice& one = run->AddDevice(1);
    for (int i = 0; i < 3; ++i) run->Scan(run->AddChannel(one, 1));
    const std::filesystem::path at = folder / "named.bin";
    // Clears what the case before left at the name. Removing a symbolic link removes the link
    // itself, not the file it points to.
    std::filesystem::remove(at);
    ASSERT_EQ(run->store->put_DataFileName(PathBstr(at)), S_OK);
    ASSERT_EQ(run->store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
    // What is there by the run's start is not what was named.
    std::filesystem::remove(at);
    // Placed only after the naming, which leaves an empty regular file there; that file has to be
    // removed first, since neither a link nor a FIFO can be made at a name in use.
    c.place(at, victim);
    ASSERT_EQ(run->Run()->ArmDevices(VARIANT_FALSE), c.arm);
    if (FAILED(c.arm)) {
      // The text gives the same reason for a link and a FIFO, after the full path of the file.
      EXPECT_EQ(TakeErrorText(), "The file could not be created. " + at.string() + ": not a regular file");
      EXPECT_EQ(one.Listeners(), 0u);
    } else {
      one.Push({1, 2, 3}, 0, 250);
      one.Finish();
      // The "old" bytes are gone: the size is exactly that of 250 scans of 3 values, 3000 bytes.
      EXPECT_EQ(std::filesystem::file_size(at), 3000u);
    }
    EXPECT_EQ(ReadFile(victim), (std::vector<char>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  }
  // Nor is a descriptor written through a link.
  std::filesystem::create_symlink(victim, folder / "run.dsc");
  // The fixture's own acquisition is used here: its data file is run.bin, so its descriptor path
  // is the run.dsc just made a link.
  EXPECT_EQ(acq->store->WriteFileHeader(0, 10), VYX_E_FILE_CREATE);
  EXPECT_EQ(TakeErrorText(), "The file could not be created. " + (folder / "run.dsc").string() + ": not a regular file");
  EXPECT_EQ(std::filesystem::file_size(victim), 7u);
}

TEST_F(OneDeviceThreeItems, OnlyRegularFilesAreNamedOrWritten) {
  CComBSTR before;
  ASSERT_EQ(acq->store->get_DataFileName(&before), S_OK);
  // A folder exists at this path, but it is no regular file, so the setter refuses it.
  EXPECT_EQ(acq->store->put_DataFileName(PathBstr(folder.path())), VYX_E_FILE_OPEN);  // a folder
  TakeErrorText();
  EXPECT_EQ(acq->store->put_DataFileName(PathBstr(folder / "missing" / "x.bin")), VYX_E_FILE_OPEN);
  // The text names the file and the system's reason.
  EXPECT_EQ(TakeErrorText(),
            "The file could not be opened. " + (folder / "missing" / "x.bin").string() + ": No such file or directory");
  CComBSTR after;
  ASSERT_EQ(acq->store->get_DataFileName(&after), S_OK);
  // Both refusals came before the name was stored, so the earlier name is still in use.
  EXPECT_EQ(after.View(), before.View());
  EXPECT_TRUE(std::filesystem::is_regular_file(dataFile));  // naming it left an empty file
}

TEST_F(OneDeviceThreeItems, WriteFileHeaderUsesTheGivenCounts) {
  ASSERT_EQ(acq->config->put_ScanRate(500.0f), S_OK);
  // No run has taken place: the counts come from the arguments, while the rate comes from the
  // configuration.
  ASSERT_EQ(acq->store->WriteFileHeader(10, 500), S_OK);
  const std::vector<char> descriptor = ReadFile(folder / "run.dsc");
  ASSERT_EQ(descriptor.size(), 392u);
  EXPECT_EQ(At<std::int32_t>(descriptor, 20), 10);
  EXPECT_EQ(At<std::int32_t>(descriptor, 24), 500);
  FLOAT rate = 0;
  acq->config->get_ScanRate(&rate);
  // Compared with the rate read back, not with 500, so the test holds even if the configuration
  // adjusts the rate it is given. Widening a float to double loses nothing, so equality is exact.
  EXPECT_EQ(At<double>(descriptor, 8), rate);
}

// ---- properties ----

TEST(DataStoreTest, PropertyRefusalsKeepTheValue) {
  auto acq = MakeAcq();
  IDataStore* store = acq->store;
  EXPECT_EQ(store->put_BufferMode(static_cast<DataBufferMode>(3)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The buffer mode specified is invalid.");
  EXPECT_EQ(store->put_DataOrientation(static_cast<DataOrientation>(2)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The specified DataOrientation is invalid: must be doByScan or doByChannel.");
  // Zero is the nearest value outside the range; a block of no scans could never fill or move the
  // reader on.
  EXPECT_EQ(store->put_DataEventBlockSize(0), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "DataEventBlockSize must be > 0.");
  LONG block = 0;
  // Starts with a value other than the one expected, so a getter that wrote nothing would be
  // noticed.
  DataBufferMode mode = dbmDevice;
  EXPECT_EQ(store->get_DataEventBlockSize(&block), S_OK);
  EXPECT_EQ(store->get_BufferMode(&mode), S_OK);
  // The refused zero left the block size at 100, the size the block tests above count on without
  // setting it.
  EXPECT_EQ(block, 100);
  EXPECT_EQ(mode, dbmDataStore);
  // Non-zero, but neither VARIANT_TRUE nor non-zero in its low byte: it must be taken as true and
  // read back as VARIANT_TRUE, not as the bits passed in.
  EXPECT_EQ(store->put_PeekNewest(static_cast<VARIANT_BOOL>(0x0100)), S_OK);
  VARIANT_BOOL newest = 0;
  store->get_PeekNewest(&newest);
  EXPECT_EQ(newest, VARIANT_TRUE);
  EXPECT_EQ(store->get_WriteDataToFile(nullptr), VYX_E_NULL_POINTER);
  // A null out pointer is reported by its code alone, unlike the refusals above, which each leave
  // a text.
  EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST(DataStoreTest, NoScansBeforeARun) {
  auto acq = MakeAcq();
  SAFEARRAY* data = nullptr;
  LONG returned = 0;
  // Nothing has been armed, so the fetch is refused with a text rather than succeeding with an
  // empty array.
  EXPECT_EQ(acq->store->FetchData(&data, Missing(), &returned), VYX_E_NO_SCANS);
  EXPECT_NE(TakeErrorText(), "<none>");
  // The pre-start count, unlike the fetch, is a valid question before a run. Starting at -1 shows
  // that the zero came from the getter.
  DOUBLE preStart = -1;
  EXPECT_EQ(acq->store->get_AvailablePreStartScans(&preStart), S_OK);
  EXPECT_EQ(preStart, 0.0);
}

}  // namespace
}  // namespace data_test
