/*
 * Turns four percentages of the screen into a window rectangle and back, going through text
 * settings. Restore parses the texts, decides whether they form a usable place, scales them or
 * centres the host, and passes either result through ClampedInto. Save goes the other way: Record
 * computes the shares into the members, then they are written as text. Restore reads the settings
 * and not those members, so a place only recorded has no effect on it until Save has run.
 */
#include "window_state.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "grid/number_text.h"

namespace lumetra::properties {

namespace {

// A saved percentage, or nothing when the text is not a finite number.
std::optional<float> SavedNumber(const SettingsSection& settings, const char* key, float fallback) {
  bool ok = false;
  const double value = QLocale::c().toDouble(settings.Get(key, RoundTripText(fallback)).trimmed(), &ok);
  // The range test comes before the cast because converting a double beyond float's range is
  // undefined: "1e39" is a finite double, yet gives nothing here.
  if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

bool IsShare(float value) { return value >= 0 && value <= 100; }

}  // namespace

QRect ClampedInto(const QRect& wanted, const QRect& area) {
  const int width = std::min(wanted.width(), area.width());
  const int height = std::min(wanted.height(), area.height());
  // Shrinking first keeps the clamp's upper bound at or above its lower one, as std::clamp
  // requires. With an area from 0 of width 1000, a wanted left of 900 and width of 300 gives left
  // 700.
  const int left = std::clamp(wanted.left(), area.left(), area.left() + area.width() - width);
  const int top = std::clamp(wanted.top(), area.top(), area.top() + area.height() - height);
  return QRect(left, top, width, height);
}

// A place that cannot be read back (a text that is no number, a share
// outside the screen, a window of no size) is no place: the host is centred.
QRect WindowState::Restore(QSize hostSize, const ScreenTwips& screen) const {
  const std::optional<float> top = SavedNumber(settings_, "Top", -1);
  const std::optional<float> left = SavedNumber(settings_, "Left", 0);
  const std::optional<float> width = SavedNumber(settings_, "Width", 25);
  const std::optional<float> height = SavedNumber(settings_, "Height", 25);
  // Each optional is tested before it is read.
  const bool saved = top && *top != -1 && IsShare(*top) && left && IsShare(*left) && width && IsShare(*width) &&
                     *width > 0 && height && IsShare(*height) && *height > 0;
  const float screenWidth = static_cast<float>(screen.size.width());
  const float screenHeight = static_cast<float>(screen.size.height());
  QRect wanted;
  if (!saved) {
    wanted = QRect((screen.size.width() - hostSize.width()) / 2, (screen.size.height() - hostSize.height()) / 2,
                   hostSize.width(), hostSize.height());
  } else {
    wanted = QRect(static_cast<int>(screenWidth / 100 * *left), static_cast<int>(screenHeight / 100 * *top),
                   static_cast<int>(screenWidth / 100 * *width), static_cast<int>(screenHeight / 100 * *height));
  }
  return ClampedInto(wanted, screen.available);
}

void WindowState::Record(const QRect& host, QSize screen) {
  // An empty screen would mean dividing by zero; the shares noted earlier stay, and Save writes
  // those.
  if (screen.isEmpty()) return;
  top_ = static_cast<float>(host.top()) / static_cast<float>(screen.height()) * 100;
  left_ = static_cast<float>(host.left()) / static_cast<float>(screen.width()) * 100;
  height_ = static_cast<float>(host.height()) / static_cast<float>(screen.height()) * 100;
  width_ = static_cast<float>(host.width()) / static_cast<float>(screen.width()) * 100;
}

void WindowState::Save(const QRect& host, QSize screen) {
  Record(host, screen);
  settings_.Set("Top", RoundTripText(top_));
  settings_.Set("Left", RoundTripText(left_));
  settings_.Set("Height", RoundTripText(height_));
  settings_.Set("Width", RoundTripText(width_));
}

}  // namespace lumetra::properties
