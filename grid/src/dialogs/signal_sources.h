// A device's signal sources by kind (SignalKind: 0 analog input, 1 analog
// output, 2 digital I/O, 3 counter, 4 timer output), added by type and
// location and read back as such. Failures throw (com::ComError in the
// model's words).
#pragma once

#include <vector>

#include "com/com_ptr.h"
#include "quendo/devices.h"

namespace lumetra {

// What it takes to add a source again: its kind, its type and its primary
// and secondary location (0 where the kind has no secondary one).
struct SourcePlace {
  int kind;
  long type;
  long primary;
  long secondary;
};

void AddSignalSource(const CComPtr<IDevice>& device, const SourcePlace& place);

// The device's analog inputs, analog outputs, digital I/O and counters, in
// that order (timer outputs are not read).
std::vector<SourcePlace> ExpansionSourcesOf(const CComPtr<IDevice>& device);

}  // namespace lumetra
