// A machine whose one device is a Tremolux/516E reached over the network
// link, with a store that holds that unit alone, as "TremoluxNet1": the
// family's network route, which the default machine lacks. The unit listens
// on a port pair of the block the test program holds.
#pragma once

#include <filesystem>
#include <string>

namespace vorq::api::testing {

inline constexpr char kNetworkTremolux[] = "TremoluxNet1";

// Stops the running machine, saves the description in `folder`, names it in
// QUENDO_MACHINE, writes the store and starts the machine. The error, or
// empty when all of it worked.
std::string UseTremoluxOnTheNetwork(const std::filesystem::path& folder);

}  // namespace vorq::api::testing
