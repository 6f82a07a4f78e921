// How promptly the host's scheduler serves the threads that stand for a
// machine's faster parts. On the machines these drivers were written for, a
// device raises its interrupt on time, the service routine preempts the
// deferred calls, those preempt every thread, and a real-time thread
// (priority 16 to 31) preempts the ordinary programs of a busy desktop. The
// host gives its threads a larger share than ordinary threads (a lower nice
// value, higher ranks lower) where the process may, else nothing changes.
// Not a real-time policy: a driver's bounded busy wait at such a policy
// would starve the very threads it waits on.
#pragma once

namespace kernel {

// Ranks, lowest first: an NT real-time priority p (16..31) is rank p - 15.
inline constexpr int kDeferredCallRank = 17;
inline constexpr int kInterruptRank = 18;
inline constexpr int kHardwareRank = 19;  // the simulated devices' own clocks

enum class HostService { Ordinary, Raised };

// Serves the calling thread at `rank` (1 to kHardwareRank; 0 or less: as
// an ordinary thread again); answers what it got.
HostService ServeCallingThreadAt(int rank);
// What the last call on any thread got, for benchmarks to report.
HostService LastHostService();

}  // namespace kernel
