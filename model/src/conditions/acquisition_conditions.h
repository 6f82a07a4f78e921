// The conditions every acquisition starts with. The acquisition creates its
// Stops and Starts (CreateChild, parent: the acquisition) and fills each
// right after creating it, once its configuration exists, since the
// defaults select themselves there:
//
//   CComPtr<Stops> stops;
//   RETURN_IF_FAILED(CreateChild<Stops>(GetUnknown(), &stops));
//   stops_ = stops;
//   RETURN_IF_FAILED(AddAcquisitionStops(*stops));
#pragma once

#include "conditions/condition_collections.h"

namespace quendo {

// Manual, then Scan Count with 100 scans, which becomes the SelectedStop.
HRESULT AddAcquisitionStops(Stops& stops);

// Immediate, which becomes the SelectedStart, then Manual, TTL Rising,
// TTL Falling, TTL High, TTL Low and Multiple Channel.
HRESULT AddAcquisitionStarts(Starts& starts);

}  // namespace quendo
