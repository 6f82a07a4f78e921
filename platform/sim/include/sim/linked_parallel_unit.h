// The parallel-port face of the portable units (Pelmora/2000, Tremolux):
// every port cycle goes, under the unit's one lock, to the unit's side of
// the parallel link, unless the cable keeps it away (cabled_link.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "sim/parallel_unit.h"

namespace sim {

struct CabledLink;

class LinkedParallelUnit : public ParallelUnit {
 public:
  void dataWritten(std::uint8_t data) final;
  void controlWritten(std::uint8_t control) final;
  std::uint8_t status() final;
  std::uint8_t controlLines(std::uint8_t written) final;
  std::optional<std::uint8_t> dataLines() final;
  bool eppWrite(EppRegister reg, std::uint8_t value) final;
  std::optional<std::uint8_t> eppRead(EppRegister reg) final;
  bool ecpForward(std::uint8_t byte, bool command) final;
  std::optional<std::uint8_t> ecpReverse() final;

 protected:
  // The unit's lock and its link; both live as long as the unit.
  virtual std::mutex& unitLock() const = 0;
  virtual CabledLink& cabledLink() const = 0;
};

}  // namespace sim
