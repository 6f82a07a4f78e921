// The hardware API of devices on other computers. A device created for
// another computer is a model object here like any other; its library calls
// go to that computer's server. Calls on a handle find their computer by the
// handle (handles opened remotely are numbered apart from the library's);
// calls without one (opening, the device list) go where the calling thread's
// ComputerScope points, and to this computer outside any.
#pragma once

#include "com/unknown.h"
#include "devices/hardware_api.h"

namespace quendo {

class RemoteLink;

// While it lives, this thread's calls without a handle go to the computer
// `server` holds (an IRemoteComputer); a null or local server changes
// nothing. Scopes nest.
class ComputerScope {
 public:
  explicit ComputerScope(IUnknown* server);
  ~ComputerScope();
  ComputerScope(const ComputerScope&) = delete;
  ComputerScope& operator=(const ComputerScope&) = delete;

 private:
  RemoteLink* previous_;
};

// The table that sends each call to its computer; in use from the first
// connection to another computer on, the local calls going to `local`.
const HardwareApi& RoutedHardware() noexcept;
// True once any remote link was made.
bool RemoteRoutingInUse() noexcept;
void EnableRemoteRouting() noexcept;

}  // namespace quendo
