// Machine descriptions: the default machine, round trips, and the errors a
// malformed file gives.
#include "sim/machine_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "testing/temp_folder.h"

namespace sim {
namespace {

using test_support::TempFolder;

MachineDescription richDescription() {
  MachineDescription machine;
  machine.name = "bench";
  ParallelPortDescription lpt1;
  lpt1.port = {.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true};
  lpt1.unit = DeviceDescription{"loopback", {{"id", "0x30"}, {"answers", "yes"}}, {}};
  ParallelPortDescription lpt2;
  lpt2.port = {.base = 0x278, .irq = 0, .dmaChannel = {}, .epp = false, .ecp = false};
  machine.parallelPorts = {lpt1, lpt2};
  machine.devices = {
      DeviceDescription{"board", {{"bus", "0"}, {"slot", "5"}}, {DeviceDescription{"card", {{"slot", "1"}}, {}}}},
      DeviceDescription{"network-unit", {{"address", "127.0.0.1"}}, {}},
      DeviceDescription{"ostrane2000",
                        {{"slot", "6"}},
                        {},
                        {CardDescription{"Pxm19", 0, {{"coldJunction", "21.5"}},
                                         {{2, {{"celsius", "400"}, {"type", "K"}}}, {15, {{"type", "B"}}}}},
                         CardDescription{"Pxm9", 4, {{"rtdType", "2"}}, {{0, {{"ohms", "1385.1"}}}}},
                         CardDescription{"Pxm15", 7, {}, {{3, {{"amps", "0.02"}, {"resistorA", "0"}, {"resistorB", "249"}}}}},
                         CardDescription{"Pxm44", 9, {}, {{1, {{"value", "1e-3"}, {"low", "0"}, {"high", "0.01"}, {"half", "true"}}}}}}},
  };
  return machine;
}

TEST(MachineDescription, DefaultMachineHasParallelPortsAt378And278) {
  const MachineDescription machine = defaultMachineDescription();
  ASSERT_EQ(machine.parallelPorts.size(), 4u);
  EXPECT_EQ(machine.parallelPorts[1].port.base, 0x278u);
  EXPECT_EQ(machine.parallelPorts[1].port.irq, 5u);
  ASSERT_TRUE(machine.parallelPorts[1].unit);
  EXPECT_EQ(machine.parallelPorts[1].unit->kind, "tremolux");
  EXPECT_EQ(machine.parallelPorts[1].unit->parts.size(), 4u);  // its expansion modules
  EXPECT_EQ(machine.parallelPorts[0].port.base, 0x378u);
  EXPECT_EQ(machine.parallelPorts[0].port.irq, 7u);
  EXPECT_TRUE(machine.parallelPorts[0].port.epp);
  EXPECT_TRUE(machine.parallelPorts[0].port.ecp);
  ASSERT_TRUE(machine.parallelPorts[0].unit);
  EXPECT_EQ(machine.parallelPorts[0].unit->kind, "pelmora2000");
  ASSERT_EQ(machine.devices.size(), 4u);
  EXPECT_EQ(machine.devices[1].kind, "pelmora2000net");
  EXPECT_EQ(machine.devices[1].setting("address"), "127.0.0.1");
  EXPECT_EQ(machine.devices[1].setting("pair"), "1");
}

TEST(MachineDescription, DefaultMachineHasTheOlderUnitsAndTheIsaBoard) {
  const MachineDescription machine = defaultMachineDescription();
  ASSERT_EQ(machine.parallelPorts.size(), 4u);
  EXPECT_EQ(machine.parallelPorts[2].port.base, 0x3BCu);
  ASSERT_TRUE(machine.parallelPorts[2].unit);
  EXPECT_EQ(machine.parallelPorts[2].unit->kind, "pelmora");
  EXPECT_EQ(machine.parallelPorts[3].port.base, 0x2BCu);
  ASSERT_TRUE(machine.parallelPorts[3].unit);
  EXPECT_EQ(machine.parallelPorts[3].unit->kind, "kelthorn");
  EXPECT_EQ(machine.parallelPorts[3].unit->setting("celsius1"), "250");
  ASSERT_EQ(machine.devices.size(), 4u);
  EXPECT_EQ(machine.devices[2].kind, "ostraneisa");
  EXPECT_EQ(machine.devices[2].setting("base"), "0x300");
  EXPECT_EQ(machine.devices[3].kind, "pccard");
  EXPECT_EQ(machine.devices[3].setting("socket"), "0");
}

TEST(MachineDescription, RoundTripsThroughText) {
  for (const MachineDescription& machine : {richDescription(), defaultMachineDescription(), MachineDescription{}}) {
    const std::string text = machineDescriptionToXml(machine);
    const DescriptionResult read = parseMachineDescription(text);
    ASSERT_TRUE(read.ok()) << read.error << "\n" << text;
    EXPECT_EQ(*read.description, machine) << text;
  }
}

TEST(MachineDescription, RoundTripsThroughAFile) {
  TempFolder folder;
  ASSERT_EQ(saveMachineDescription(folder / "bench.xml", richDescription()), "");
  const DescriptionResult read = loadMachineDescription(folder / "bench.xml");
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(*read.description, richDescription());
  EXPECT_EQ(read.description->devices[0].setting("slot"), "5");
  EXPECT_EQ(read.description->devices[0].setting("kind"), std::nullopt);
}

TEST(MachineDescription, ReadsNumbersInHexOrDecimalAndFlagsInWords) {
  const DescriptionResult read =
      parseMachineDescription(R"(<machine><parallelPort base="888" irq="0x7" epp="no" ecp="0"/></machine>)");
  ASSERT_TRUE(read.ok()) << read.error;
  const ParallelPortConfig& port = read.description->parallelPorts[0].port;
  EXPECT_EQ(port.base, 0x378u);
  EXPECT_EQ(port.irq, 7u);
  EXPECT_FALSE(port.epp);
  EXPECT_FALSE(port.ecp);
  EXPECT_FALSE(port.dmaChannel);
}

TEST(MachineDescription, MalformedDescriptionsSayWhatAndWhere) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"<machine><parallelPort base=\"0x378\"></machine>", "line 1"},
      {"<computer/>", "the top element must be <machine>"},
      {"<machine><parallelPort irq=\"7\"/></machine>", "parallelPort 1: base is missing"},
      {"<machine><parallelPort base=\"0x37Z\"/></machine>", "parallelPort 1: base \"0x37Z\" is not a number"},
      {"<machine><parallelPort base=\"-1\"/></machine>", "is not a number"},
      {"<machine><parallelPort base=\"0\"/></machine>", "base 0 is not a port address"},
      {"<machine><parallelPort base=\"0xFF00\"/></machine>", "registers beyond port 0xffff"},
      {"<machine><parallelPort base=\"0x378\" irq=\"16\"/></machine>", "irq 16 is out of range"},
      {"<machine><parallelPort base=\"0x378\" dma=\"4\"/></machine>", "dma 4 is the cascade channel"},
      {"<machine><parallelPort base=\"0x378\" ecp=\"maybe\"/></machine>", "ecp \"maybe\" is not true or false"},
      {"<machine><parallelPort base=\"0x378\" adress=\"1\"/></machine>", "unknown attribute adress"},
      {"<machine><parallelPort base=\"0x378\"/><parallelPort base=\"0x37C\"/></machine>",
       "parallelPort 2: registers overlap parallelPort 1"},
      {"<machine><parallelPort base=\"0x378\"><unit kind=\"a\"/><unit kind=\"b\"/></parallelPort></machine>",
       "more than one unit on the cable"},
      {"<machine><parallelPort base=\"0x378\"><unit/></parallelPort></machine>",
       "parallelPort 1, unit: kind is missing"},
      {"<machine><device kind=\"a\"><widget/></device></machine>", "device 1: unexpected element <widget>"},
      {"<machine><device kind=\"a\"><card kind=\"Pxm8\" base=\"1\"/></device></machine>",
       "device 1, card 1: a a carries no cards"},
      {"<machine><device kind=\"ostrane2000\"><card base=\"1\"/></device></machine>", "card 1: kind is missing"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\"/></device></machine>", "card 1: base is missing"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm99\" base=\"1\"/></device></machine>",
       "card 1: no card kind \"Pxm99\""},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"16\"/></device></machine>",
       "card 1: base 16 is out of range"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"/>"
       "<card kind=\"Pxm19\" base=\"1\"/></device></machine>",
       "device 1, card 2: base channel 1 already carries a Pxm8"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\" coldJunction=\"3\"/></device></machine>",
       "card 1: Pxm8 has no setting coldJunction"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input volts=\"1\"/></card>"
       "</device></machine>",
       "card 1, input 1: channel is missing"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input channel=\"8\"/></card>"
       "</device></machine>",
       "input channel 8 is out of range (Pxm8 has 8 channels)"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input channel=\"2\" volts=\"2V\"/>"
       "</card></device></machine>",
       "volts \"2V\" is not a number"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input channel=\"2\" celsius=\"2\"/>"
       "</card></device></machine>",
       "Pxm8 channels have no quantity celsius"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input channel=\"2\" jumper=\"3\"/>"
       "</card></device></machine>",
       "jumper \"3\" is not one of 0 to 2"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm12\" base=\"1\"><input channel=\"2\" jumper=\"1\"/>"
       "</card></device></machine>",
       "Pxm12 channels have no jumper"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm19\" base=\"1\"><input channel=\"0\" celsius=\"2\"/>"
       "</card></device></machine>",
       "input channel 0 is the cold-junction sensor"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm19\" base=\"1\"><input channel=\"1\"/>"
       "</card></device></machine>",
       "input channel 1 is the shorted input"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm19\" base=\"1\"><input channel=\"2\" type=\"Q\"/>"
       "</card></device></machine>",
       "type \"Q\" is not one of J K T E N S R B"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm19\" base=\"1\"><input channel=\"2\"/>"
       "<input channel=\"2\"/></card></device></machine>",
       "input channel 2 is described twice"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm9\" base=\"1\"><input channel=\"2\" celsius=\"0\" "
       "ohms=\"100\"/></card></device></machine>",
       "give celsius or ohms, not both"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm7\" base=\"1\"><input channel=\"2\" minHz=\"10\" "
       "maxHz=\"10\"/></card></device></machine>",
       "minHz must be below maxHz"},
      {"<machine><device kind=\"ostrane2000\"><card kind=\"Pxm8\" base=\"1\"><input channel=\"2\"><x/></input>"
       "</card></device></machine>",
       "an input holds no elements"},
      {"<machine><printer/></machine>", "machine: unexpected element <printer>"},
      {"<machine>text</machine>", "machine: unexpected text"},
      {"<machine speed=\"fast\"/>", "machine: unknown attribute speed"},
  };
  for (const auto& c : cases) {
    const DescriptionResult read = parseMachineDescription(c.text);
    EXPECT_FALSE(read.ok()) << c.text;
    EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << " gave: " << read.error;
  }
}

