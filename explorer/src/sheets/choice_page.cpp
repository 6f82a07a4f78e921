/*
 * Runs a page with one labelled drop-down list whose entries stand for the values of a single card
 * property. A ChoiceRow supplies the label, entries, help topic and the functions that read and
 * write the property, so another card needs only another row. ReadObject fills the list from the
 * row and selects an entry, and WriteObject stores the value of the entry then selected. The two
 * factory functions differ in how the row is found and where the first selection comes from.
 */
#include "sheets/choice_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "quendo/cards_pxm.h"

namespace explorer::sheets {

namespace {

// Each entry pairs a text with the property's value, in display order. Position and value are
// different things: "Differential" is at position 0 but has value 1.
constexpr ChoiceEntry kCurrentLevels[] = {{"2mA", 0}, {"4mA", 1}};
constexpr ChoiceEntry kInputModes[] = {{"Differential", 1}, {"Single-Ended", 0}};
constexpr ChoiceEntry kCompensations[] = {{"Shorted Channel", 1}, {"None", 0}};
constexpr ChoiceEntry kCalibrationSwitch[] = {{"ON", 1}, {"OFF", 0}};
constexpr ChoiceEntry kRtdTypes[] = {{"100 Ohms", 0}, {"500 Ohms", 1}, {"1000 Ohms", 2}};

using Pxm4Level = Property<IPxm4, &IPxm4::get_CurrentLevelJumper, &IPxm4::put_CurrentLevelJumper>;
using Pxm12Mode = Property<IPxm12, &IPxm12::get_InputModeJumper, &IPxm12::put_InputModeJumper>;
using Pxm13Mode = Property<IPxm13, &IPxm13::get_InputModeJumper, &IPxm13::put_InputModeJumper>;
using Pxm19Compensation = Property<IPxm19, &IPxm19::get_Compensation, &IPxm19::put_Compensation>;
using Pxm43Switch = Property<IPxm43, &IPxm43::get_CalNormSwitch, &IPxm43::put_CalNormSwitch>;
using Pxm52Compensation = Property<IPxm52, &IPxm52::get_Compensation, &IPxm52::put_Compensation>;
using Pxm9Rtd = Property<IPxm9, &IPxm9::get_RTDTypeJumpers, &IPxm9::put_RTDTypeJumpers>;

constexpr const char* kSettingsNotes = "Refer to the help file for additional information on this property.";
constexpr const char* kRtdNotes = "For more information regarding this interface press the Help Button.";

// The first number is the card type that Row looks for. The last is the value written when the
// card holds one that is not in the list, with -1 meaning that nothing is written.
const ChoiceRow kCardSettings[] = {
    {4, "Current Level Jumper", kCurrentLevels, "/Reference/Objects/Specific_Devices/Pxm4.htm", Pxm4Level::Read,
     Pxm4Level::Write, -1},
    {12, "Input Mode Jumper", kInputModes, "/Reference/Objects/Specific_Devices/Pxm12.htm", Pxm12Mode::Read,
     Pxm12Mode::Write, -1},
    {13, "Input Mode Jumper", kInputModes, "/Reference/Objects/Specific_Devices/Pxm13.htm", Pxm13Mode::Read,
     Pxm13Mode::Write, -1},
    {19, "Compensation", kCompensations, "/Reference/Objects/Specific_Devices/Pxm19.htm", Pxm19Compensation::Read,
     Pxm19Compensation::Write, 1},
    {43, "Calibration Switch", kCalibrationSwitch, "/Reference/Objects/Specific_Devices/Pxm43.htm",
     Pxm43Switch::Read, Pxm43Switch::Write, -1},
    {52, "Compensation", kCompensations, nullptr, Pxm52Compensation::Read, Pxm52Compensation::Write, 1},
};

// Row returns this single entry without comparing its type, so the 0 is not used for the lookup.
const ChoiceRow kRtdType[] = {
    {0, "RTD Type", kRtdTypes, "/Reference/Objects/Specific_Devices/Pxm9.htm", Pxm9Rtd::Read, Pxm9Rtd::Write, -1},
};

// Turns a property value into a list position, or -1 if no entry has it: value 0 among the input
// modes gives position 1.
int PositionOf(const ChoiceRow& row, LONG value) {
  for (std::size_t i = 0; i < row.entries.size(); ++i) {
    if (row.entries[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::unique_ptr<ChoicePage> ChoicePage::CardSettings() {
  return std::unique_ptr<ChoicePage>(new ChoicePage("Settings", kSettingsNotes, "", kCardSettings, true));
}

std::unique_ptr<ChoicePage> ChoicePage::RtdType() {
  return std::unique_ptr<ChoicePage>(new ChoicePage("RTD Type", kRtdNotes, "RTD Selection", kRtdType, false));
}

// The page keeps only a view of `rows`, so the table must outlive it; both factories pass static
// tables.
ChoicePage::ChoicePage(std::string caption, const char* notes, const char* group, std::span<const ChoiceRow> rows,
                       bool rowByType)
    : ModelPage(std::move(caption), notes), rows_(rows), rowByType_(rowByType) {
  Place(new QGroupBox(QString::fromUtf8(group)), QRect(7, 91, 211, 101));
  label_ = Place(new QLabel, QRect(20, 108, 150, 9));
  list_ = Place(new QComboBox, QRect(20, 120, 120, 14));
  // activated reports only the user's choices, so the setCurrentIndex calls in ReadObject do not
  // mark the page as changed.
  QObject::connect(list_, &QComboBox::activated, this, [this] { UserChanged(); });
}

const ChoiceRow* ChoicePage::Row() const {
  if (!rowByType_) return &rows_.front();
  for (const ChoiceRow& row : rows_) {
    if (row.type == m_nType) return &row;
  }
  return nullptr;
}

int ChoicePage::Selection() const { return list_->currentIndex(); }

void ChoicePage::ReadObject() {
  // Cleared before the row is looked up, so a type without a row leaves an empty list with no
  // selection, and WriteObject then does nothing.
  list_->clear();
  const ChoiceRow* row = Row();
  if (!row) return;
  label_->setText(QString::fromUtf8(row->label));
  for (const ChoiceEntry& entry : row->entries) list_->addItem(QString::fromUtf8(entry.text));
  // In this mode m_nType holds a list position instead of a card type; one outside the list
  // selects the first entry.
  if (!rowByType_) {
    // The builder read the jumpers and handed over their position.
    list_->setCurrentIndex(m_nType >= 0 && m_nType < list_->count() ? m_nType : 0);
    return;
  }
  const LONG value = row->read(object_);
  const int position = PositionOf(*row, value);
  list_->setCurrentIndex(position < 0 ? 0 : position);
  // Keeps the model in step with what the list shows. If card 19 holds an unlisted 7, "Shorted
  // Channel" is selected and its value 1 is written at once, just by reading. Card 12 has no
  // correction, so its property keeps the unlisted value until the page is written.
  if (position < 0 && row->correction >= 0) row->write(object_, row->correction);
}

void ChoicePage::WriteObject() {
  const ChoiceRow* row = Row();
  const int position = list_->currentIndex();
  // The position is checked before the cast, since -1 would turn into a huge index.
  if (!row || position < 0) return;
  row->write(object_, row->entries[static_cast<std::size_t>(position)].value);
}

std::optional<std::string> ChoicePage::HelpTopic() const {
  const ChoiceRow* row = Row();
  // A row may have no help topic, as with card 52; its null pointer must not reach the string
  // constructor.
  if (!row || !row->help) return std::nullopt;
  return row->help;
}

}  // namespace explorer::sheets
