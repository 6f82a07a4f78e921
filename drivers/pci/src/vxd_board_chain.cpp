/*
 * Turns a board step that returns nothing into a chain step, whose result is isRunning asked again
 * after the step.
 */
#include "drivers/pci/vxd_board_chain.h"

#include <utility>

namespace drivers::pci {

VxdBoardChain::VxdBoardChain(common::VxdEventChain::Timing timing, std::function<bool()> isRunning,
                             std::function<void()> step)
    : chain_(timing, isRunning, [isRunning, step = std::move(step)] {
        step();
        return isRunning();
      }) {}

}  // namespace drivers::pci
