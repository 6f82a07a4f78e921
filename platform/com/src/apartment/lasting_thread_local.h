// Per-thread state that lasts as long as its thread, and for the thread that
// runs exit, to the very end: a client's global smart pointer released at
// exit still finds its apartment and its error object. A C++ thread_local
// object of that thread is destroyed before the static objects are; the
// destructor of a thread-specific key runs only when a thread ends, never at
// exit, so state kept under a key outlives every static object.
#pragma once

#include <pthread.h>

namespace com::detail {

// The calling thread's T, made on first use and deleted when the thread ends.
template <class T>
T& LastingThreadLocal() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    pthread_key_create(&made, [](void* state) { delete static_cast<T*>(state); });
    return made;
  }();
  auto* state = static_cast<T*>(pthread_getspecific(key));
  if (!state) {
    state = new T;
    pthread_setspecific(key, state);
  }
  return *state;
}

}  // namespace com::detail
