// The VxD builds of the parallel-port unit drivers and of the ISA board
// driver: PELMR0-3 and KELTHN0-3 (the unit on printer port "lpt<n+1>") and
// OSTRNE0-3 (the board at the store's base port), instance n serving slot n
// of its family's store keys. One shell; the three drivers differ only in
// their row. Loaded, an instance holds its device (and port) until it is
// unloaded and answers every caller of the system VM.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/parallel_isa/unit_core.h"
#include "vmm/vxd.h"

namespace drivers::parallel_isa {

inline constexpr std::uint32_t kVxdInstances = 4;

struct VxdDriverRow {
  Model model;
  const char* prefix;  // "PELMR": VxD "PELMR<n>", key Vorq\PELMR<n>
};

extern const VxdDriverRow kPelmoraVxd;
extern const VxdDriverRow kKelthornVxd;
extern const VxdDriverRow kIsaBoardVxd;

std::string vxdName(const VxdDriverRow& row, std::uint32_t instance);

// The control procedure of the row's instance `instance` (below
// kVxdInstances).
std::uint32_t vxdControl(const VxdDriverRow& row, std::uint32_t instance, vmm::ControlMessage message,
                         const vmm::ControlArgs& args);

}  // namespace drivers::parallel_isa
