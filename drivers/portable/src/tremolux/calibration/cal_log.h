// The calibration routines' log lines, category 0x1000100: the stage lines
// every build prints and the further lines of the 9x build (the engine under
// a VxD shell). The lines numbered "%u:new" count on through one
// getCalConstants.
#pragma once

#include "calibration/scaled.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux::calibration {

inline constexpr std::uint32_t kCalLog = logcat::kCalibration | logcat::kParams;

// The 9x build's further lines print: a VxD shell's unit with the category on.
inline bool vxdCalLog(Unit& unit) { return unit.link.os == common::OsForm::Vmm && unit.log().enabled(kCalLog); }

class CalLog {
 public:
  explicit CalLog(Unit& unit) : unit_(unit), on_(unit.log().enabled(kCalLog)), vxd_(vxdCalLog(unit)) {}

  bool vxd() const { return vxd_; }
  // The running number of the next numbered line.
  unsigned next() { return ++count_; }
  common::DebugLog& out() const { return unit_.log(); }

  // A stage line: "   %u:new <name> = <value>".
  void line(const char* name, Scaled value, int digits = 7) {
    if (on_) unit_.log().print(kCalLog, "   %u:new %s = %s\n", next(), name, text(value, digits).c_str());
  }
  void stage(const char* gainName, const char* offsetName, const Stage& s) {
    line(gainName, s.g);
    line(offsetName, s.o);
  }

 private:
  Unit& unit_;
  bool on_, vxd_;
  unsigned count_ = 0;
};

}  // namespace drivers::portable::tremolux::calibration
