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
// How a stream read to its end ended.
enum class NetStreamEnd {
  Whole,     // the unit marked its end or closed it, or the engine had what it needed
  Silent,    // silent for the stream bound, the unit's last frame holding nothing more
  HeldMore,  // ended while the unit's last frame said it held more: samples are missing
  Dropped,   // the link dropped
};

// The end of a run whose unit was halted or went idle: asks the unit to
// stop streaming and calls `movePass` (one pass of the engine's reading of
// the stream) while what the unit still sends comes in, so every sample it
// took reaches the engine. A unit's frames say what it still holds (bufrem)
// and nothing of the stream's end: the stream ends when the engine has what
// its run needs (movePass answers true), or when it has been silent for the
// link's stream bound. A unit that closes the stream or marks its end ends
// the wait sooner; one that does neither costs no more than the bound. Then
// the data connection goes. False when the link dropped (the stop was not
// answered). *how, when given: how the stream ended; one that ended while
// the unit's last frame said it held more lacks samples, and its run is
// short.
bool EndAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass, NetStreamEnd* how = nullptr);
// Before the stop of a run that knows what it needs (its count): calls
// `movePass` while the unit still streams, until it answers true (the engine
// has it all) or the stream has been silent for the link's stream bound. A
// unit need not send its FIFO after a stop, so the rest is read before it.
// True when movePass ended it.
bool AwaitAdcBackgroundTransferRest(NetLink& link, const std::function<bool()>& movePass);
// After a stop: reads and drops what still arrives; 1 once ten polls in a
// row found nothing.
int FlushAdcBackgroundTransferQueue(NetLink& link);
// What the stream has brought by now, without asking the unit: calls
// `movePass` until several looks in a row find nothing more arriving (each
// look hands out what the connection already holds), or until it answers
// true (the engine wants no more); a unit that goes on streaming holds it
// no longer than the link's stream bound.
void TakeArrivedAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass);
// Whether the stream read so far says the unit sent all it took: its last
// frame said it held nothing more.
bool AdcBackgroundTransferSentAll(const NetLink& link);
// The end of a stream whose run's transfer has stopped already (its buffer
// let go of): the unit is asked to stop streaming, what it still sends is
// read and dropped, and the background transfer ends.
void EndAdcBackgroundTransferUnread(NetLink& link);

}  // namespace drivers::common
