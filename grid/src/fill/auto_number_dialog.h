// "Add Number to labels": the small modal dialog that Fill Down shows before
// it copies a name down the Name column. The user may append a running
// number to each copied name and choose the first number; Fill Down then
// reads the dialog row by row. The dialog never touches the sheet or the
// model itself.
//
// One dialog serves every grid control of the GUI thread: it is created at
// its first use and hidden, not destroyed, after each use, so its check boxes
// keep their state for the next Fill Down.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace lumetra {

class AutoNumberDialog final : public QDialog {
  Q_OBJECT

 public:
  // The dialog of this GUI thread, created at the first call.
  static AutoNumberDialog& Shared();

  bool IgnoreChannelType() const;  // always checked: the user cannot clear it
  bool Auto() const;               // "Apply number to labels"
  // The number at the start of the number box, rounded down; the box then
  // holds the next one (one up, or one down when counting down). A number
  // beyond 16 bits throws std::overflow_error and leaves the box as it was.
  std::int16_t TakeNumber();
  void SetNumber(std::int16_t number);
  void SetDown(bool up) { countUp_ = up; }
  // Shows the dialog modally (through the services' dialog runner) and
  // answers whether the user went on with OK; Cancel and the close box both
  // cancel.
  bool Ask();

 private:
  AutoNumberDialog();

  QCheckBox* ignoreType_;
  QCheckBox* autoEnabled_;
  QLineEdit* number_;
  bool countUp_ = true;
};

// A number as the numbering writes it: one leading blank when it is 0 or
// more, its minus sign otherwise.
QString NumberLabel(long number);

}  // namespace lumetra
