// The task allocator: the one heap every BSTR, SAFEARRAY and out-parameter
// block comes from, so whichever module frees it uses the matching free.
#include <cstdlib>

#include "com/automation.h"

void* CoTaskMemAlloc(std::size_t size) {
  // A zero-byte request still yields a distinct block, as callers test for null.
  return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
  if (!block) return CoTaskMemAlloc(size);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

void CoTaskMemFree(void* block) { std::free(block); }
