// Writing a machine description, and the built-in default machine.
#include <cstdio>

#include "sim/machine_description.h"
#include "xml/document.h"

namespace sim {
namespace {

// Gives the prefixed form that parseNumber reads back: 956 becomes 0x3bc. The longest result, 0x
// and eight digits, takes 11 bytes with its terminator.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// These must stay among the words that parseFlag accepts.
const char* flag(bool value) { return value ? "true" : "false"; }

// Mirrors readCard: kind and base are the attributes it insists on, and it takes the others back
// as settings, so a name changed here has to change there.
void writeCard(xml::Document& document, xml::Node parent, const CardDescription& card) {
  xml::Node node = parent.appendChild(document.createElement("card"));
  node.setAttribute("kind", card.kind);
  node.setAttribute("base", std::to_string(card.baseChannel));
  for (const Setting& setting : card.settings) node.setAttribute(setting.name, setting.value);
  for (const CardInputDescription& input : card.inputs) {
    xml::Node channel = node.appendChild(document.createElement("input"));
    channel.setAttribute("channel", std::to_string(input.channel));
    for (const Setting& quantity : input.quantities) channel.setAttribute(quantity.name, quantity.value);
  }
}

// The caller names the outermost element, "unit" on a port and "device" elsewhere. Parts are
// written as "device" at every level, the only name besides "card" that readDevice accepts inside.
// Depth is not limited here, though the reader stops at kMaxDeviceNesting.
void writeDevice(xml::Document& document, xml::Node parent, std::string_view element, const DeviceDescription& device) {
  xml::Node node = parent.appendChild(document.createElement(element));
  node.setAttribute("kind", device.kind);
  for (const Setting& setting : device.settings) node.setAttribute(setting.name, setting.value);
  // Cards go before parts, whatever order a source document had; the reader keeps the two in
  // separate lists, so nothing depends on how they were mixed.
  for (const CardDescription& card : device.cards) writeCard(document, node, card);
  for (const DeviceDescription& part : device.parts) writeDevice(document, node, "device", part);
}

}  // namespace

// The older parallel-port units on two more ports (LPT3 and LPT4), and the ISA board.
void addOlderUnitsAndIsaBoard(MachineDescription& machine) {
  ParallelPortDescription lpt3;
  // With EPP and ECP this port holds 0x3BC to 0x3C3 and 0x7BC to 0x7BE. checkPortsApart runs only
  // on descriptions read from XML, so the built-in ports have to be kept apart by hand.
  lpt3.port = ParallelPortConfig{.base = 0x3BC, .irq = 12, .dmaChannel = std::nullopt, .epp = true, .ecp = true};
  // The braces after the kind are settings, parts and cards, in that order.
  lpt3.unit = DeviceDescription{"pelmora", {{"deviceType", "3"}}, {}, {}};
  machine.parallelPorts.push_back(lpt3);
  ParallelPortDescription lpt4;
  lpt4.port = ParallelPortConfig{.base = 0x2BC, .irq = 15, .dmaChannel = std::nullopt, .epp = true, .ecp = true};
  lpt4.unit = DeviceDescription{
      "kelthorn", {{"coldJunction", "25"}, {"type", "J"}, {"celsius0", "100"}, {"celsius1", "250"}}, {}, {}};
  machine.parallelPorts.push_back(lpt4);
  // Interrupt 10 is used by no other entry: the ports have 7, 5, 12 and 15, the PC card 9. DMA 5
  // likewise stays clear of channel 3 on the first port.
  machine.devices.push_back(
      DeviceDescription{"ostraneisa", {{"base", "0x300"}, {"irq", "10"}, {"dma", "5"}}, {}, {}});
}

// A Vyx/216B PC card in socket 0: eight ports from 0x240, interrupt 9,
// inputs 0 and 1 at 2.5 V and -4 V.
void addPcCard(MachineDescription& machine) {
  // Its ports 0x240 to 0x247 end below LPT2, which begins at 0x278.
  machine.devices.push_back(DeviceDescription{
      "pccard",
      {{"socket", "0"}, {"type", "10"}, {"base", "0x240"}, {"irq", "9"}, {"volts0", "2.5"}, {"volts1", "-4"}},
      {},
      {}});
}

// Builds the machine used when no description file is selected. The values go straight to Machine,
// so settings are written as text, just as they would stand in XML.
MachineDescription defaultMachineDescription() {
  MachineDescription machine;
  machine.name = "default";
  ParallelPortDescription lpt1;
  lpt1.port = ParallelPortConfig{.base = 0x378, .irq = 7, .dmaChannel = 3, .epp = true, .ecp = true};
  // An attenuator card on the unit's base channel 15: two inputs of a few volts.
  const CardDescription pxm8{"Pxm8", 15, {}, {{0, {{"volts", "3.3"}}}, {1, {{"volts", "-7.5"}}}}};
  lpt1.unit = DeviceDescription{"pelmora2000", {{"serial", "20002"}}, {}, {pxm8}};
  machine.parallelPorts.push_back(lpt1);
  // A Tremolux/516 on LPT2 with four expansion modules (identifications of
  // card types 11, 14, 25 and 28).
  ParallelPortDescription lpt2;
  lpt2.port = ParallelPortConfig{.base = 0x278, .irq = 5, .dmaChannel = std::nullopt, .epp = true, .ecp = true};
  // Each module is a part of the unit and not a device of its own, so the list goes into the third
  // field of the description below.
  const std::vector<DeviceDescription> modules = {
      DeviceDescription{"module", {{"bank", "1"}, {"identification", "425"}}, {}, {}},
      DeviceDescription{"module", {{"bank", "2"}, {"identification", "494"}}, {}, {}},
      DeviceDescription{"module", {{"bank", "3"}, {"identification", "1064"}}, {}, {}},
      DeviceDescription{"module", {{"bank", "4"}, {"identification", "1065"}}, {}, {}}};
  const DeviceDescription tremolux{"tremolux", {{"model", "516"}}, modules, {}};
  lpt2.unit = tremolux;
  machine.parallelPorts.push_back(lpt2);
  // A thermocouple card on the board's base channel 15: type J inputs, the
  // cold junction at room temperature.
  const CardDescription pxm19{"Pxm19", 15, {{"coldJunction", "25"}},
                              {{2, {{"celsius", "100"}}}, {3, {{"celsius", "250"}}}}};
  machine.devices.push_back(
      DeviceDescription{"ostrane2000", {{"bus", "0"}, {"slot", "5"}, {"serial", "20001"}}, {}, {pxm19}});
  machine.devices.push_back(
      DeviceDescription{"pelmora2000net", {{"address", "127.0.0.1"}, {"pair", "1"}, {"serial", "20003"}}, {}, {}});
  // Has to follow LPT1 and LPT2: a port's place in the list gives its number in messages and its
  // controller number, so LPT3 becomes parallelPort 3 and controller 2.
  addOlderUnitsAndIsaBoard(machine);
  addPcCard(machine);
  return machine;
}

namespace {

void fill(xml::Document& document, const MachineDescription& description) {
  xml::Node machine = document.appendChild(document.createElement("machine"));
  // An unnamed machine gets no attribute, which reads back as an empty name.
  if (!description.name.empty()) machine.setAttribute("name", description.name);
  for (const ParallelPortDescription& port : description.parallelPorts) {
    xml::Node node = machine.appendChild(document.createElement("parallelPort"));
    node.setAttribute("base", hex(port.port.base));
    node.setAttribute("irq", std::to_string(port.port.irq));
    // Left out when the port has no channel, since the reader knows no word for none here.
    if (port.port.dmaChannel) node.setAttribute("dma", std::to_string(*port.port.dmaChannel));
    node.setAttribute("epp", flag(port.port.epp));
    node.setAttribute("ecp", flag(port.port.ecp));
    if (port.unit) writeDevice(document, node, "unit", *port.unit);
  }
  for (const DeviceDescription& device : description.devices) writeDevice(document, machine, "device", device);
}

}  // namespace

// Shares fill with saveMachineDescription, so the text and the file hold the same elements.
std::string machineDescriptionToXml(const MachineDescription& description) {
  xml::Document document;
  fill(document, description);
  return document.toString();
}

// The description is not checked before writing, so one that the reader would refuse can still be
// saved. The outcome comes back as the save's reason text.
std::string saveMachineDescription(const std::filesystem::path& path, const MachineDescription& description) {
  xml::Document document;
  fill(document, description);
  return document.saveFile(path).reason;
}

}  // namespace sim
