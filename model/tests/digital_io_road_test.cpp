// Digital I/O cards and their ports on the whole road: the model's ports
// read and write the simulated board's and unit's pins through libvorq and
// the drivers, scan with analog inputs, and are saved and loaded with their
// acquisition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/conditions.h"
#include "quendo/digital_io.h"
#include "testing/temp_folder.h"

namespace devices_test {
namespace {

// Fixture for the digital I/O tests: on top of the acquisition the base class sets up, it keeps
// one dtOstrane2000 device, on which most tests put their cards. The helpers use EXPECT, so a
// failed call is recorded but the test runs on with a null pointer or with the -1 the value
// started from.
class DigitalRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check
    // devices_ could be used before it is set.
    if (HasFatalFailure()) return;
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK) << TakeErrorText();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT never reaches its own line clearing the fault, so it is
    // cleared here, before the base class takes the acquisition down.
    ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, false);
    RoadAcquisitionTest::TearDown();
  }
  // Without this the reference would live until the fixture object is destroyed, which is after
  // TearDown has finished.
  void ReleaseDevices() override { device_.Release(); }

  CComPtr<IDigitalIO> AddCard(IDevice* device, DigitalIOType type, DeviceBaseAddress address, LONG position = 0) {
    CComPtr<IDigitalIOs> cards;
    EXPECT_EQ(device->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> card;
    // The position travels as a VARIANT. Most callers leave it at 0; only the Pxm208 case passes
    // 1.
    EXPECT_EQ(cards->Add(type, address, CComVariant(position), &card), S_OK) << TakeErrorText();
    return card;
  }
  // Items count from 1 in the order of the card's ports: on the P2 connector 1 is port A and 2 is
  // port B, on a Pxm20 item 5 is port 1B and item 6 is port 1C.
  static CComPtr<IPort> PortOf(IDigitalIO* card, LONG item) {
    CComPtr<IPorts> ports;
    EXPECT_EQ(card->get_Ports(&ports), S_OK);
    CComPtr<IPort> port;
    EXPECT_EQ(ports->get_Item(item, &port), S_OK);
    return port;
  }
  static LONG WriteValueOf(IPort* port) {
    LONG value = -1;
    EXPECT_EQ(port->get_WriteValue(&value), S_OK);
    return value;
  }
  static LONG ReadValueOf(IPort* port) {
    LONG value = -1;
    EXPECT_EQ(port->get_ReadValue(&value), S_OK);
    return value;
  }

  CComPtr<IDevice> device_;
};

// Where a port's lines are on the board: a board port (P2) or an expansion port.
struct PortCase {
  const char* name;
  DigitalIOType type;
  DeviceBaseAddress address;
  LONG position;
  LONG item;
  bool expansion;
  // One number with two uses: the address the port must report, and the index under which the
  // simulated board keeps that port's pins.
  unsigned pins;
  // False for a port that can only be written. The test then leaves its direction alone and
  // expects Read to be refused.
  bool readable;
};

