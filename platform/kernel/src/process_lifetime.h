// The kernel's process-wide tables live until the process is gone: at exit,
// drivers are stopped and client sessions closed after statics built later
// than these would already have been destroyed, and they still need them.
#pragma once

namespace kernel::detail {

template <class T>
T& ProcessLifetime() {
  static T* const object = new T;
  return *object;
}

}  // namespace kernel::detail
