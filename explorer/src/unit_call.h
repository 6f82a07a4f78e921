// A model call that may reach a unit, made from a window: however late or
// silent the unit, it goes off the window's thread with the progress window
// (its step, the seconds taken, Cancel), as a device's add does, so that the
// windows draw and answer meanwhile. A Cancel breaks off the step under way
// at its next exchange with the unit, skips the steps not yet begun and
// undoes the ones done, the one broken off too.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/off_thread_call.h"

namespace explorer {

struct UnitStep {
  std::string text;            // what the step does, shown while it runs
  std::function<void()> call;  // its model calls; they touch no widget
  // Puts back what `call` did when the user gives the whole up after it.
  std::function<void()> undo = nullptr;
  // A step that follows the unit (a sweep until its last step): `call`
  // runs again while this answers true and the user has not cancelled.
  std::function<bool()> again = nullptr;
};

// Runs the steps in order as above; what a step threw is thrown here, on
// the window's thread, with the error object of its failed model call.
// False when the user gave it up.
inline bool CallUnit(const std::string& caption, std::initializer_list<UnitStep> steps) {
  const std::vector<UnitStep> list(steps);
  if (list.empty()) return true;
  return ui::CallOffGuiThread(
      [&list](ui::OffThreadSteps& progress) {
        std::size_t done = 0;
        for (; done < list.size() && !progress.Cancelled(); ++done) {
          progress.Step(list[done].text);
          try {
            do {
              list[done].call();
            } while (list[done].again && !progress.Cancelled() && list[done].again());
          } catch (...) {
            // A failure after the Cancel is the step broken off: it may
            // have done part of its work, so it is undone as well.
            if (!progress.Cancelled()) throw;
            ++done;
            break;
          }
        }
        if (!progress.Cancelled()) return;
        while (done > 0) {
          if (const auto& undo = list[--done].undo) progress.Undo(undo);
        }
      },
      ui::OffThreadProgress{caption, list.front().text});
}

}  // namespace explorer
