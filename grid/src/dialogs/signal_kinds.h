// The signal kinds as the add- and remove-hardware dialogs list them, by
// SignalKind: the kind list's text and the collection of a device that holds
// sources of the kind.
#pragma once

#include "quendo/enums.h"

namespace lumetra {

struct SignalKindRow {
  const char* text;
  CollectionType collection;
};

inline constexpr SignalKindRow kSignalKinds[] = {
    {"Analog Input", ctAnalogInputs}, {"Analog Output", ctAnalogOutputs}, {"Digital I/O", ctDigitalIOs},
    {"Counter Input", ctCounters},    {"Timer Output", ctTimerOutputs},
};

}  // namespace lumetra
