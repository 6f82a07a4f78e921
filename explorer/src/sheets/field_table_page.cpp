/*
 * Lays out, fills and writes back the controls for a table of fields. The constructor sizes the
 * rows and creates the controls; the vectors of controls, numbers and known flags share the
 * table's index, which ties a control to its field. ReadObject loads the values and sets the
 * flags, an edit sets its field's flag, and WriteObject skips fields whose flag is clear. Numbers
 * pass through numbers_ and the data exchange, while the other kinds are read from their controls
 * at the moment of writing.
 */
#include "sheets/field_table_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

namespace explorer::sheets {

namespace {

// The area of the fields in dialog units: below the notes box, or the whole
// left side of a page without notes.
constexpr int kTopBelowNotes = 93;
constexpr int kTopWithoutNotes = 7;
constexpr int kBottom = 192;
constexpr int kLargestPitch = 14;
constexpr int kLabelLeft = 12;
constexpr int kLabelWidth = 96;
constexpr int kControlLeft = 110;
constexpr int kControlWidth = 104;

// Below a group box, before the next field.
constexpr int kGroupGap = 4;

int RowsOf(const Field& field) {
  return field.kind == FieldKind::kRadios ? static_cast<int>(field.entries.size()) + 1 : 1;
}

// Compares the text, not the pointers, since equal literals may have different addresses. Fields
// without a group never match, not even each other.
bool SameGroup(const Field& a, const Field& b) { return a.group && b.group && std::strcmp(a.group, b.group) == 0; }
// Groups are runs of neighbours: a title that returns after a different field starts a second box.
bool StartsGroup(std::span<const Field> fields, std::size_t i) {
  return fields[i].group && (i == 0 || !SameGroup(fields[i - 1], fields[i]));
}
bool EndsGroup(std::span<const Field> fields, std::size_t i) {
  return fields[i].group && (i + 1 == fields.size() || !SameGroup(fields[i], fields[i + 1]));
}

int PositionOf(std::span<const FieldEntry> entries, LONG value) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

bool HasLimits(const Field& field) { return field.minimum != field.maximum; }

}  // namespace

// The span does not own the table, so the table must outlive the page. notes is passed on without
// std::move because the body still tests whether it is empty.
FieldTablePage::FieldTablePage(std::string caption, std::string notes, std::span<const Field> fields,
                               const char* help, int ownRows)
    : ModelPage(std::move(caption), notes),
      fields_(fields),
      help_(help),
      controls_(fields.size()),
      numbers_(fields.size(), 0.0f),
      known_(fields.size(), false) {
  if (notes.empty()) HideNotes();
  const int top = notes.empty() ? kTopWithoutNotes : kTopBelowNotes;
  int rows = ownRows;
  int groups = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    rows += RowsOf(fields_[i]);
    if (StartsGroup(fields_, i)) {
      ++rows;  // the group's title
      ++groups;
    }
  }
  // Divides the height left after the group gaps. With notes, eight one-row fields in one group
  // make nine rows: (192 - 93 - 4) / 9 = 10, below the limit of 14, so controls are 9 high. The
  // lower bound of 1 avoids dividing by zero for an empty table.
  pitch_ = std::min(kLargestPitch, (kBottom - top - groups * kGroupGap) / std::max(rows, 1));
  const int height = std::min(pitch_ - 1, 12);
  int y = top;
  int groupTop = top;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Field& field = fields_[i];
    Control& control = controls_[i];
    const QString label = QString::fromUtf8(field.label);
    if (StartsGroup(fields_, i)) {
      groupTop = y;
      y += pitch_;
    }
    switch (field.kind) {
      case FieldKind::kList:
        Place(new QLabel(label), QRect(kLabelLeft, y + 2, kLabelWidth, 8));
        control.list = Place(new QComboBox, QRect(kControlLeft, y, kControlWidth, height));
        control.list->setObjectName(label);
        for (const FieldEntry& entry : field.entries) control.list->addItem(QString::fromUtf8(entry.text));
        // Comes after the items, because adding the first one to an empty list selects it.
        control.list->setCurrentIndex(-1);
        QObject::connect(control.list, &QComboBox::activated, this, [this, i] { Changed(i); });
        break;
      case FieldKind::kRadios: {
        const int rowsHere = RowsOf(field);
        Place(new QGroupBox(label), QRect(7, y, 210, rowsHere * pitch_));
        control.radios = new QButtonGroup(this);
        for (std::size_t e = 0; e < field.entries.size(); ++e) {
          auto* button = Place(new QRadioButton(QString::fromUtf8(field.entries[e].text)),
                               QRect(16, y + pitch_ * static_cast<int>(e + 1) - 2, 196, std::min(height, 10)));
          control.radios->addButton(button, static_cast<int>(e));
        }
        QObject::connect(control.radios, &QButtonGroup::idClicked, this, [this, i] { Changed(i); });
        // The shared step below adds the last row: three entries take four rows, three here and
        // one there.
        y += pitch_ * (rowsHere - 1);
        break;
      }
      case FieldKind::kCheck:
        control.check = Place(new QCheckBox(label), QRect(kLabelLeft, y, 200, std::min(height, 10)));
        QObject::connect(control.check, &QCheckBox::clicked, this, [this, i] { Changed(i); });
        break;
      case FieldKind::kNumber:
        Place(new QLabel(label), QRect(kLabelLeft, y + 2, kLabelWidth, 8));
        control.number = Place(new QLineEdit, QRect(kControlLeft, y, 60, std::min(height, 12)));
        control.number->setObjectName(label);
        QObject::connect(control.number, &QLineEdit::textEdited, this, [this, i] { Changed(i); });
        break;
    }
    y += pitch_;
    if (EndsGroup(fields_, i)) {
      auto* box = Place(new QGroupBox(QString::fromUtf8(field.group)), QRect(7, groupTop, 210, y - groupTop + 2));
      box->setObjectName(QString::fromUtf8(field.group));
      box->lower();  // behind the controls it frames
      y += kGroupGap;
    }
  }
  nextRow_ = y;
}

