// The acquisition's transfer as the library runs it: the driver writes whole
// scans into the library's buffer and reports how many samples it has
// written; the caller reads scans from it in order. An overrun, or a full
// buffer that ended the transfer, is kept and answered by every status and
// read until the next arm; a cycling buffer the driver went round over
// unread scans is answered as full until the caller reads again.
#pragma once

#include "session.h"

namespace vorq::api {

// The scans the library's buffer holds for what vyxSetTransferBuffer asked:
// a buffer that cycles and follows the internal clock holds five seconds of
// scans at most (as a run without a scan count asks for), room enough for a
// reader polling now and then, but never less than two of the largest
// blocks a driver writes at once, whatever the rate; a larger one only
// spreads the driver's copies over memory the caches cannot hold. A buffer that keeps every
// scan, or one on an outside clock, is as asked.
DWORD transferBufferScans(const Session& session);

// Asks the driver how the acquisition stands (ADC_STATUS) and brings the
// written count up to date. *bits: 1 active, 2 triggered, 4 transferring;
// once the hardware has stopped nothing more is transferred, so 4 drops
// with 1. *driverSamples: the driver's own sample count. Answers the kept
// error (0 when none) or a failed request's number.
LONG refreshStatus(Session& session, DWORD* bits, std::uint32_t* driverSamples = nullptr);

// Scans written and not yet read.
std::uint64_t waitingScans(const Session& session);

// Copies up to `scans` waiting scans into `out`; *copied the number.
void readScans(Session& session, SHORT* out, DWORD scans, DWORD* copied);

// Gives the driver the buffer (ADC_START), made anew when its size or scan
// length changed.
LONG startDriverTransfer(Session& session);

// Stops the driver's transfer (ADC_STOP); the buffer stays, its scans no
// longer readable.
LONG stopDriverTransfer(Session& session);

// Stops everything the driver does with the session's buffer, before the
// buffer or the device goes.
void releaseTransfer(Session& session);

// Ends an open session: the driver stops writing (a network unit's driver
// at its close), then the host device is closed and the buffer goes.
void closeSession(Session& session);

}  // namespace vorq::api
