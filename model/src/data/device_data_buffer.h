// The circular buffer of converted floats a device keeps between its
// transfer thread and its two readers: the user reader (FetchData, PeekData,
// FlushData) and the data-event reader (the data store's blocks). The owner
// takes its own lock around every call; the buffer takes none.
//
// Positions follow from running totals (position = total mod capacity), so
// values always come out in the order they went in, also after the buffer
// wrapped several times within one write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "com/large_block.h"

namespace quendo {

// Values made by a vector of these start unset: the buffer reads only what
// was written, so zeroing a new buffer would touch every page for nothing.
// A large buffer is a large block, faulted in when it is sized rather than
// page by page during the run's first pass.
template <class T>
struct UnsetValues : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnsetValues<U>;
  };
  UnsetValues() = default;
  template <class U>
  UnsetValues(const UnsetValues<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (!IsLarge(n)) return std::allocator<T>::allocate(n);
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = com::AllocateLargeBlock(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* values, std::size_t n) noexcept {
    if (IsLarge(n)) {
      std::free(values);
    } else {
      std::allocator<T>::deallocate(values, n);
    }
  }
  static bool IsLarge(std::size_t n) noexcept { return n >= com::kLargeBlockBytes / sizeof(T); }
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(*this, place, std::forward<Args>(args)...);
  }
};

class DeviceDataBuffer {
 public:
  enum class Reader { User = 0, DataEvent = 1 };

  // What Write did with a block.
  enum class WriteOutcome {
    Stored,   // every value is in the buffer
    Dropped,  // overruns ignored: readers lost their oldest values to make room
    Full,     // overruns not ignored: only what fitted for the user reader was kept
  };

  // Empties the buffer and sizes it for `capacity` floats in scans of
  // `scanWidth` floats (SizeFor). Throws std::bad_alloc when that memory
  // cannot be had; the buffer is then released.
  void Reset(std::size_t capacity, std::size_t scanWidth);
  // The floats Reset allocates for `capacity` in scans of `scanWidth`: cut
  // down to whole scans (at least one scan), so dropping the oldest values
  // always drops whole scans.
  static std::size_t SizeFor(std::size_t capacity, std::size_t scanWidth) noexcept;
  // Empties the buffer and gives its memory back: nothing can be read or
  // written until the next Reset.
  void Release() noexcept;
  // Both readers and the writer back to the start; the values stay allocated.
  void Restart() noexcept;

  std::size_t Capacity() const noexcept { return values_.size(); }
  std::size_t ScanWidth() const noexcept { return width_; }

  // Appends a block. With `ignoreOverruns` the newest values win: a reader
  // more than one capacity behind moves forward past its oldest values.
  // Without, the user reader's unread values are kept and the block is cut
  // to the free room.
  WriteOutcome Write(std::span<const float> values, bool ignoreOverruns);
  // The same for a block of `count` values that `fill` writes straight into
  // the buffer, in one or two calls fill(first, out) each asking for the
  // block's values [first, first + out.size()); values Write would not keep
  // are never asked for.
  template <class Fill>
  WriteOutcome WriteInPlace(std::size_t count, bool ignoreOverruns, Fill&& fill);

  // Whole scans the reader has not read yet.
  std::size_t AvailableScans(Reader reader) const noexcept;
  // Floats the reader has not read yet.
  std::uint64_t Unread(Reader reader) const noexcept;

  // The reader's oldest `out.size()` floats, moving it past them when
  // `advance` is set. False (nothing copied, nothing moved) when fewer are unread.
  bool Read(Reader reader, std::span<float> out, bool advance) noexcept;
  // The newest `out.size()` floats; no reader moves. False when the buffer
  // holds fewer.
  bool ReadNewest(std::span<float> out) const noexcept;
  // Moves the reader past up to `count` of its unread floats; answers how many.
  std::uint64_t Skip(Reader reader, std::uint64_t count) noexcept;

  // Running totals, in floats.
  std::uint64_t Written() const noexcept { return written_; }
  std::uint64_t Consumed(Reader reader) const noexcept { return consumed_[Index(reader)]; }

 private:
  static std::size_t Index(Reader reader) noexcept { return static_cast<std::size_t>(reader); }
  void CopyOut(std::uint64_t from, std::span<float> out) const noexcept;
  void CopyIn(std::uint64_t to, std::span<const float> in) noexcept;
  // A reader more than a capacity behind the writer loses its oldest values.
  bool KeepWithinCapacity(Reader reader) noexcept;
  // What of a block of `count` values is kept: [skipped, kept), and how the write ends.
  struct Admission {
    std::size_t skipped;
    std::size_t kept;
    WriteOutcome outcome;
  };
  Admission Admit(std::size_t count, bool ignoreOverruns);
  WriteOutcome Commit(Admission admission) noexcept;

  std::vector<float, UnsetValues<float>> values_;
  std::size_t width_ = 1;
  std::uint64_t written_ = 0;
  std::uint64_t consumed_[2] = {0, 0};
};

template <class Fill>
DeviceDataBuffer::WriteOutcome DeviceDataBuffer::WriteInPlace(std::size_t count, bool ignoreOverruns, Fill&& fill) {
  const Admission admission = Admit(count, ignoreOverruns);
  const std::size_t capacity = values_.size();
  std::size_t first = admission.skipped;
  std::size_t at = static_cast<std::size_t>((written_ + first) % capacity);
  while (first < admission.kept) {
    const std::size_t run = std::min(admission.kept - first, capacity - at);
    fill(first, std::span<float>(values_.data() + at, run));
    first += run;
    at = 0;
  }
  return Commit(admission);
}

}  // namespace quendo
