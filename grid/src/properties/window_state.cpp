#include "window_state.h"

#include <algorithm>

#include "grid/number_text.h"
#include "number_parse.h"

namespace lumetra::properties {

namespace {

float Percent(const SettingsSection& settings, const char* key, float fallback) {
  return static_cast<float>(LeadingNumber(settings.Get(key, RoundTripText(fallback))));
}

}  // namespace

QRect ClampedInto(const QRect& wanted, const QRect& area) {
  const int width = std::min(wanted.width(), area.width());
  const int height = std::min(wanted.height(), area.height());
  const int left = std::clamp(wanted.left(), area.left(), area.left() + area.width() - width);
  const int top = std::clamp(wanted.top(), area.top(), area.top() + area.height() - height);
  return QRect(left, top, width, height);
}

QRect WindowState::Restore(QSize hostSize, const ScreenTwips& screen) const {
  const float top = Percent(settings_, "Top", -1);
  const float screenWidth = static_cast<float>(screen.size.width());
  const float screenHeight = static_cast<float>(screen.size.height());
  QRect wanted;
  if (top == -1) {
    wanted = QRect((screen.size.width() - hostSize.width()) / 2, (screen.size.height() - hostSize.height()) / 2,
                   hostSize.width(), hostSize.height());
  } else {
    const float left = Percent(settings_, "Left", 0);
    const float width = Percent(settings_, "Width", 25);
    const float height = Percent(settings_, "Height", 25);
    wanted = QRect(static_cast<int>(screenWidth / 100 * left), static_cast<int>(screenHeight / 100 * top),
                   static_cast<int>(screenWidth / 100 * width), static_cast<int>(screenHeight / 100 * height));
  }
  return ClampedInto(wanted, screen.available);
}

void WindowState::Record(const QRect& host, QSize screen) {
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
