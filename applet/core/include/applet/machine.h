// The hardware the applet's process sees: the simulated machine is started
// before any driver service, as a computer's hardware is there before its
// drivers load.
#pragma once

#include <string>

namespace applet {

// Starts the simulated machine (QUENDO_MACHINE, or the built-in default)
// when it is not running, and the Plug and Play drivers of the devices it
// announces; false with the reason on failure.
bool ensureMachine(std::string* error = nullptr);

}  // namespace applet
