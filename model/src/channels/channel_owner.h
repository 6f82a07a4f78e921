// What the channels and the free-place catalogues ask of the device that owns
// them. The device answers _IIntChannelOwner through QueryInterface; a
// channel reaches it as its expansion's parent, a catalogue (and its items)
// as its own parent.
//
// The device reports facts only (its model, its DiffMode, which places its
// expansions, counters and timer outputs hold); the occupancy rules live in
// the catalogues.
#pragma once

#include <vector>

#include "com/automation.h"
#include "com/guid.h"
#include "com/unknown.h"
#include "quendo/enums.h"

namespace quendo {

// One analog expansion (input or output) as it sits on the device.
struct AnalogPlaceTaken {
  DeviceBaseChannel baseChannel = dbcUnknown;
  DeviceModulePosition modulePosition = dmpUnknown;
  LONG moduleLimit = 1;  // the expansion's ModuleLimit
  // Inputs: the expansion's AnalogInputType; outputs: aitUnknown.
  AnalogInputType inputType = aitUnknown;
  // Inputs of type aitDirect: whether the first channel is differential.
  bool firstChannelDifferential = false;
};

// One digital I/O expansion.
struct DigitalPlaceTaken {
  DigitalIOType type = diotUnknown;
  DeviceBaseAddress baseAddress = dbaUnknown;
  LONG moduleLimit = 1;
  DeviceModulePosition modulePosition = dmpUnknown;
};

// One counter.
struct CounterPlaceTaken {
  DeviceCounterPosition position = dcpCounter0;
  DeviceCounterType type = dctUnknown;
};

// Everything the device's expansions, counters and timer outputs occupy, each
// list in the order of the device's collections.
struct PlacesTaken {
  std::vector<AnalogPlaceTaken> analogInputs;
  std::vector<AnalogPlaceTaken> analogOutputs;
  std::vector<DigitalPlaceTaken> digitalIOs;
  std::vector<CounterPlaceTaken> counters;
  std::vector<DeviceTimerPosition> timerOutputs;
};

struct _IIntChannelOwner : IUnknown {
  static constexpr IID iid = com::Guid("75DA9E76-76F2-4C23-BE8D-7BBF1C21DFB6");
  using Base = IUnknown;

  // The device's model bit.
  virtual HRESULT get_DeviceType(DeviceType* type) = 0;
  // The device's DiffMode (VARIANT_FALSE where the model has none).
  virtual HRESULT get_DiffMode(VARIANT_BOOL* on) = 0;
  // Fills *places (replacing what it held) from the device's current collections.
  virtual HRESULT GetPlacesTaken(PlacesTaken* places) = 0;

 protected:
  ~_IIntChannelOwner() = default;
};

}  // namespace quendo
