#include "tremolux/type25_presenter.h"

namespace sim::tremolux {
namespace {

constexpr std::uint8_t kChooseLevel = 0xDB, kDriveLevel = 0xDE, kDriveStatus = 0xD4;

}  // namespace

void Type25Presenter::command(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  switch (command) {
    case kChooseLevel:
      // A level other than 1 or 2 or a short packet changes nothing.
      if (data.size() == 3 && (data[0] == 1 || data[0] == 2)) chosen_ = data[0];
      break;
    case kDriveLevel:
      if (data.size() == 1) driven_ = levels_[chosen_ - 1];
      break;
    case kDriveStatus:
      if (data.empty()) driven_ = status_;
      break;
    default: break;
  }
}

}  // namespace sim::tremolux
