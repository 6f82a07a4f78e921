// The other computers of the network whose devices a user may browse.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace explorer {

// Their names (this computer is not among them); nullopt when the list
// cannot be read.
using NetworkComputersOf = std::function<std::optional<std::vector<std::string>>()>;

// REG_MULTI_SZ under the toolkit's settings key: computer names.
inline constexpr const char* kNetworkComputersValue = "NetworkComputers";

// The computers listed in the toolkit's settings (none when the value is not
// set), then those configured for the remote-device server.
std::optional<std::vector<std::string>> RegistryNetworkComputers();

}  // namespace explorer
