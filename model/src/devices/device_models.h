// The 31 device models as one table: every model is the one Device class
// seen through its own model interface, and differs only in the row below.
#pragma once

#include <memory>
#include <span>

#include "com/guid.h"
#include "quendo/enums.h"

namespace quendo {

class Device;

// What answers a model's own interface (IPelmora100, ITremolux516, ...) on
// behalf of its device (model_face.h).
class ModelFace {
 public:
  virtual ~ModelFace() = default;
  // The model interface or one of its bases when `riid` names it; no
  // reference added.
  virtual void* Find(REFIID riid) noexcept = 0;
};

// Whether the device element carries the device's DifferentialMode.
enum class SavedDiffMode {
  kNone,
  kAlways,     // the Pelmora series: every file holds it
  kSinceLater  // the ISA and PC-card boards: files of older versions lack it (single-ended)
};

struct DeviceModel {
  DeviceType type;
  const CLSID* classId;
  std::unique_ptr<ModelFace> (*makeFace)(Device& device);
  bool bipolarJumper;         // has BipolarJumperSetting
  bool bipolarJumperOn;       // ... and starts with it set
  SavedDiffMode savedDiffMode;
  bool hasClockDivisor;       // has ExternalClockDivisor (1 .. 65535)
  bool internalPxm84;         // starts with an internal Pxm84 at base channel 0
};

std::span<const DeviceModel> DeviceModels() noexcept;
// The row of a DeviceType bit; null for any other value.
const DeviceModel* FindDeviceModel(LONG type) noexcept;

}  // namespace quendo
