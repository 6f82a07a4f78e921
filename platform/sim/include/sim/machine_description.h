// What is installed in the simulated machine, as an XML file:
//
//   <machine name="bench">
//     <parallelPort base="0x378" irq="7" dma="3" epp="true" ecp="true">
//       <unit kind="..." setting="..."/>          (what hangs on the cable)
//     </parallelPort>
//     <device kind="..." setting="...">            (boards, network units)
//       <device kind="..."/>                       (its cards or modules)
//       <card kind="Pxm19" base="15" setting="..."> (a signal-conditioning card)
//         <input channel="2" quantity="..."/>      (what its channel sees)
//       </card>
//     </device>
//   </machine>
//
// A parallel port needs its base; irq (0 or absent: none), dma (absent:
// none), epp and ecp (default true) are optional. A device or unit has a
// kind, which names the model that builds it, and any settings that model
// reads. Cards sit on the base channels (0..15) of the boards and units
// that carry them (sim/expansion_card.h lists kinds, settings and
// quantities); each is checked when the description is read. Devices nest at most kMaxDeviceNesting levels deep (a unit on a
// port is the first level). The built-in default machine is used when no
// description is named.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/parallel_port.h"

namespace sim {

struct Setting {
  std::string name;
  std::string value;
  friend bool operator==(const Setting&, const Setting&) = default;
};

// How deep devices may nest in a description; deeper ones are refused.
inline constexpr int kMaxDeviceNesting = 16;

// One card channel's physical inputs (quantity name and value, as written).
struct CardInputDescription {
  unsigned channel = 0;
  std::vector<Setting> quantities;  // in file order
  friend bool operator==(const CardInputDescription&, const CardInputDescription&) = default;
};

// A signal-conditioning card on a base channel of its board or unit.
struct CardDescription {
  std::string kind;  // "Pxm19", "Pxm8", ...
  unsigned baseChannel = 0;
  std::vector<Setting> settings;  // card-wide quantities, in file order
  std::vector<CardInputDescription> inputs;
  friend bool operator==(const CardDescription&, const CardDescription&) = default;
};

struct DeviceDescription {
  std::string kind;
  std::vector<Setting> settings;         // in file order
  std::vector<DeviceDescription> parts;  // nested devices
  std::vector<CardDescription> cards{};  // in file order
  std::optional<std::string> setting(std::string_view name) const;
  friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;
};

struct ParallelPortDescription {
  ParallelPortConfig port;
  std::optional<DeviceDescription> unit;
  friend bool operator==(const ParallelPortDescription&, const ParallelPortDescription&) = default;
};

struct MachineDescription {
  std::string name;
  std::vector<ParallelPortDescription> parallelPorts;  // port N is "\Device\ParallelPortN"
  std::vector<DeviceDescription> devices;
  friend bool operator==(const MachineDescription&, const MachineDescription&) = default;
};

struct DescriptionResult {
  std::optional<MachineDescription> description;
  std::string error;  // what is wrong and where, when there is no description
  bool ok() const { return description.has_value(); }
};

// The environment variable that names a description file.
inline constexpr const char* kMachineVariable = "QUENDO_MACHINE";

// One parallel port at 0x378 with interrupt 7 and DMA channel 3, EPP and ECP,
// with a Pelmora/2000 unit (serial 20002) on its cable, a Pxm8 on its base
// channel 15 (channel 0 at 3.3 V, channel 1 at -7.5 V); one Ostrane/2000
// board on PCI bus 0, slot 5, serial number 20001, a Pxm19 on its base
// channel 15 (cold junction 25 degC, type J thermocouples, channel 2 at
// 100 degC, channel 3 at 250 degC); one Pelmora/2000 network unit at
// 127.0.0.1 with port pair 1 (serial 20003).
// Then the older units and the ISA board: an older Pelmora unit (model 3) on
// a port at 0x278 with interrupt 5; a Kelthorn unit on a port at 0x3BC with
// interrupt 12 (cold junction 25 degC, type J thermocouples, input 0 at
// 100 degC, input 1 at 250 degC); the Ostrane ISA board at 0x300 with
// interrupt 10 and DMA channel 5. Last a Vyx/216B PC card in socket 0 at
// 0x240 with interrupt 9 (input 0 at 2.5 V, input 1 at -4 V).
MachineDescription defaultMachineDescription();

DescriptionResult parseMachineDescription(std::string_view text);
// Only a regular file is read.
DescriptionResult loadMachineDescription(const std::filesystem::path& path);
// The file QUENDO_MACHINE names, or the default machine when it is unset or
// empty.
DescriptionResult selectedMachineDescription();

std::string machineDescriptionToXml(const MachineDescription& description);
// Empty on success, else the reason.
std::string saveMachineDescription(const std::filesystem::path& path, const MachineDescription& description);

}  // namespace sim
