/*
 * Builds the numbering dialog and serves as the running counter behind it. Ask shows it modally;
 * afterwards each TakeNumber call returns the current number and writes the next one into the
 * number box. The box's text is the counter's only storage, so what the user typed, SetNumber and
 * the counting all meet there.
 */
#include "fill/auto_number_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "apply/leading_number.h"
#include "ui/services/services.h"

namespace lumetra {

// For example, 7 becomes " 7", 0 becomes " 0" and -3 stays "-3".
QString NumberLabel(long number) {
  return number >= 0 ? QStringLiteral(" ") + QString::number(number) : QString::number(number);
}

AutoNumberDialog& AutoNumberDialog::Shared() {
  // QPointer turns null when the dialog is deleted, so the check below also covers a dialog that
  // has gone, not just the first call.
  static QPointer<AutoNumberDialog> shared;
  if (!shared) {
    shared = new AutoNumberDialog();
    // Gone with the application, not at the program's end after it.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, shared.data(), [] { delete shared.data(); });
  }
  return *shared;
}

AutoNumberDialog::AutoNumberDialog()
    : ignoreType_(new QCheckBox(QStringLiteral("Ignore channel type"))),
      autoEnabled_(new QCheckBox(QStringLiteral("Apply number to labels"))),
      number_(new QLineEdit(QStringLiteral("1"))) {
  setWindowTitle(QStringLiteral("Add Number to labels"));
  setObjectName(QStringLiteral("AutoNumber"));
  ignoreType_->setObjectName(QStringLiteral("Check1"));
  ignoreType_->setChecked(true);
  ignoreType_->setEnabled(false);
  autoEnabled_->setObjectName(QStringLiteral("AutoEnabled"));
  autoEnabled_->setChecked(true);
  number_->setObjectName(QStringLiteral("num"));

  auto* frame = new QGroupBox();
  auto* checks = new QVBoxLayout(frame);
  checks->addWidget(ignoreType_);
  checks->addWidget(autoEnabled_);
  auto* numberRow = new QHBoxLayout();
  numberRow->addWidget(new QLabel(QStringLiteral("Begin number with:")));
  numberRow->addWidget(number_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(numberRow);
  layout->addWidget(buttons);
}

bool AutoNumberDialog::IgnoreChannelType() const { return ignoreType_->isChecked(); }
bool AutoNumberDialog::Auto() const { return autoEnabled_->isChecked(); }

std::int16_t AutoNumberDialog::TakeNumber() {
  // floor rounds towards minus infinity, so 2.7 counts as 2 and -2.5 as -3. The range is checked
  // after rounding: 32767.9 still passes as 32767, while -32768.5 becomes -32769 and throws.
  const double read = std::floor(LeadingNumber(number_->text()));
  if (read < std::numeric_limits<std::int16_t>::min() || read > std::numeric_limits<std::int16_t>::max())
    throw std::overflow_error("Overflow");
  const auto value = static_cast<std::int16_t>(read);
  // The sum is done in long, so taking 32767 writes " 32768" instead of wrapping; the next call
  // then throws.
  number_->setText(NumberLabel(countUp_ ? value + 1L : value - 1L));
  return value;
}

void AutoNumberDialog::SetNumber(std::int16_t number) { number_->setText(NumberLabel(number)); }

bool AutoNumberDialog::Ask() {
  // The dialog is shared, so a downward count left by an earlier use would otherwise carry over.
  countUp_ = true;
  return ui::CurrentServices().dialogRunner->Run(*this) == ui::IDOK;
}

}  // namespace lumetra
