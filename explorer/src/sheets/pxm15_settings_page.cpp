/*
 * Lets the user choose the load of a channel's two resistors: a pair of radio buttons for each,
 * with an ohms edit that is enabled while Resistor Load is picked. Nothing is read by a ReadObject
 * override here, so the channel must be set before PresetFromChannel, or the values given through
 * the setters. The flags aShort_ and bOpen_ drive the buttons through ShowLoads, and clicks feed
 * them back. WriteObject takes the load types from the buttons and the ohms from the members that
 * DoDataExchange fills.
 */
#include "sheets/pxm15_settings_page.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "com/model_call.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "The Pxm15 features a 16-channel multiplexer and a programmable gain input amplifier. Its durable component "
    "sockets accept resistors that configure each channel for either current-to-voltage or voltage attenuation. For "
    "information regarding the Pxm15 interface press the Help Button.";
constexpr LONG kMostOhms = 1000000;
}  // namespace

Pxm15SettingsPage::Pxm15SettingsPage() : ModelPage("Settings", kNotes) {
  Place(new QGroupBox(QStringLiteral("Resistor A Properties")), QRect(7, 91, 105, 101));
  aShortButton_ = Place(new QRadioButton(QStringLiteral("Short")), QRect(14, 104, 90, 10));
  aResistorButton_ = Place(new QRadioButton(QStringLiteral("Resistor Load")), QRect(14, 117, 90, 10));
  Place(new QLabel(QStringLiteral("Enter Value for RA (ohms):")), QRect(14, 134, 95, 18))->setWordWrap(true);
  aOhmsEdit_ = Place(new QLineEdit, QRect(14, 154, 60, 12));
  Place(new QGroupBox(QStringLiteral("Resistor B Properties")), QRect(115, 91, 105, 101));
  bOpenButton_ = Place(new QRadioButton(QStringLiteral("Open")), QRect(122, 104, 90, 10));
  bResistorButton_ = Place(new QRadioButton(QStringLiteral("Resistor Load")), QRect(122, 117, 90, 10));
  Place(new QLabel(QStringLiteral("Enter Value for RB (ohms):")), QRect(122, 134, 95, 18))->setWordWrap(true);
  bOhmsEdit_ = Place(new QLineEdit, QRect(122, 154, 60, 12));

  // Qt treats radio buttons under one parent as a single exclusive set; with a group per resistor,
  // picking Open for B does not clear Short for A.
  auto* a = new QButtonGroup(this);
  a->addButton(aShortButton_);
  a->addButton(aResistorButton_);
  auto* b = new QButtonGroup(this);
  b->addButton(bOpenButton_);
  b->addButton(bResistorButton_);
  for (QButtonGroup* group : {a, b}) {
    QObject::connect(group, &QButtonGroup::buttonClicked, this, [this] {
      // Typed ohms must reach the members first, or the UpdateData(false) below would overwrite
      // them with the old numbers.
      UpdateData(true);
      aShort_ = aShortButton_->isChecked();
      bOpen_ = bOpenButton_->isChecked();
      ShowLoads();
      UpdateData(false);
      UserChanged();
    });
  }
  for (QLineEdit* edit : {aOhmsEdit_, bOhmsEdit_}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  ShowLoads();
}

void Pxm15SettingsPage::SetResistorALoadType(LONG type) {
  // A type outside the two known values leaves the flag, and so the checked button, as it was.
  if (type == raltShort || type == raltResistor) aShort_ = type == raltShort;
  ShowLoads();
}

void Pxm15SettingsPage::SetResistorBLoadType(LONG type) {
  if (type == rbltResistor || type == rbltOpen) bOpen_ = type == rbltOpen;
  ShowLoads();
}

void Pxm15SettingsPage::PresetFromChannel() {
  ResistorALoadType aType = raltResistor;
  MODEL_CALL(channel_, get_ResistorALoadType(&aType));
  SetResistorALoadType(aType);
  LONG ohms = 0;
  MODEL_CALL(channel_, get_ResistorAOhms(&ohms));
  // Merely stored: the edit shows it at the next exchange, while the load type setters change the
  // buttons at once.
  SetResistorAOhms(ohms);
  ResistorBLoadType bType = rbltResistor;
  MODEL_CALL(channel_, get_ResistorBLoadType(&bType));
  SetResistorBLoadType(bType);
  MODEL_CALL(channel_, get_ResistorBOhms(&ohms));
  SetResistorBOhms(ohms);
}

// Checking a button from code does not emit buttonClicked, so this cannot re-enter the click
// handler that calls it.
void Pxm15SettingsPage::ShowLoads() {
  (aShort_ ? aShortButton_ : aResistorButton_)->setChecked(true);
  (bOpen_ ? bOpenButton_ : bResistorButton_)->setChecked(true);
  aOhmsEdit_->setEnabled(!aShort_);
  bOhmsEdit_->setEnabled(!bOpen_);
}

void Pxm15SettingsPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  // Text must come before MinMax, which tests the member just filled. Both run for a disabled edit
  // too.
  exchange.Text(*aOhmsEdit_, aOhms_);
  exchange.MinMax(aOhms_, 0, kMostOhms);
  exchange.Text(*bOhmsEdit_, bOhms_);
  exchange.MinMax(bOhms_, 0, kMostOhms);
}

void Pxm15SettingsPage::WriteObject() {
  MODEL_CALL(channel_, put_ResistorALoadType(aShortButton_->isChecked() ? raltShort : raltResistor));
  // The ohms go to the channel even when the load is Short or Open.
  MODEL_CALL(channel_, put_ResistorAOhms(aOhms_));
  MODEL_CALL(channel_, put_ResistorBLoadType(bOpenButton_->isChecked() ? rbltOpen : rbltResistor));
  MODEL_CALL(channel_, put_ResistorBOhms(bOhms_));
}

}  // namespace explorer::sheets
