/*
 * Edits the edge, debounce time and frequency limits of a Pxm7 channel through the model's channel
 * object. ReadObject fills the lists and the two limits from the channel, DoDataExchange moves the
 * limits between the edits and the members, and WriteObject sends everything back. Both object
 * methods do nothing with the channel unless the page's type code is kPxm7, so the type and the
 * channel must be set before the page is read.
 */
#include "sheets/signal_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "com/model_call.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "Below are the programmable settings for the Pxm7 frequency-input card.  When using unique hardware, such as the "
    "Pxm7, access to these unique features is through its specific interface. For more information on the "
    "Pxm7Channel object, press the Help button.";
// The position is the meaning: ReadObject and WriteObject take index 1 as the rising edge.
constexpr const char* kEdges[] = {"Falling", "Rising"};
// The position is cast to and from DebounceTime, so the order must follow that enumeration:
// "2.5ms" stands at index 2 and is sent as the value 2.
constexpr const char* kDebounceTimes[] = {"0.0ms", "0.6ms", "2.5ms", "10.0ms"};
constexpr double kLargestFrequency = 1000000;

// The pattern admits no sign, decimal point or exponent, but it does let the field be emptied. The
// edit is the validator's parent and deletes it.
QLineEdit* DigitsOnly(QLineEdit* edit) {
  edit->setAlignment(Qt::AlignRight);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}
}  // namespace

SignalPage::SignalPage() : ModelPage("Signal", kNotes, kNotesText, kNotesGroup, QSize(350, 198)) {
  Place(new QGroupBox(QStringLiteral("Programmable Settings")), QRect(7, 95, 211, 96));
  Place(new QLabel(QStringLiteral("Edge detection:")), QRect(20, 115, 75, 9));
  edge_ = Place(new QComboBox, QRect(19, 124, 65, 14));
  Place(new QLabel(QStringLiteral("Debounce time:")), QRect(124, 115, 75, 9));
  debounce_ = Place(new QComboBox, QRect(124, 124, 65, 14));
  Place(new QLabel(QStringLiteral("Minimum Frequency")), QRect(20, 150, 75, 9));
  minimumEdit_ = Place(DigitsOnly(new QLineEdit), QRect(19, 159, 65, 14));
  Place(new QLabel(QStringLiteral("Maximum Frequency")), QRect(123, 150, 75, 9));
  maximumEdit_ = Place(DigitsOnly(new QLineEdit), QRect(123, 160, 65, 14));

  // The activated signal comes only from the user's choice, so filling the lists in ReadObject
  // does not count as a change.
  for (QComboBox* list : {edge_, debounce_}) {
    QObject::connect(list, &QComboBox::activated, this, [this] { UserChanged(); });
  }
  for (QLineEdit* edit : {minimumEdit_, maximumEdit_}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] {
      UserChanged();
      // Each keystroke is carried into the members at once, through the range checks of
      // DoDataExchange.
      UpdateData(true);
    });
  }
}

void SignalPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*minimumEdit_, minimum_);
  exchange.MinMax(minimum_, 0.0, kLargestFrequency);
  exchange.Text(*maximumEdit_, maximum_);
  exchange.MinMax(maximum_, 0.0, kLargestFrequency);
}

void SignalPage::ReadObject() {
  // Cleared first, so that reading again does not append the entries a second time, and so that
  // another type leaves both lists empty.
  edge_->clear();
  debounce_->clear();
  if (m_nType != kPxm7) return;
  for (const char* edge : kEdges) edge_->addItem(QString::fromUtf8(edge));
  for (const char* time : kDebounceTimes) debounce_->addItem(QString::fromUtf8(time));
  VARIANT_BOOL rising = VARIANT_FALSE;
  MODEL_CALL(channel_, get_RisingEdge(&rising));
  edge_->setCurrentIndex(rising != VARIANT_FALSE ? 1 : 0);
  DebounceTime debounce = dtNone;
  MODEL_CALL(channel_, get_Debounce(&debounce));
  // A value outside the list shows as no selection, which WriteObject then leaves unsent.
  debounce_->setCurrentIndex(debounce >= 0 && debounce < debounce_->count() ? debounce : -1);
  float maximum = 0, minimum = 0;
  MODEL_CALL(channel_, get_MaxFreq(&maximum));
  MODEL_CALL(channel_, get_MinFreq(&minimum));
  maximum_ = maximum;
  minimum_ = minimum;
  // OK writes the settings back as shown (the sheet applies every page it
  // showed); Apply waits for a change of the user's.
}

void SignalPage::WriteObject() {
  if (m_nType != kPxm7) return;
  MODEL_CALL(channel_, put_RisingEdge(edge_->currentIndex() == 1 ? VARIANT_TRUE : VARIANT_FALSE));
  if (debounce_->currentIndex() >= 0) {
    MODEL_CALL(channel_, put_Debounce(static_cast<DebounceTime>(debounce_->currentIndex())));
  }
  MODEL_CALL(channel_, put_MaxFreq(static_cast<float>(maximum_)));
  MODEL_CALL(channel_, put_MinFreq(static_cast<float>(minimum_)));
}

}  // namespace explorer::sheets
