// The background transfer of a network unit: the engine's acquisition step
// starts the unit streaming, polls what has arrived and reads it, and after
// a stop drains what was still on its way.
#pragma once

#include <cstdint>
#include <functional>

#include "drivers/common/net/net_link.h"

namespace drivers::common {

void StartAdcBackgroundTransfer(NetLink& link, bool acquisitionActive, bool transferActive);
void StopAdcBackgroundTransfer(NetLink& link);
// 0 unless started; else 1 with the samples available and the interrupt id.
int GetAdcBackgroundTransferStatus(NetLink& link, std::uint32_t* samples, std::uint8_t* intId);
// 0 unless started; else 1 with up to `samples` samples read into the buffer
// (*read says how many when given).
int GetAdcBackgroundTransferData(NetLink& link, std::uint32_t samples, std::uint16_t* buffer,
                                 std::uint32_t* read = nullptr);
// The end of a run whose unit was halted: asks the unit to end its stream
// and calls `movePass` (one pass of the engine's reading of the stream) until
// the stream's end is in, so every sample the unit took reaches the engine
// however late the link brings it. movePass answers true when the engine
// wants no more (its run ended otherwise). False when the stream did not
// end whole: the link dropped, or the unit sent neither its end nor
// anything at all for the transaction time-out (the link is then dropped).
bool EndAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass);
// After a stop: reads and drops what still arrives; 1 once ten polls in a
// row found nothing.
int FlushAdcBackgroundTransferQueue(NetLink& link);

}  // namespace drivers::common