// Devices nested `levels` deep: <device kind="d"><device kind="d">...
std::string nestedDevices(int levels) {
  std::string text = "<machine>";
  for (int i = 0; i < levels; ++i) text += "<device kind=\"d\">";
  for (int i = 0; i < levels; ++i) text += "</device>";
  return text + "</machine>";
}

TEST(MachineDescription, DevicesNestOnlySoDeep) {
  const DescriptionResult deepest = parseMachineDescription(nestedDevices(kMaxDeviceNesting));
  ASSERT_TRUE(deepest.ok()) << deepest.error;
  const DeviceDescription* device = &deepest.description->devices.at(0);
  for (int level = 1; level < kMaxDeviceNesting; ++level) {
    ASSERT_EQ(device->parts.size(), 1u) << level;
    device = &device->parts[0];
  }
  EXPECT_TRUE(device->parts.empty());

  for (const int depth : {kMaxDeviceNesting + 1, 10'000}) {
    const DescriptionResult read = parseMachineDescription(nestedDevices(depth));
    EXPECT_FALSE(read.ok()) << depth;
    EXPECT_NE(read.error.find("devices nested more than 16 levels deep"), std::string::npos) << read.error;
    EXPECT_EQ(read.error.rfind("machine description: device 1, device 1", 0), 0u) << read.error;
  }
}

TEST(MachineDescription, MissingOrOddFilesAreErrorsNamingTheFile) {
  TempFolder folder;
  for (const std::filesystem::path& path : {folder / "absent.xml", folder.path()}) {
    const DescriptionResult read = loadMachineDescription(path);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.error.find(path.string()), std::string::npos) << read.error;
  }
}

// Sets QUENDO_MACHINE for one test and puts the old value back.
class MachineVariable : public ::testing::Test {
 protected:
  MachineVariable() {
    if (const char* old = std::getenv(kMachineVariable)) saved_ = old;
  }
  ~MachineVariable() override {
    if (saved_) {
      setenv(kMachineVariable, saved_->c_str(), 1);
    } else {
      unsetenv(kMachineVariable);
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(MachineVariable, NamesTheDescriptionOrLeavesTheDefault) {
  TempFolder folder;
  ASSERT_EQ(saveMachineDescription(folder / "bench.xml", richDescription()), "");

  unsetenv(kMachineVariable);
  EXPECT_EQ(selectedMachineDescription().description, defaultMachineDescription());
  setenv(kMachineVariable, "", 1);
  EXPECT_EQ(selectedMachineDescription().description, defaultMachineDescription());
  setenv(kMachineVariable, (folder / "bench.xml").c_str(), 1);
  EXPECT_EQ(selectedMachineDescription().description, richDescription());
  setenv(kMachineVariable, (folder / "absent.xml").c_str(), 1);
  EXPECT_FALSE(selectedMachineDescription().ok());
}

}  // namespace
}  // namespace sim
