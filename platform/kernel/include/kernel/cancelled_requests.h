// Requests their caller gave up, marked on the thread that makes them (as
// an I/O request's cancel flag): while a thread is watched, a driver that
// waits on a device for it looks between its waits and before each send at
// whether the caller has given up, and ends the request as cancelled
// instead of waiting out the device. Only the watched thread is marked, and
// only while its watch lives. A teardown the device must get whole (a
// close, the drop of a link) holds the mark off for its length.
#pragma once

#include <atomic>

namespace kernel {

// While it lives, the calling thread's requests count as given up once
// `givenUp` is true (set from any thread).
class CancellableRequests {
 public:
  explicit CancellableRequests(const std::atomic<bool>& givenUp);
  ~CancellableRequests();
  CancellableRequests(const CancellableRequests&) = delete;
  CancellableRequests& operator=(const CancellableRequests&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// While it lives, nothing the calling thread asks is given up: a teardown.
class UncancellableRequests {
 public:
  UncancellableRequests();
  ~UncancellableRequests();
  UncancellableRequests(const UncancellableRequests&) = delete;
  UncancellableRequests& operator=(const UncancellableRequests&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// Whether the calling thread's caller has given up what it asks now.
bool RequestCancelled();

}  // namespace kernel
