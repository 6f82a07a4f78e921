// The kernel-driver services of the device families: created when missing,
// started and set to start automatically while a device of their family is
// configured, stopped and set to demand start otherwise. The resource query
// driver "vyxalo" is always wanted. Nothing is done on Windows 9x, whose
// drivers are loaded by their users.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/service_manager.h"

namespace applet {

struct DriverService {
  std::string_view name;         // "vyxalo"
  std::string_view displayName;  // "Vyxalo driver"
  // Key names looked for under the store's root (slots 0 to lastSlot);
  // none: always wanted.
  std::vector<std::string_view> probeKeys;
  int lastSlot;
};

// In the order both operations treat them.
const std::vector<DriverService>& driverServices();

// Whether one of the service's probe keys exists.
bool familyConfigured(const DriverService& service);

// 0 on Windows 9x or without full access to the manager; else 1 after
// creating the missing services (a failed creation is passed over).
int verifyServices();
// 0 on Windows 9x or without full access; else 1 after treating every
// service: a wanted one is stopped, set to start automatically and started
// (back to demand start when the start fails, with the failure shown); one
// not wanted is stopped and set to demand start; a missing one is passed over.
int updateServices();

// Stops the service when it runs and waits, bounded, until it has stopped
// (a start at once would otherwise meet it still stopping). False when the
// service cannot be opened or did not stop in time.
bool stopDriverService(SC_HANDLE manager, std::string_view name);
// Starts the service; a failure other than "already running" is shown
// ("Device %s with specified configuration not found. ...") and answers
// false, as does a service that cannot be opened.
bool startDriverService(SC_HANDLE manager, std::string_view name);
// SERVICE_AUTO_START (automatic) or SERVICE_DEMAND_START, under the
// database lock; false when the service cannot be opened.
bool setDriverStartType(SC_HANDLE manager, std::string_view name, bool automatic);

// What the hardware test does before it opens a device: stop the service,
// and when it exists set it automatic and start it (demand start again when
// the start fails).
enum class Restart { Done, NoManager, Failed };
Restart restartDriverService(std::string_view name);

// Opens the manager with full access (null without it).
SC_HANDLE openServiceManager();

}  // namespace applet
