// What the older parallel-port units, the Ostrane ISA board and the PC cards
// share: one configuration record with the trigger in words 6 to 9 (the
// levels in the channel's offset-binary counts) and the scan sequence by
// token, and the same start sources.
#pragma once

#include "family.h"

namespace vorq::api::unit_records {

LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record);
LONG checkTrigger(const AcquisitionSetup& setup, const TriggerEvent& event, bool stop);

}  // namespace vorq::api::unit_records
