#include "kernel/cancelled_requests.h"

namespace kernel {
namespace {
// The calling thread's mark; none: nothing it asks is given up.
thread_local const std::atomic<bool>* mark = nullptr;
}  // namespace

CancellableRequests::CancellableRequests(const std::atomic<bool>& givenUp) : outer_(mark) { mark = &givenUp; }
CancellableRequests::~CancellableRequests() { mark = outer_; }

UncancellableRequests::UncancellableRequests() : outer_(mark) { mark = nullptr; }
UncancellableRequests::~UncancellableRequests() { mark = outer_; }

bool RequestCancelled() { return mark != nullptr && mark->load(); }

}  // namespace kernel
