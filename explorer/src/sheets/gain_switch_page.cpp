/*
 * Shows the gain, sample and hold and input termination of a channel and puts them back. One table
 * row per card type holds the functions that reach that card's interface, so ReadObject and
 * WriteObject contain no code for a particular card. Both look the row up by m_nType and leave the
 * channel alone when there is none. Values go straight between the controls and channel_, with no
 * members in between, so the controls hold the edits until they are written.
 */
#include "sheets/gain_switch_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "quendo/cards_pxm.h"
#include "sheets/model_property.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes = "For more information regarding this interface press the Help Button.";
// The list index is the gain value put to the card, so the order must not change: index 3 is x200.
constexpr const char* kGains[] = {"x1", "x10", "x100", "x200", "x500"};

// Each card's properties on the page; the Pxm18 has no sample and hold.
struct GainSwitchCard {
  int type;
  PropertyReader readGain;
  PropertyWriter writeGain;
  PropertyReader readSampleHold;  // null: none
  PropertyWriter writeSampleHold;
  PropertyReader readTermination;
  PropertyWriter writeTermination;
  const char* help;
};

// Works for an interface that has these two accessors by name, so the three cards share one
// template although their interfaces are separate types.
template <class I>
using Gain = Property<I, &I::get_GainSetting, &I::put_GainSetting>;
template <class I>
using SampleHold = Property<I, &I::get_SSHJumperEnabled, &I::put_SSHJumperEnabled>;
template <class I>
using Termination = Property<I, &I::get_InputTerminationSwitch, &I::put_InputTerminationSwitch>;

const GainSwitchCard kCards[] = {
    {17, Gain<IPxm17Channel>::Read, Gain<IPxm17Channel>::Write, SampleHold<IPxm17Channel>::Read,
     SampleHold<IPxm17Channel>::Write, Termination<IPxm17Channel>::Read, Termination<IPxm17Channel>::Write,
     "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm17Channel.htm"},
    {18, Gain<IPxm18Channel>::Read, Gain<IPxm18Channel>::Write, nullptr, nullptr, Termination<IPxm18Channel>::Read,
     Termination<IPxm18Channel>::Write, "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm18Channel.htm"},
    {45, Gain<IPxm45Channel>::Read, Gain<IPxm45Channel>::Write, SampleHold<IPxm45Channel>::Read,
     SampleHold<IPxm45Channel>::Write, Termination<IPxm45Channel>::Read, Termination<IPxm45Channel>::Write,
     "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm45Channel.htm"},
};

const GainSwitchCard* CardOf(int type) {
  for (const GainSwitchCard& card : kCards) {
    if (card.type == type) return &card;
  }
  return nullptr;
}

// The termination buttons, by the model's termination value.
struct TerminationButton {
  const char* text;
  InputTerminationMode mode;
};
constexpr TerminationButton kTerminations[] = {
    {"Balanced", itmBalanced}, {"Unbalanced", itmUnbalanced}, {"External", itmExternal}};
}  // namespace

GainSwitchPage::GainSwitchPage() : ModelPage("Settings", kNotes) {
  Place(new QLabel(QStringLiteral("Gain:")), QRect(14, 96, 60, 9));
  gain_ = Place(new QComboBox, QRect(14, 106, 60, 14));
  sampleHold_ = Place(new QCheckBox(QStringLiteral("Simulataneous Sample Hold Enabled")), QRect(14, 126, 150, 10));
  Place(new QGroupBox(QStringLiteral("Input Termination")), QRect(7, 140, 210, 52));
  termination_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* button = Place(new QRadioButton(QString::fromUtf8(kTerminations[i].text)), QRect(16, 152 + 12 * i, 100, 10));
    // The mode serves as button id, so the checked id can be written as the termination value
    // without a lookup.
    termination_->addButton(button, kTerminations[i].mode);
  }
  QObject::connect(gain_, &QComboBox::activated, this, [this] { UserChanged(); });
  QObject::connect(sampleHold_, &QCheckBox::clicked, this, [this] { UserChanged(); });
  QObject::connect(termination_, &QButtonGroup::idClicked, this, [this] { UserChanged(); });
}

void GainSwitchPage::ReadObject() {
  // Emptied on each read, so a second read does not add the gains twice; with an unknown type the
  // list stays empty.
  gain_->clear();
  const GainSwitchCard* card = CardOf(m_nType);
  if (!card) return;
  for (const char* gain : kGains) gain_->addItem(QString::fromUtf8(gain));
  const LONG gain = card->readGain(channel_);
  // Values 1 to 4 select their own entry, so 2 shows x100; 0 and values out of range show x1.
  gain_->setCurrentIndex(gain >= 1 && gain <= 4 ? static_cast<int>(gain) : 0);
  sampleHold_->setEnabled(card->readSampleHold != nullptr);
  if (card->readSampleHold) sampleHold_->setChecked(card->readSampleHold(channel_) != 0);
  const LONG mode = card->readTermination(channel_);
  // button() returns null for a mode without a button, and Balanced is then checked.
  QAbstractButton* button = termination_->button(static_cast<int>(mode));
  (button ? button : termination_->button(itmBalanced))->setChecked(true);
}

void GainSwitchPage::WriteObject() {
  const GainSwitchCard* card = CardOf(m_nType);
  if (!card) return;
  card->writeGain(channel_, gain_->currentIndex() < 0 ? 0 : gain_->currentIndex());
  // The null writer of the Pxm18 row skips the call; for the others the box becomes VARIANT_TRUE,
  // which is -1, or VARIANT_FALSE.
  if (card->writeSampleHold) card->writeSampleHold(channel_, sampleHold_->isChecked() ? VARIANT_TRUE : VARIANT_FALSE);
  // With no button checked the id is -1 and the card keeps its termination.
  if (termination_->checkedId() >= 0) card->writeTermination(channel_, termination_->checkedId());
}

std::optional<std::string> GainSwitchPage::HelpTopic() const {
  const GainSwitchCard* card = CardOf(m_nType);
  if (!card) return std::nullopt;
  return card->help;
}

}  // namespace explorer::sheets
