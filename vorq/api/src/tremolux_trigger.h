// The start of a Tremolux unit as its configuration record carries it: the
// immediate, software and TTL starts as source codes, a level or edge on
// channel 1 through the unit's analog comparator, whose level DAC takes
// 12-bit offset-binary codes over the converter's bipolar span, and the
// complex trigger: per-channel arrays whose levels travel in microvolts.
#pragma once

#include "family.h"

namespace vorq::api::tremolux {

// The multi-channel call's operator for "any member starts" (else all must).
inline constexpr LONG kAnyMember = 43;

// The early check of a start event; 0 or an error number.
LONG checkStart(const TriggerEvent& event);
// A member of a multi-channel start, which the unit's program compares: a
// level or edge (sense 0..7) on any analog channel; and the start as a
// whole (at most 72 members). 0 or an error number.
LONG checkMember(const TriggerEvent& member);
LONG checkMultiChannelStart(const MultiChannelStart& start);
// The record's trigger words for the session's start (the complex trigger's
// arrays for a multi-channel start); 0 or an error number (19 for a level
// beyond the unit's span).
LONG startWords(const Session& session, ConfigBuffers& buffers, CommandRecord& record);
// The comparator's DAC code for a level in volts over +-fullScale; -1 beyond it.
std::int32_t levelCode(double volts, double fullScale);

}  // namespace vorq::api::tremolux
