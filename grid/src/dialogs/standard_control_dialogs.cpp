// The control's own dialogs, which it uses until the host sets others.
#include "dialogs/add_device_dialog.h"
#include "dialogs/add_hardware_dialog.h"
#include "dialogs/remove_device_dialog.h"
#include "dialogs/remove_hardware_dialog.h"
#include "grid/control_dialogs.h"

namespace lumetra {
namespace {

// Maps a dialog kind to a newly built dialog. Nothing is cached: each call yields a separate
// object that the caller owns.
class StandardControlDialogs final : public ControlDialogFactory {
 public:
  // The events are taken by value and moved on, which is sound because just one case runs per
  // call.
  std::unique_ptr<ControlDialog> Create(ControlDialogKind kind, ControlDialogEvents events) override {
    switch (kind) {
      case ControlDialogKind::RemoveHardware:
        return std::make_unique<RemoveHardwareDialog>(std::move(events));
      case ControlDialogKind::AddDevice:
        return std::make_unique<AddDeviceDialog>(std::move(events));
      case ControlDialogKind::AddHardware:
        return std::make_unique<AddHardwareDialog>(std::move(events));
      case ControlDialogKind::RemoveDevice:
        return std::make_unique<RemoveDeviceDialog>(std::move(events));
    }
    // Reached for a value that none of the cases names, so callers must be ready for null.
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<ControlDialogFactory> MakeStandardControlDialogs() {
  return std::make_unique<StandardControlDialogs>();
}

}  // namespace lumetra
