#include "vorq/config_store/messages.h"

namespace vorq::config_store {

std::string badDeviceText(std::int32_t code) {
  return "saveCurrentDevice -- bad device " + std::to_string(code) + "\n";
}

}  // namespace vorq::config_store