TEST_F(DigitalRoadTest, PortsWriteAndReadTheBoardsPins) {
  // The sums show how a pin index is made up. For the Pxm208, position 1 at address 3 is card 1 +
  // 3 * 2 = 7; with two ports to a card it begins at 14, and its second port is 15. The Pxm24 at
  // address 1 begins at 4, so its port C is 4 + 2 = 6.
  const PortCase cases[] = {
      {"P2 PortA", diotDirectP2, dbaP2Address0, 0, 1, false, 0, true},
      {"Pxm20 Port 1C at address 2", diotPxm20, dbaP2Address2, 0, 6, true, 16 + 2 + 4, true},
      {"Pxm24 Port C at address 1", diotPxm24, dbaP2Address1, 0, 3, true, 4 + 2, false},
      {"Pxm208 Port 1 at address 3, position 1", diotPxm208, dbaP2Address3, 1, 2, true, (1 + 3 * 2) * 2 + 1, true},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDigitalIO> card = AddCard(device_, c.type, c.address, c.position);
    // AddCard only records a failure, so the null card has to stop the test here, before PortOf
    // calls through it.
    ASSERT_TRUE(card);
    CComPtr<IPort> port = PortOf(card, c.item);
    LONG address = -1;
    ASSERT_EQ(port->get_PortAddress(&address), S_OK);
    EXPECT_EQ(address, static_cast<LONG>(c.pins));
    if (c.readable) {
      ASSERT_EQ(port->put_Configuration(pcOutput), S_OK);
    }

    ASSERT_EQ(port->Write(0xA5), S_OK) << TakeErrorText();
    ASSERT_EQ(port->Update(), S_OK) << TakeErrorText();
    EXPECT_EQ(Board().portOutput(c.expansion, c.pins), 0xA5);
    EXPECT_EQ(WriteValueOf(port), 0xA5);

    // Out of range: refused with its text, nothing written.
    ASSERT_EQ(port->put_WriteValue(0x11), S_OK);
    // A port is eight bits wide, so 255 is the highest value and 256 the first one refused. The
    // 0x11 set just before is held by the port but not yet sent, which lets the checks below tell
    // the held value from the pins.
    EXPECT_EQ(port->Write(256), VYX_E_OUT_OF_RANGE);
    EXPECT_EQ(TakeErrorText(), "Value out of range for this Digital IO port.");
    EXPECT_EQ(port->put_WriteValue(-1), VYX_E_OUT_OF_RANGE);
    SetErrorInfo(0, nullptr);
    // Still 0xA5: the refused calls sent neither their own value nor the waiting 0x11, and the
    // held value was not replaced either.
    EXPECT_EQ(Board().portOutput(c.expansion, c.pins), 0xA5);
    EXPECT_EQ(WriteValueOf(port), 0x11);

    // Drives the pins from outside with 0x3C, which is 60. It differs from the 0xA5 written and
    // the 0x11 held, so a read that gave back an output value would show.
    Board().setPortInput(c.expansion, c.pins, 0x3C);
    LONG value = -1;
    if (c.readable) {
      ASSERT_EQ(port->Read(&value), S_OK) << TakeErrorText();
      EXPECT_EQ(value, 60);
      EXPECT_EQ(ReadValueOf(port), 60);
      PortConfiguration direction = pcInput;
      ASSERT_EQ(port->get_Configuration(&direction), S_OK);
      EXPECT_EQ(direction, pcOutput) << "a read leaves an output port an output";
    } else {
      EXPECT_EQ(port->Read(&value), VYX_E_NOT_SUPPORTED_BY_DEVICE);
      EXPECT_EQ(TakeErrorText(), "This port does not support asynchronous Input.");
    }
    // Takes the outside level off the pins again before the next case.
    Board().setPortInput(c.expansion, c.pins, std::nullopt);
    // The P2 connector and the cards exclude each other: one at a time.
    CComPtr<IDigitalIOs> cards;
    ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
    ASSERT_EQ(cards->RemoveAll(), S_OK);
  }
}

// The P2 connector's direction word reaches the board's 8255 control
// register: port A output, B and C inputs.
TEST_F(DigitalRoadTest, TheDirectionWordGoesOutBeforeTheFirstAccess) {
  CComPtr<IDigitalIO> card = AddCard(device_, diotDirectP2, dbaP2Address0);
  CComPtr<IPort> portA = PortOf(card, 1);
  ASSERT_EQ(portA->put_Configuration(pcOutput), S_OK);
  ASSERT_EQ(portA->put_WriteValue(0x5A), S_OK);
  ASSERT_EQ(portA->Update(), S_OK) << TakeErrorText();
  // The control word is 0x8B: 0x80 marks a mode word, 0x02 makes port B an input, 0x08 and 0x01 do
  // so for the two halves of port C, and the clear 0x10 leaves port A an output. An 8255 clears
  // its output latches when it takes a mode word, so the word has to go out before the data;
  // otherwise the 0x5A checked next would be lost.
  EXPECT_EQ(Board().portOutput(false, 3), 0x80 | 0x02 | 0x08 | 0x01);
  EXPECT_EQ(Board().portOutput(false, 0), 0x5A);
  CComPtr<_IIntPort> inner;
  ASSERT_EQ(portA.QueryInterface(&inner), S_OK);
  VARIANT_BOOL need = VARIANT_TRUE;
  ASSERT_EQ(inner->get_NeedSetConfiguration(&need), S_OK);
  // The update has sent the direction, so nothing is left to configure. The variable starts as
  // VARIANT_TRUE so that a call that leaves it untouched fails the test.
  EXPECT_EQ(need, VARIANT_FALSE);
  // What a condition watching the port hands the hardware.
  CComPtr<_IIntConditionChannel> watched;
  ASSERT_EQ(portA->QueryInterface(_IIntConditionChannel::iid, reinterpret_cast<void**>(&watched)), S_OK);
  LONG word = 0;
  LONG flags = 0;
  ASSERT_EQ(watched->get_ChannelWord(&word), S_OK);
  ASSERT_EQ(watched->FetchScanFlags(&flags), S_OK);
  EXPECT_EQ(word, 100000);
  EXPECT_EQ(flags, 0x2001);
}