// Sets the flag even when the field does not mark the page modified, so its new value goes out
// with the next write.
void FieldTablePage::Changed(std::size_t index) {
  known_[index] = true;
  if (fields_[index].changeMarksModified) UserChanged();
}

void FieldTablePage::Show(std::size_t index, LONG value) {
  const Field& field = fields_[index];
  Control& control = controls_[index];
  const int position = PositionOf(field.entries, value);
  switch (field.kind) {
    case FieldKind::kList:
      control.list->setCurrentIndex(position);
      break;
    case FieldKind::kRadios:
      // A value no button stands for checks none.
      control.radios->setExclusive(false);
      // An exclusive group does not let its checked button be unchecked, so exclusivity is off
      // during this loop.
      for (QAbstractButton* button : control.radios->buttons()) button->setChecked(false);
      control.radios->setExclusive(true);
      if (position >= 0) control.radios->button(position)->setChecked(true);
      break;
    case FieldKind::kCheck:
      // Tests the low 16 bits, the width of a VARIANT_BOOL: -1 gives 65535 and checks the box.
      control.check->setChecked((value & 0xFFFF) != 0);
      break;
    case FieldKind::kNumber:
      break;
  }
  known_[index] = field.kind == FieldKind::kCheck || position >= 0;
}

void FieldTablePage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!controls_[i].number) continue;
    exchange.Text(*controls_[i].number, numbers_[i]);
    if (HasLimits(fields_[i])) exchange.MinMax(numbers_[i], fields_[i].minimum, fields_[i].maximum);
  }
}

void FieldTablePage::ReadObject() {
  // Clears the flags first and sets each after its read returns, so a read that throws leaves that
  // field and the ones after it out of a write until the user edits them.
  std::fill(known_.begin(), known_.end(), false);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Field& field = fields_[i];
    if (field.kind == FieldKind::kNumber) {
      numbers_[i] = field.readNumber(object_);
      known_[i] = true;
    } else {
      Show(i, field.read(object_));
    }
  }
}

// Items and button ids were given out in entry order, so the result indexes the field's entries
// directly.
int FieldTablePage::ChosenPosition(std::size_t index) const {
  const Control& control = controls_[index];
  if (control.list) return control.list->currentIndex();
  if (control.radios) return control.radios->checkedId();
  return -1;
}

std::optional<LONG> FieldTablePage::ChosenValue(std::size_t index) const {
  const Field& field = fields_[index];
  if (field.kind == FieldKind::kCheck) return controls_[index].check->isChecked() ? 1 : 0;
  const int position = ChosenPosition(index);
  if (position < 0) return std::nullopt;
  return field.entries[static_cast<std::size_t>(position)].value;
}

// Works in table order. A BeforeWrites that throws stops it before the first write; a write that
// throws skips the remaining ones and AfterWrites. numbers_ must already hold the values taken
// from the edits, which are not read here.
void FieldTablePage::WriteObject() {
  BeforeWrites();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!known_[i]) continue;
    const Field& field = fields_[i];
    if (field.kind == FieldKind::kNumber) {
      field.writeNumber(object_, numbers_[i]);
    } else if (const std::optional<LONG> value = ChosenValue(i)) {
      field.write(object_, *value);
    }
  }
  AfterWrites();
}

std::optional<std::string> FieldTablePage::HelpTopic() const {
  if (!help_) return std::nullopt;
  return help_;
}

}  // namespace explorer::sheets
