// Machine descriptions: the input is the XML text. A description that reads
// must write back to text that reads to the same description, and the
// machine it describes must either build or say why not. Network units are
// left out of the build: their model listens on the port pair the text
// names, which may be another program's.
//
//   build-fuzz/bin/machine_description_fuzz -max_total_time=300 found/ fuzz/corpus/machine_description
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string_view>

#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "testing/temp_folder.h"

namespace {

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test_support::TempFolder locks{"machine-description-fuzz"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sim::DescriptionResult read = sim::parseMachineDescription(text);
  if (!read.ok()) {
    if (read.error.empty()) fault("a refused description gives no reason", text);
    return 0;
  }
  const std::string written = sim::machineDescriptionToXml(*read.description);
  const sim::DescriptionResult again = sim::parseMachineDescription(written);
  if (!again.ok()) fault(("the written description does not read: " + again.error).c_str(), written);
  if (*again.description != *read.description) fault("the written description reads differently", written);

  sim::MachineDescription offline = *read.description;
  std::erase_if(offline.devices,
                [](const sim::DeviceDescription& device) { return device.kind == sim::kPelmora2000NetworkKind; });
  const sim::MachineResult built = sim::Machine::build(offline, sim::MachineOptions{locks.path()});
  if (!built.ok() && built.error.empty()) fault("a machine that does not build gives no reason", text);
  return 0;
}
