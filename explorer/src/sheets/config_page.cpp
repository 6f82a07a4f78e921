/*
 * Lets the user edit an acquisition's scan rate, simulated mode and pre-start scan count.
 * ReadObject loads the model's values and the allowed rate interval into members, DoDataExchange
 * moves members to and from the controls and checks ranges, and WriteObject sends the members to
 * the model. WriteObject never looks at the controls, so an exchange in the saving direction has
 * to come first.
 */
#include "sheets/config_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

#include "com/model_call.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "The Configuration object has the ability to determine valid sampling rates limits for any acquisition. Use the "
    "Configuration object to determine valid limits and to set the desired sampling rate. For more information "
    "regarding the Configuration object press the Help button.";
// Upper limit for both the scan rate and the pre-start count. A float holds this whole number
// exactly, so the cast to LONG loses nothing.
constexpr float kLargestValue = 1000000;

// Pads each number to at least eight characters with four decimals: 1 and 1000 give "  1.0000 and
// 1000.0000Hz". snprintf cuts the text at the buffer's size.
std::string RateInterval(float minimum, float maximum) {
  char text[96];
  std::snprintf(text, sizeof text, "%8.4f and  %8.4fHz", static_cast<double>(minimum), static_cast<double>(maximum));
  return text;
}
}  // namespace

ConfigPage::ConfigPage() : ModelPage("Config Properties", kNotes) {
  Place(new QGroupBox(QStringLiteral("Enter Desired Rates")), QRect(7, 94, 211, 48));
  PlacePrompt(QRect(14, 110, 60, 10), "Enter new Value:")->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rateEdit_ = Place(new QLineEdit, QRect(77, 108, 34, 12));
  rateEdit_->setAlignment(Qt::AlignRight);
  Place(new QLabel(QStringLiteral("between")), QRect(113, 111, 34, 9));
  interval_ = Place(new QLabel(QStringLiteral("Static")), QRect(79, 126, 133, 9));
  Place(new QGroupBox(QStringLiteral("Simulation Mode")), QRect(7, 145, 95, 47));
  // The template's check box and pre-start label cut their texts in the
  // platform's 9-point font: both are wider, the edit moves right to make room.
  simulationBox_ = Place(new QCheckBox(QStringLiteral("Enable Simulation")), QRect(19, 165, 76, 11));
  Place(new QLabel(QStringLiteral("PreStart ScanCount:")), QRect(106, 177, 72, 8))
      ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  preStartEdit_ = Place(new QLineEdit, QRect(180, 175, 33, 11));

  // textEdited reports typing only, so text set by the exchange does not mark the page as changed.
  QObject::connect(rateEdit_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  // The simulation box and the pre-start count check every field at once.
  QObject::connect(simulationBox_, &QCheckBox::clicked, this, [this] {
    UserChanged();
    UpdateData(true);
  });
  QObject::connect(preStartEdit_, &QLineEdit::textEdited, this, [this] {
    UserChanged();
    UpdateData(true);
  });
}

void ConfigPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*rateEdit_, scanRate_);
  // This checks the fixed range from 0 to 1000000. The model's own interval is only displayed
  // beside the field.
  exchange.MinMax(scanRate_, 0.0f, kLargestValue);
  if (!exchange.SaveAndValidate()) interval_->setText(QString::fromStdString(rateInterval_));
  exchange.Check(*simulationBox_, simulation_);
  exchange.Text(*preStartEdit_, preStartScans_);
  exchange.MinMax(preStartScans_, 0, static_cast<LONG>(kLargestValue));
}

void ConfigPage::ReadObject() {
  float maximum = 0, minimum = 0;
  MODEL_CALL(config_, get_MaxScanRate(&maximum));
  MODEL_CALL(config_, get_MinScanRate(&minimum));
  rateInterval_ = RateInterval(minimum, maximum);
  MODEL_CALL(config_, get_ScanRate(&scanRate_));
  VARIANT_BOOL simulated = VARIANT_FALSE;
  MODEL_CALL(config_, get_SimulatedMode(&simulated));
  // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE and normalised to the 0 or 1
  // used for the check box.
  simulation_ = simulated != VARIANT_FALSE ? 1 : 0;
  MODEL_CALL(config_, get_PreStartScanCount(&preStartScans_));
}

void ConfigPage::WriteObject() {
  MODEL_CALL(config_, put_SimulatedMode(simulation_ ? VARIANT_TRUE : VARIANT_FALSE));
  MODEL_CALL(config_, put_ScanRate(scanRate_));
  MODEL_CALL(config_, put_PreStartScanCount(preStartScans_));
}

}  // namespace explorer::sheets
