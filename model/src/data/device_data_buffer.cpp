/*
 * Keeps a ring of floats for one writer and two independent readers. A write runs in three steps:
 * Admit decides which part of the block is kept, CopyIn stores it, and Commit advances the written
 * total and pushes forward a reader that fell too far behind. Each reader's total must stay at or
 * below the written one, because their unsigned difference is what counts as unread.
 */
#include "data/device_data_buffer.h"

#include <algorithm>

namespace quendo {

std::size_t DeviceDataBuffer::SizeFor(std::size_t capacity, std::size_t scanWidth) noexcept {
  const std::size_t width = std::max<std::size_t>(scanWidth, 1);
  // Capacity 1000 with scans of 3 gives 999; capacity 2 with scans of 3 gives 3.
  return std::max<std::size_t>(capacity / width, 1) * width;
}

void DeviceDataBuffer::Reset(std::size_t capacity, std::size_t scanWidth) {
  width_ = std::max<std::size_t>(scanWidth, 1);
  const std::size_t size = SizeFor(capacity, width_);
  // Comes before the early return, so that a buffer whose memory is kept starts empty too.
  Restart();
  // Only written values are read, so a buffer of the same size is kept as
  // it is: each arm resets it, and new pages cost a run's worth of faults.
  if (values_.size() == size) return;
  try {
    values_.clear();
    values_.resize(size);
  } catch (...) {
    Release();
    throw;
  }
}

void DeviceDataBuffer::Release() noexcept {
  // clear() would keep the allocation; swapping with an empty temporary frees it.
  decltype(values_)().swap(values_);
  Restart();
}

void DeviceDataBuffer::Restart() noexcept {
  written_ = 0;
  consumed_[0] = consumed_[1] = 0;
}

void DeviceDataBuffer::CopyIn(std::uint64_t to, std::span<const float> in) noexcept {
  if (in.empty()) return;  // also when nothing is allocated
  const std::size_t capacity = values_.size();
  std::size_t at = static_cast<std::size_t>(to % capacity);
  while (!in.empty()) {
    // With capacity 10, five floats for total 27 go to 7, 8 and 9, then to 0 and 1.
    const std::size_t run = std::min(in.size(), capacity - at);
    std::copy_n(in.begin(), run, values_.begin() + static_cast<std::ptrdiff_t>(at));
    in = in.subspan(run);
    at = 0;
  }
}

void DeviceDataBuffer::CopyOut(std::uint64_t from, std::span<float> out) const noexcept {
  if (out.empty()) return;  // also when nothing is allocated
  const std::size_t capacity = values_.size();
  std::size_t at = static_cast<std::size_t>(from % capacity);
  while (!out.empty()) {
    const std::size_t run = std::min(out.size(), capacity - at);
    std::copy_n(values_.begin() + static_cast<std::ptrdiff_t>(at), run, out.begin());
    out = out.subspan(run);
    at = 0;
  }
}

bool DeviceDataBuffer::KeepWithinCapacity(Reader reader) noexcept {
  std::uint64_t& consumed = consumed_[Index(reader)];
  if (written_ - consumed <= values_.size()) return false;
  consumed = written_ - values_.size();
  return true;
}

DeviceDataBuffer::Admission DeviceDataBuffer::Admit(std::size_t count, bool ignoreOverruns) {
  // An unallocated buffer is sized by its first block. SizeFor never gives 0, so the copy's modulo
  // has a divisor.
  if (values_.empty()) Reset(count, width_);
  const std::size_t capacity = values_.size();
  WriteOutcome outcome = WriteOutcome::Stored;
  if (!ignoreOverruns) {
    // Cannot wrap, as Commit keeps the user reader within one capacity. With capacity 10 and 4
    // unread, a block of 8 is cut to 6. The event reader does not limit the room.
    const auto room = static_cast<std::size_t>(capacity - Unread(Reader::User));
    if (count > room) {
      count = room;
      outcome = WriteOutcome::Full;
    }
  }
  // Only the newest capacity's worth can survive; the older part of the
  // block would be overwritten within this very write.
  const std::size_t skipped = count > capacity ? count - capacity : 0;
  return {skipped, count, outcome};
}

DeviceDataBuffer::WriteOutcome DeviceDataBuffer::Commit(Admission admission) noexcept {
  // Counts the skipped values too, and only after the copy, which takes its position from the old
  // total.
  written_ += admission.kept;
  const bool userDropped = KeepWithinCapacity(Reader::User);
  const bool eventDropped = KeepWithinCapacity(Reader::DataEvent);
  // Full wins over Dropped. Dropped can also occur without ignoreOverruns, when the event reader
  // lags by more than the capacity.
  if (admission.outcome == WriteOutcome::Stored && (userDropped || eventDropped)) return WriteOutcome::Dropped;
  return admission.outcome;
}

DeviceDataBuffer::WriteOutcome DeviceDataBuffer::Write(std::span<const float> values, bool ignoreOverruns) {
  const Admission admission = Admit(values.size(), ignoreOverruns);
  CopyIn(written_ + admission.skipped, values.subspan(admission.skipped, admission.kept - admission.skipped));
  return Commit(admission);
}

std::uint64_t DeviceDataBuffer::Unread(Reader reader) const noexcept { return written_ - consumed_[Index(reader)]; }

std::size_t DeviceDataBuffer::AvailableScans(Reader reader) const noexcept {
  return static_cast<std::size_t>(Unread(reader) / width_);
}

bool DeviceDataBuffer::Read(Reader reader, std::span<float> out, bool advance) noexcept {
  if (out.size() > Unread(reader)) return false;
  CopyOut(consumed_[Index(reader)], out);
  if (advance) consumed_[Index(reader)] += out.size();
  return true;
}

bool DeviceDataBuffer::ReadNewest(std::span<float> out) const noexcept {
  // During the first pass only the values written so far exist, later a full capacity; what the
  // readers consumed does not matter.
  if (out.size() > std::min<std::uint64_t>(written_, values_.size())) return false;
  CopyOut(written_ - out.size(), out);
  return true;
}

std::uint64_t DeviceDataBuffer::Skip(Reader reader, std::uint64_t count) noexcept {
  // The cut keeps the reader from passing the writer.
  const std::uint64_t moved = std::min(count, Unread(reader));
  consumed_[Index(reader)] += moved;
  return moved;
}

}  // namespace quendo
