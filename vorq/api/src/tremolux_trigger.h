// The start of a Tremolux unit as its configuration record carries it: the
// immediate, software and TTL starts as source codes, and a level or edge
// on channel 1 through the unit's analog comparator, whose level DAC takes
// 12-bit offset-binary codes over the converter's bipolar span.
#pragma once

#include "family.h"

namespace vorq::api::tremolux {

// The early check of a start event; 0 or an error number.
LONG checkStart(const TriggerEvent& event);
// The record's trigger words for the session's start; 0 or an error number
// (19 for a level beyond the unit's span).
LONG startWords(const Session& session, ConfigBuffers& buffers, CommandRecord& record);
// The comparator's DAC code for a level in volts over +-fullScale; -1 beyond it.
std::int32_t levelCode(double volts, double fullScale);

}  // namespace vorq::api::tremolux
