/*
 * Moves values between dialog controls and variables, in the direction saveAndValidate_ gives, and
 * checks them on the way back from the controls. A control call records its control in
 * lastControl_, and the limit checks act on whatever was recorded last, so MaxChars and MinMax
 * belong right after the control they limit. A failed check ends in Fail, whose exception stops
 * the rest of the exchange.
 */
#include "ui/data_exchange.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cfloat>
#include <cmath>
#include <charconv>
#include <limits>
#include <optional>

#include "ui/services/message_box.h"
#include "ui/string_table.h"

namespace ui {
namespace {

// Narrows the view without copying, so the result lives only as long as the caller's text.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// General format drops trailing zeros and turns to an exponent for large values: with 6 digits,
// 1234567 becomes 1.23457e+06.
template <class Number>
std::string GeneralText(Number value, int digits) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The whole text (blanks around it aside) as a number, or nullopt.
template <class Number>
std::optional<Number> Parse(std::string_view text) {
  text = Trimmed(text);
  // from_chars takes a minus sign but no plus, so a plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value{};
  if constexpr (std::is_floating_point_v<Number>) {
    double wide = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    // The end test refuses text that only begins with a number: "12x" stops at the x.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", which are refused here. Going through double lets a
    // float's range be tested before the cast: 1e39 is a good double but above the largest float.
    if (!std::isfinite(wide) || std::abs(wide) > static_cast<double>(std::numeric_limits<Number>::max())) {
      return std::nullopt;
    }
    value = static_cast<Number>(wide);
  } else {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  return value;
}

}  // namespace

std::string NumberText(LONG value) { return std::to_string(value); }
// FLT_DIG digits hide the rounding of the binary form: 0.1f shows as 0.1, not 0.100000001.
std::string NumberText(float value) { return GeneralText(value, FLT_DIG); }
std::string NumberText(double value) { return GeneralText(value, DBL_DIG); }

// Leaves by an exception, so callers need no return after it. The message comes first and the
// focus is set once it is closed; the text is selected so that typing replaces it.
void DataExchange::Fail(const std::string& message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  if (lastControl_) {
    lastControl_->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(lastControl_)) edit->selectAll();
  }
  throw DataExchangeFailed{};
}

void DataExchange::Text(QLineEdit& edit, std::string& value) {
  lastControl_ = &edit;
  if (saveAndValidate_) {
    value = edit.text().toStdString();
  } else {
    edit.setText(QString::fromStdString(value));
  }
}

template <class Number>
void DataExchange::NumberText(QLineEdit& edit, Number& value, UINT parseMessage) {
  lastControl_ = &edit;
  if (!saveAndValidate_) {
    // The ui:: is needed because the member of the same name hides the free functions.
    edit.setText(QString::fromStdString(ui::NumberText(value)));
    return;
  }
  const std::optional<Number> parsed = Parse<Number>(edit.text().toStdString());
  // Fail throws, so value keeps its old content and the line below never sees an empty result.
  if (!parsed) Fail(LoadString(parseMessage).value_or(""));
  value = *parsed;
}

void DataExchange::Text(QLineEdit& edit, LONG& value) { NumberText(edit, value, AFX_IDP_PARSE_INT); }
void DataExchange::Text(QLineEdit& edit, float& value) { NumberText(edit, value, AFX_IDP_PARSE_REAL); }
void DataExchange::Text(QLineEdit& edit, double& value) { NumberText(edit, value, AFX_IDP_PARSE_REAL); }

void DataExchange::Check(QAbstractButton& box, int& value) {
  lastControl_ = &box;
  if (saveAndValidate_) {
    value = box.isChecked() ? 1 : 0;
  } else {
    box.setChecked(value != 0);
  }
}

// The value is the checked button's position in the group, counted from 0, or -1 when none is
// checked: the third button reads as 2.
void DataExchange::Radio(std::initializer_list<QAbstractButton*> group, int& value) {
  if (group.size() == 0) return;
  lastControl_ = *group.begin();
  int position = 0;
  if (saveAndValidate_) value = -1;
  for (QAbstractButton* button : group) {
    if (saveAndValidate_) {
      if (button->isChecked()) value = position;
    } else {
      button->setChecked(position == value);
    }
    ++position;
  }
}

// While filling, this caps what can be typed; while reading, it tests the string that Text has
// already stored.
void DataExchange::MaxChars(const std::string& value, int count) {
  if (!saveAndValidate_) {
    if (auto* edit = qobject_cast<QLineEdit*>(lastControl_)) edit->setMaxLength(count);
    return;
  }
  if (static_cast<std::size_t>(count) < value.size()) {
    Fail(AfxFormatString1(AFX_IDP_PARSE_STRING_SIZE, std::to_string(count)));
  }
}

// Both bounds are allowed: 1 to 10 takes 1 and 10. Nothing is tested while filling, so an
// out-of-range value can still be shown.
void DataExchange::MinMax(LONG value, LONG minimum, LONG maximum) {
  if (saveAndValidate_ && (value < minimum || value > maximum)) {
    Fail(AfxFormatString2(AFX_IDP_PARSE_INT_RANGE, ui::NumberText(minimum), ui::NumberText(maximum)));
  }
}

void DataExchange::MinMax(float value, float minimum, float maximum) {
  if (saveAndValidate_ && (value < minimum || value > maximum)) {
    Fail(AfxFormatString2(AFX_IDP_PARSE_REAL_RANGE, ui::NumberText(minimum), ui::NumberText(maximum)));
  }
}

void DataExchange::MinMax(double value, double minimum, double maximum) {
  if (saveAndValidate_ && (value < minimum || value > maximum)) {
    Fail(AfxFormatString2(AFX_IDP_PARSE_REAL_RANGE, ui::NumberText(minimum), ui::NumberText(maximum)));
  }
}

}  // namespace ui
