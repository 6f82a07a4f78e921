/*
 * Fetches, decodes and executes program words one at a time. The run functions set the PC and call
 * step() until a fault, a return with an empty PC stack or the step bound ends the run. step()
 * finds the word's form in the joined tables, lets it act on the core, then settles loop ends and
 * the next PC.
 */
#include "tremolux/dsp_interpreter.h"

#include <cstdio>
#include <vector>

#include "tremolux/instruction_form.h"

namespace sim::tremolux {
namespace {

const std::vector<InstructionForm>& table() {
  // Built on the first call and not altered afterwards, so the form pointers cached in
  // DspCore::decoded stay valid.
  static const std::vector<InstructionForm> forms = [] {
    std::vector<InstructionForm> all;
    for (auto part : {moveForms(), flowForms(), computeForms(), statusForms()}) all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return forms;
}

// After the last instruction of a loop body: round again or leave.
void loopEnd(DspCore& core, std::uint16_t address) {
  // Nested loops may share a last instruction, so leaving one goes on to test the next outer. With
  // CNTR 3 the body runs three times: 3 and 2 count down and jump to the top, 1 ends the loop.
  while (!core.loops.empty() && core.loops.back().end == address && !core.jumped) {
    const DspLoop loop = core.loops.back();
    if (!core.terminates(loop.term)) {
      if (loop.term == 14) --core.cntr;
      core.jump(loop.top);
      return;
    }
    core.loops.pop_back();
    if (loop.term == 14 && !core.countStack.empty()) {
      core.cntr = core.countStack.back();
      core.countStack.pop_back();
    }
  }
}

}  // namespace

const InstructionForm* decode(std::uint32_t word) {
  for (const InstructionForm& form : table())
    if ((word & form.mask) == form.pattern) return &form;
  return nullptr;
}

void step(DspCore& core) {
  const std::uint16_t address = core.pc;
  const std::uint32_t word = core.bus.readPm(address) & 0xFFFFFF;
  DecodedWord& cached = core.decoded[address & 0x3FFF];
  if (cached.form == nullptr || cached.word != word) cached = {word, decode(word)};
  const InstructionForm* form = cached.form;
  if (!form) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown instruction 0x%06X at 0x%04X", word, address);
    core.stop(text);
    return;
  }
  core.jumped = false;
  ++core.executed;
  form->execute(core, word);
  if (core.fault || core.returnedToMonitor) return;
  loopEnd(core, address);
  if (!core.jumped) core.pc = static_cast<std::uint16_t>((address + 1) & 0x3FFF);
}

DspStop runRoutine(DspCore& core, std::uint16_t entry, std::uint64_t maxSteps) {
  core.loops.clear();
  return runInterrupt(core, entry, maxSteps);
}

DspStop runInterrupt(DspCore& core, std::uint16_t entry, std::uint64_t maxSteps) {
  // With the PC stack empty, the routine's own final return sets returnedToMonitor.
  core.pcStack.clear();
  core.returnedToMonitor = false;
  core.fault.reset();
  core.pc = entry & 0x3FFF;
  for (std::uint64_t n = 0; n < maxSteps; ++n) {
    step(core);
    if (core.fault) return DspStop::Fault;
    if (core.returnedToMonitor) return DspStop::Returned;
  }
  core.stop("step limit");
  return DspStop::StepLimit;
}

}  // namespace sim::tremolux