// A refused library call is the caller's failure, and the old value stays.
TEST_F(DigitalRoadTest, ALibraryFailureIsReportedAndKeepsTheValue) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("Unit1"), Missing(), &unit), S_OK) << TakeErrorText();
  CComPtr<IPort> port = PortOf(AddCard(unit, diotDirectP2, dbaP2Address0), 2);
  // The lock is taken while the unit is still plugged in and given back after the fault is
  // cleared, so neither lock call runs against an unplugged unit.
  ASSERT_EQ(unit->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  ParallelUnit().setPortInput(false, 1, 0x42);
  LONG value = -1;
  ASSERT_EQ(port->Read(&value), S_OK) << TakeErrorText();
  EXPECT_EQ(value, 0x42);

  ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, true);
  // The pins change after the unit is unplugged: had the failing read still stored something,
  // ReadValue would show 0x17 and not the 0x42 of the last good read.
  ParallelUnit().setPortInput(false, 1, 0x17);
  EXPECT_EQ(port->Read(&value), VYX_E_HARDWARE_CALL);
  // Only the fixed beginning of the text is compared; what follows the colon is left open.
  EXPECT_NE(TakeErrorText().find("Failed to read Digital IO port.  VqxError: "), std::string::npos);
  EXPECT_EQ(port->Update(), VYX_E_HARDWARE_CALL);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ReadValueOf(port), 0x42);
  ParallelUnit().setFault(sim::Pelmora2000Fault::Unplugged, false);
  EXPECT_EQ(unit->put_ManualLock(VARIANT_FALSE), S_OK);
}

