/*
 * Shows a channel's coupling and low-pass corner as two lists and its three switches as check
 * boxes, and writes the five settings back together. The controls themselves hold the user's
 * choices, so there is no DoDataExchange override. ReadObject also keeps the raw coupling and
 * corner in coupling_ and cutoff_, which WriteObject falls back on through Chosen when a list has
 * no selection. A read therefore has to come before a write: with the lists still empty, the
 * members' defaults would be written.
 */
#include "sheets/pxm4_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <span>

#include "com/model_call.h"
#include "sheets/choice_page.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "The Pxm4 is a 2-channel signal conditioner for dynamic signals. The Pxm4 provides hardware to interface with "
    "piezoelectric transducers that include accelerometers, microphones, force/pressure transducers.  To configure "
    "the Pxm4 both hardware and software must me used. Refer to the hardware manual for proper jumper setting. Press "
    "the Help Button for more on the Pxm4 programmable interface.";

// The rows appear in the lists in this order, but Fill and Chosen work by value, so reordering
// them does not change what is written.
constexpr ChoiceEntry kCouplings[] = {
    {"100mHz", dcj100mHzHPF}, {"10Hz", dcj10HzHPF}, {"DC Coupling", dcjDCCoupling}};
constexpr ChoiceEntry kCutoffs[] = {{"1125 Hz", dcf1125Hz}, {"18000 Hz", dcf18000Hz}, {"2250 Hz", dcf2250Hz},
                                    {"281 Hz", dcf281Hz},   {"4500 Hz", dcf4500Hz},   {"563 Hz", dcf563Hz},
                                    {"9000 Hz", dcf9000Hz}};

// Clearing first keeps a second read from doubling the entries. findData gives -1 for a value
// without an entry, and setting that index removes the selection Qt gave to the first entry added.
void Fill(QComboBox& list, std::span<const ChoiceEntry> entries, LONG value) {
  list.clear();
  for (const ChoiceEntry& entry : entries) list.addItem(QString::fromUtf8(entry.text), QVariant::fromValue(entry.value));
  list.setCurrentIndex(list.findData(QVariant::fromValue(value)));
}

// The chosen entry's value, or `read` while none is chosen.
LONG Chosen(const QComboBox& list, LONG read) {
  // Reading the 141 Hz corner leaves index -1, so the value in cutoff_ is returned; picking "281
  // Hz" gives index 3 and returns dcf281Hz.
  return list.currentIndex() < 0 ? read : list.currentData().value<LONG>();
}

// VARIANT_TRUE is -1, not 1, so a bool must not simply be cast.
VARIANT_BOOL Bool(const QCheckBox& box) { return box.isChecked() ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace

Pxm4SettingsPage::Pxm4SettingsPage() : ModelPage("Settings", kNotes) {
  Place(new QGroupBox, QRect(7, 93, 210, 99));
  Place(new QLabel(QStringLiteral("Coupling")), QRect(15, 99, 90, 8));
  Place(new QLabel(QStringLiteral("Low Pass Filter Settings")), QRect(115, 99, 100, 8));
  couplingList_ = Place(new QComboBox, QRect(15, 108, 95, 14));
  lowPassList_ = Place(new QComboBox, QRect(115, 108, 95, 14));
  lowPassEnabled_ = Place(new QCheckBox(QStringLiteral("LPF Enabled")), QRect(18, 124, 182, 14));
  currentSource_ = Place(new QCheckBox(QStringLiteral("Current Source Enabled")), QRect(18, 140, 182, 14));
  excitation_ = Place(new QCheckBox(QStringLiteral("Excitation")), QRect(17, 156, 89, 10));
  // activated and clicked report user actions, not changes made by code, so filling the controls
  // in ReadObject does not mark the page as changed.
  for (QComboBox* list : {couplingList_, lowPassList_}) {
    QObject::connect(list, &QComboBox::activated, this, [this] { UserChanged(); });
  }
  for (QCheckBox* box : {lowPassEnabled_, currentSource_, excitation_}) {
    QObject::connect(box, &QCheckBox::clicked, this, [this] { UserChanged(); });
  }
}

void Pxm4SettingsPage::ReadObject() {
  Pxm4CouplingJumper coupling = dcj100mHzHPF;
  MODEL_CALL(channel_, get_CouplingJumper(&coupling));
  coupling_ = coupling;
  Fill(*couplingList_, kCouplings, coupling_);
  Pxm4CutoffFrequency cutoff = dcf1125Hz;
  MODEL_CALL(channel_, get_CutoffFrequency(&cutoff));
  cutoff_ = cutoff;
  Fill(*lowPassList_, kCutoffs, cutoff_);
  // One variable serves the three switches, so each box must be set before the next call
  // overwrites it.
  VARIANT_BOOL enabled = VARIANT_FALSE;
  MODEL_CALL(channel_, get_CurrentSourceJumperEnabled(&enabled));
  currentSource_->setChecked(enabled != VARIANT_FALSE);
  MODEL_CALL(channel_, get_LPFJumperEnabled(&enabled));
  lowPassEnabled_->setChecked(enabled != VARIANT_FALSE);
  MODEL_CALL(channel_, get_Excitation(&enabled));
  excitation_->setChecked(enabled != VARIANT_FALSE);
}

void Pxm4SettingsPage::WriteObject() {
  MODEL_CALL(channel_, put_CouplingJumper(static_cast<Pxm4CouplingJumper>(Chosen(*couplingList_, coupling_))));
  MODEL_CALL(channel_, put_CutoffFrequency(static_cast<Pxm4CutoffFrequency>(Chosen(*lowPassList_, cutoff_))));
  MODEL_CALL(channel_, put_LPFJumperEnabled(Bool(*lowPassEnabled_)));
  MODEL_CALL(channel_, put_CurrentSourceJumperEnabled(Bool(*currentSource_)));
  MODEL_CALL(channel_, put_Excitation(Bool(*excitation_)));
}

}  // namespace explorer::sheets
