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
// The end of a run whose unit was halted or went idle: asks the unit to
// stop streaming and calls `movePass` (one pass of the engine's reading of
// the stream) while what the unit still sends comes in, so every sample it
// took reaches the engine. The stream ends when the unit marks its end or
// closes it, or when it stays silent for the link's stream bound (a unit
// need do neither); then the data connection goes. movePass answers true when the engine wants
// no more (its run ended otherwise). False when the link dropped (the stop
// was not answered).
bool EndAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass);
// Before the stop of a run that knows what it needs (its count): calls
// `movePass` while the unit still streams, until it answers true (the engine
// has it all) or the stream has been silent for the link's stream bound. A
// unit need not send its FIFO after a stop, so the rest is read before it.
// True when movePass ended it.
bool AwaitAdcBackgroundTransferRest(NetLink& link, const std::function<bool()>& movePass);
// After a stop: reads and drops what still arrives; 1 once ten polls in a
// row found nothing.
int FlushAdcBackgroundTransferQueue(NetLink& link);

}  // namespace drivers::common