// Adds a ready-to-run acquisition: two analog inputs with known voltages, 500 scans at 10000 a
// second, and a start that needs nothing after Arm. Each test then adds its port to the scan list,
// which makes the port the third value of every scan.
class DigitalScanTest : public DigitalRoadTest {
 protected:
  void SetUp() override {
    DigitalRoadTest::SetUp();
    if (HasFatalFailure()) return;
    // Levels are signed 16-bit counts. On -10..10 V, 8192 is 8192 / 32768 * 10 = 2.5 V; on 0..10 V
    // the range begins at -32768, so 16384 is (16384 + 32768) / 65536 * 10 = 7.5 V.
    Board().setInputSignal(0, sim::InputSignal{.level = 8192});   // +2.5 V on -10..10 V
    Board().setInputSignal(1, sim::InputSignal{.level = 16384});  // +7.5 V on 0..10 V
    AddTwoInputs(device_);
    ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(500), S_OK);
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> immediate;
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
    ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  }
  void TearDown() override {
    // The tests drive pin index 1 on the board or on the expansion side. Both are let go here, so
    // that this also happens when a test stops early.
    Board().setPortInput(false, 1, std::nullopt);
    Board().setPortInput(true, 1, std::nullopt);
    DigitalRoadTest::TearDown();
  }

  // Runs `acq` to its end; every scan is [2.5 V, 7.5 V, 0x3C].
  void RunAndExpectRows(IAcq* acq, LONG scans) {
    // Works on the acquisition passed in and fetches that one's data store, because it also runs
    // an acquisition loaded from a file, for which the fixture's own store_ would be the wrong
    // one.
    ASSERT_EQ(acq->Arm(), S_OK) << TakeErrorText();
    auto ended = [&] {
      AcqCompletionStatus status = acsPending;
      // A failed status call counts as not ended, so it shows up as a failed wait and not as a
      // finished run.
      return SUCCEEDED(acq->get_CompletionStatus(&status)) && status != acsPending;
    };
    ASSERT_TRUE(WaitFor(ended));
    CComPtr<IDataStore> store;
    ASSERT_EQ(acq->get_DataStore(&store), S_OK);
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store->FetchData(&data, CComVariant(scans), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, scans);
    auto values = data.Access<float>();
    ASSERT_EQ(values.size(), static_cast<std::size_t>(3 * scans));
    for (LONG k = 0; k < scans; ++k) {
      ASSERT_NEAR(values[3 * k], 2.5f, kBipolarCount) << "scan " << k;
      ASSERT_NEAR(values[3 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
      // The port value is compared exactly, since 0x3C arrives as the whole number 60 with no
      // scaling. The voltages are allowed a tolerance.
      ASSERT_EQ(values[3 * k + 2], 60.0f) << "scan " << k;
    }
  }
};

TEST_F(DigitalScanTest, APortInTheScanListCarriesThePinLevels) {
  CComPtr<IPort> portB = PortOf(AddCard(device_, diotDirectP2, dbaP2Address0), 2);
  ASSERT_EQ(portB->AddToScanList(), S_OK) << TakeErrorText();
  Board().setPortInput(false, 1, 0x3C);
  RunAndExpectRows(acq_, 500);
}

// A pattern stop watching a scanned port (port B, whose hardware channel 1
// an analog input shares) ends the run at the first scan showing the pattern.
TEST_F(DigitalScanTest, APatternStopOnAPortEndsTheRunWhereThePatternAppears) {
  CComPtr<IPort> portB = PortOf(AddCard(device_, diotDirectP2, dbaP2Address0), 2);
  ASSERT_EQ(portB->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IStops> stops;
  ASSERT_EQ(portB->get_Stops(&stops), S_OK);
  CComPtr<IStop> stop;
  ASSERT_EQ(stops->get_ItemByType(sptDigitalPatternEQ, &stop), S_OK);
  // Only the bits set in the mask count, so the pattern to meet is 0x5A & 0xF0 = 0x50. The first
  // level gives 0x3C & 0xF0 = 0x30 and lets the run go on; 0x53 gives 0x50 and stops it, although
  // its low bits differ from the pattern's.
  ASSERT_EQ(stop.As<IStopDigitalPatternEQ>()->put_Pattern(0x5A), S_OK);
  ASSERT_EQ(stop.As<IStopDigitalPatternEQ>()->put_Mask(0xF0), S_OK);
  ASSERT_EQ(stop->UseAsAcqStop(), S_OK) << TakeErrorText();
  // A tenth of the rate from SetUp: the 50 scans waited for below take about 50 ms.
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK);
  Board().setPortInput(false, 1, 0x3C);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() >= 50; }));
  EXPECT_EQ(Completion(), acsPending);
  Board().setPortInput(false, 1, 0x53);  // 0x5X under the mask
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsComplete);
  const LONG scans = Available();
  // At least 50 scans were in before the pins changed, so the matching scan has to come after
  // them.
  ASSERT_GT(scans, 50);
  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(scans), &returned), S_OK) << TakeErrorText();
  ASSERT_EQ(returned, scans);
  auto values = data.Access<float>();
  // Leaves out the last scan. All earlier ones must still show 60, which proves that the run did
  // not go on past the first match; the last must show 0x53, which is 83, so the matching scan
  // itself is kept.
  for (LONG k = 0; k + 1 < scans; ++k) ASSERT_EQ(values[3 * k + 2], 60.0f) << "scan " << k;
  EXPECT_EQ(values[3 * (scans - 1) + 2], 83.0f);
  // The analog value beside the match must be right too: the stop may not cut the last scan short
  // or mix up the two channels that share a hardware number.
  EXPECT_NEAR(values[3 * (scans - 1) + 1], 7.5f, kUnipolarCount);
}

