#include "applet/machine.h"

#include "sim/machine.h"

namespace applet {

bool ensureMachine(std::string* error) { return sim::startMachine(error) != nullptr; }

}  // namespace applet
