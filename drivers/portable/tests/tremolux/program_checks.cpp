/*
 * Judges a generated program by pattern matching on the words in the simulated program memory,
 * without running it. The label table supplies both the addresses that references may hit and the
 * starting points of the routine walks. Each finding adds a line to the returned text, so one
 * fault does not hide the next.
 */
#include "program_checks.h"

#include <set>
#include <sstream>

namespace drivers::portable::tremolux::testing {
namespace {

constexpr std::uint32_t kFieldMask = 0x3FFF0;
// Words that carry a label's address in bits 4..17.
constexpr std::uint32_t kReferenceForms[] = {0x380003, 0x18000E, 0x18000F, 0x14000E, 0x1C000F, 0x180000, 0x030002,
                                             0x180003, 0x180005, 0x180002, 0xA0000A, 0xA0000D, 0xA00005, 0x400004};
constexpr std::uint32_t kJump16 = 0x18010F, kRti = 0x0A001F, kRts = 0x0A000F, kJumpI6 = 0x0B008F, kJump = 0x18000F;

// Clearing the address field leaves the bare instruction form: 0x384353 becomes 0x380003, a listed
// form, and its field gives the target 0x435.
bool isReference(std::uint32_t word) {
  // Masked, this word equals the listed form 0x18000F, so without this exit its target 16 would be
  // looked up among the program's labels.
  if (word == kJump16) return false;  // PM word 16 ends every sample routine by design
  for (std::uint32_t form : kReferenceForms)
    if ((word & ~kFieldMask) == form) return true;
  return false;
}

bool ends(std::uint32_t word) {
  return word == kRti || word == kRts || word == kJump16 || word == kJumpI6 || (word & ~kFieldMask) == kJump;
}

}  // namespace

std::string programFaults(Unit& unit, const sim::Tremolux& sim, const std::string& log) {
  std::ostringstream out;
  const DspLinkState& link = dspState(unit);
  const ProgramState& program = engineOf(unit).program;
  const std::uint16_t origin = static_cast<std::uint16_t>((sim.programMemory(3) >> 4) & 0x3FFF);
  const std::uint16_t end = program.passEnd[1];
  if (program.passEnd[0] != end) out << "pass 0 ended at " << program.passEnd[0] << ", pass 1 at " << end << "\n";
  if (log.find("dspGetAddr::inv label") != std::string::npos) out << "a label was unknown\n";
  if (log.find("dspSetAddr::diff addr") != std::string::npos) out << "a label moved between the passes\n";
  if (link.labelOverflow || link.labelCount > dsp::kMaxLabels) out << "the label table overflowed\n";
  std::set<std::uint16_t> labels;
  for (std::uint32_t i = 0; i < link.labelCount; ++i) labels.insert(link.labelTable[i].address);
  for (std::uint16_t address = origin; address < end; ++address) {
    const std::uint32_t word = sim.programMemory(address);
    if (!isReference(word)) continue;
    const auto target = static_cast<std::uint16_t>((word & kFieldMask) >> 4);
    if (target < origin || target >= end || labels.count(target) == 0)
      out << "word 0x" << std::hex << word << " at 0x" << address << " refers outside the program's labels\n"
          << std::dec;
  }
  // The walk is linear and follows no jumps; a routine may fall through into the next label and
  // share its ending. A label at or past the end is reported too, since the walk never starts.
  for (std::uint16_t start : labels) {
    std::uint16_t at = start;
    while (at < end && !ends(sim.programMemory(at))) ++at;
    if (at >= end) out << "the routine at 0x" << std::hex << start << " runs off the program's end\n" << std::dec;
  }
  return out.str();
}

}  // namespace drivers::portable::tremolux::testing