TEST_F(DigitalScanTest, SavedAndLoadedCardsKeepTheirPortsAndScanAgain) {
  // A Pxm20 on addresses 0 and 1 (its port 0B scanned, 1B an output) and a
  // Pxm24 on address 5.
  CComPtr<IDigitalIO> pxm20 = AddCard(device_, diotPxm20, dbaP2AddressA);
  ASSERT_EQ(PortOf(pxm20, 2)->AddToScanList(), S_OK) << TakeErrorText();
  CComPtr<IPort> port1B = PortOf(pxm20, 5);
  ASSERT_EQ(port1B->put_Configuration(pcOutput), S_OK);
  // Set without an Update, so the file has to carry the value the port holds, not one that was
  // sent to the pins.
  ASSERT_EQ(port1B->put_WriteValue(200), S_OK);
  ASSERT_EQ(port1B->put_Name(CComBSTR::FromUtf8("Valves")), S_OK);
  CComPtr<IPort> pxm24PortB = PortOf(AddCard(device_, diotPxm24, dbaP2Address5), 2);
  ASSERT_EQ(pxm24PortB->put_WriteValue(0x55), S_OK);
  Board().setPortInput(true, 1, 0x3C);
  RunAndExpectRows(acq_, 500);

  const test_support::TempFolder folder;
  const CComBSTR path = CComBSTR::FromUtf8((folder / "digital.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, path), S_OK) << TakeErrorText();
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
  // The first acquisition gives up its cards and its run before the file is loaded, so that the
  // loaded one does not meet them on the same board.
  ASSERT_EQ(cards->RemoveAll(), S_OK);
  ASSERT_EQ(acq_->Abort(), S_OK);

  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(path, &loaded), S_OK) << TakeErrorText();
  CComPtr<IDevices> devices;
  ASSERT_EQ(loaded->get_Devices(&devices), S_OK);
  CComPtr<IDevice> device;
  ASSERT_EQ(devices->get_Item(1, &device), S_OK);
  CComPtr<IDigitalIOs> loadedCards;
  ASSERT_EQ(device->get_DigitalIOs(&loadedCards), S_OK);
  LONG count = 0;
  ASSERT_EQ(loadedCards->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  struct Saved {
    DigitalIOType type;
    DeviceBaseAddress address;
    LONG item;
    const char* name;
    PortConfiguration direction;
    LONG writeValue;
  };
  // The Pxm24 port was neither named nor configured above, so its row expects the name and the
  // output direction it had from the start.
  const Saved saved[] = {{diotPxm20, dbaP2AddressA, 5, "Valves", pcOutput, 200},
                         {diotPxm24, dbaP2Address5, 2, "Port B", pcOutput, 0x55}};
  for (LONG i = 0; i < 2; ++i) {
    const Saved& s = saved[i];
    CComPtr<IDigitalIO> card;
    ASSERT_EQ(loadedCards->get_Item(i + 1, &card), S_OK);
    DigitalIOType type = diotUnknown;
    DeviceBaseAddress address = dbaUnknown;
    ASSERT_EQ(card->get_DigitalIOType(&type), S_OK);
    ASSERT_EQ(card->get_BaseAddress(&address), S_OK);
    EXPECT_EQ(type, s.type);
    EXPECT_EQ(address, s.address);
    CComPtr<IPort> port = PortOf(card, s.item);
    EXPECT_EQ(acquisition_test::NameOf(port), s.name);
    PortConfiguration direction = pcInput;
    ASSERT_EQ(port->get_Configuration(&direction), S_OK);
    EXPECT_EQ(direction, s.direction);
    EXPECT_EQ(WriteValueOf(port), s.writeValue);
  }
  // The same rows must come back without any further setup, so the scan list, the inputs, the rate
  // and the start all have to survive the file.
  RunAndExpectRows(loaded, 500);
  EXPECT_EQ(loaded->Abort(), S_OK);
}

// Faults mended: removal checks the index before anything else, and an
// expansion whose channel the scan list refuses says so.
TEST_F(DigitalRoadTest, RemovalOutsideTheCollectionRemovesNothing) {
  AddCard(device_, diotDirectP2, dbaP2Address0);
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
  // With one card the only valid index is 1; 0 and 2 are its neighbours on either side.
  for (LONG index : {0L, 2L, -1L}) {
    EXPECT_EQ(cards->RemoveByIndex(index), VYX_E_INDEX_OUT_OF_RANGE) << index;
    SetErrorInfo(0, nullptr);
  }
  LONG count = 0;
  ASSERT_EQ(cards->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // The test never named the card, so it is found by the name it got when it was added.
  ASSERT_EQ(cards->RemoveByName(CComBSTR::FromUtf8("directp2")), S_OK);
  ASSERT_EQ(cards->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(DigitalRoadTest, AnExpansionReportsAChannelTheScanListRefuses) {
  CComPtr<IDigitalIO> card = AddCard(device_, diotDirectP2, dbaP2Address0);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeErrorText();
  // Gives the scan list an entry, so that Arm has something to scan. The analog input is never
  // added here, which leaves its later refusal to the armed state.
  ASSERT_EQ(PortOf(card, 1)->AddToScanList(), S_OK);
  CComPtr<IStarts> starts;
  ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
  CComPtr<IStart> manual;
  ASSERT_EQ(starts->get_ItemByType(sttManual, &manual), S_OK);
  // Nothing triggers the manual start, so the acquisition stays armed and waiting while the loop
  // below runs, until Abort.
  ASSERT_EQ(manual->UseAsAcqStart(), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  // An armed scan list takes nothing more.
  const CComPtr<IExpansion> expansions[] = {card.As<IExpansion>(), input.As<IExpansion>()};
  for (IExpansion* expansion : expansions) {
    EXPECT_TRUE(FAILED(expansion->AddToScanList()));
    EXPECT_FALSE(TakeErrorText().empty());
  }
  EXPECT_EQ(acq_->Abort(), S_OK);
}

}  // namespace
}  // namespace devices_test
