#include "drivers/common/engine/acq_status.h"

namespace drivers::common {
namespace {

class Held {
 public:
  explicit Held(OsMutex& mutex) : mutex_(mutex) { osMutexWait(mutex_); }
  ~Held() { osMutexRelease(mutex_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  OsMutex& mutex_;
};

}  // namespace

bool adcStatusInit(AcqStatusBlock& block, OsForm form) {
  if (!osMutexInit(block.mutex, form)) return false;
  const Held held(block.mutex);
  block.shared = {};
  return true;
}

void adcStatusFree(AcqStatusBlock& block) { osNoOp(block.mutex); }

void adcStatusPublish(AcqStatusBlock& block, const StatusWords& working) {
  const Held held(block.mutex);
  block.shared = working;
}

StatusWords adcStatusFetch(AcqStatusBlock& block, bool clearError) {
  const Held held(block.mutex);
  const StatusWords words = block.shared;
  if (clearError) block.shared[kStatusError] = 0;
  return words;
}

bool adcStatusTestShared(AcqStatusBlock& block, std::uint32_t bits) {
  const Held held(block.mutex);
  return (block.shared[kStatusBits] & bits) != 0;
}

void adcStatusSetUserPos(AcqStatusBlock& block, const UserPosition& position) {
  const Held held(block.mutex);
  block.userPosition = position;
}

UserPosition adcStatusGetUserPos(AcqStatusBlock& block) {
  const Held held(block.mutex);
  return block.userPosition;
}

void adcStatusSetBits(std::uint32_t& word, bool set, std::uint32_t bits) {
  word = set ? (word | bits) : (word & ~bits);
  if ((word & (acqbit::kAcqArmed | acqbit::kAcqDataPresent)) != 0) {
    word |= acqbit::kAcqActive;
  } else {
    word &= ~acqbit::kAcqActive;
  }
}

}  // namespace drivers::common
