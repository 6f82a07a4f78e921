// The device keys an installer clears and probes: every slot (0 to 31) of
// every family, and the "Tqm25_" keys of older installations, under the
// store's root.
#pragma once

#include <string>
#include <vector>

namespace applet {

// Paths under HKEY_LOCAL_MACHINE, in the order they are probed.
std::vector<std::string> installerDeviceKeyPaths();

// Whether a key exists at the path (under HKEY_LOCAL_MACHINE).
bool keyExists(const std::string& path);

}  // namespace applet
