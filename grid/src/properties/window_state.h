// Keeps a window's position and size from one use to the next as
// percentages of the screen ("Top", "Left", "Width", "Height"), so that it
// lands in the same relative place on another resolution. Everything is in
// twips. A restored rectangle is kept inside the screen's available area,
// so a position saved on a larger screen never reopens out of sight.
#pragma once

#include <QRect>
#include <QSize>

#include "settings_section.h"

namespace lumetra::properties {

struct ScreenTwips {
  QSize size;       // the whole screen, which the percentages refer to
  QRect available;  // where a window may be placed
};

class WindowState {
 public:
  explicit WindowState(SettingsSection& settings) : settings_(settings) {}

  // Where the host goes: the saved place, or centred at `hostSize` when
  // nothing was saved ("Top" of -1).
  QRect Restore(QSize hostSize, const ScreenTwips& screen) const;
  // Notes the host's place (on every resize).
  void Record(const QRect& host, QSize screen);
  // Notes the host's place and writes the four settings.
  void Save(const QRect& host, QSize screen);

 private:
  SettingsSection& settings_;
  float top_ = -1, left_ = 0, width_ = 25, height_ = 25;
};

// `wanted` moved and shrunk as little as needed to lie inside `area`.
QRect ClampedInto(const QRect& wanted, const QRect& area);

}  // namespace lumetra::properties
