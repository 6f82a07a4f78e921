// The other computers of the network whose devices a user may browse.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

class INetworkComputers {
 public:
  virtual ~INetworkComputers() = default;
  // Their names (this computer is not among them); nullopt when the list
  // cannot be read.
  virtual std::optional<std::vector<std::string>> List() = 0;
};

}  // namespace ui
