// Data exchange between a page's field members and its controls, and the
// validation of what the user typed, with the platform's standard messages.
// A failed parse or check shows its message, puts the focus back on the
// control and fails the exchange (UpdateData answers false).
#pragma once

#include <initializer_list>
#include <string>

#include "wintypes/wintypes.h"

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace ui {

class DataExchange {
 public:
  explicit DataExchange(bool saveAndValidate) : saveAndValidate_(saveAndValidate) {}

  // true: controls to members, with validation; false: members to controls.
  bool SaveAndValidate() const noexcept { return saveAndValidate_; }

  // Text fields: as text, or as a number written with "%ld", or "%.*g" with
  // 6 (float) or 15 (double) digits. Surrounding blanks are allowed; any
  // other character fails with "Please enter an integer." or "Please enter a number.".
  void Text(QLineEdit& edit, std::string& value);
  void Text(QLineEdit& edit, LONG& value);
  void Text(QLineEdit& edit, float& value);
  void Text(QLineEdit& edit, double& value);
  // Check box: 0 clear, 1 checked.
  void Check(QAbstractButton& box, int& value);
  // Radio group (in tab order): the position of the checked button, -1 when none is.
  void Radio(std::initializer_list<QAbstractButton*> group, int& value);

  // Checks of the value just exchanged (after its Text call). MaxChars also
  // limits the control's length when loading.
  void MaxChars(const std::string& value, int count);
  void MinMax(LONG value, LONG minimum, LONG maximum);
  void MinMax(float value, float minimum, float maximum);
  void MinMax(double value, double minimum, double maximum);

  // Shows `message` (an exclamation box of the application), puts the focus
  // on the last control exchanged and ends the exchange.
  [[noreturn]] void Fail(const std::string& message);

 private:
  template <class Number>
  void NumberText(QLineEdit& edit, Number& value, UINT parseMessage);

  bool saveAndValidate_;
  QWidget* lastControl_ = nullptr;
};

// What Fail throws; UpdateData catches it.
struct DataExchangeFailed {};

// The text of a number as the exchange writes it.
std::string NumberText(LONG value);
std::string NumberText(float value);
std::string NumberText(double value);

}  // namespace ui
