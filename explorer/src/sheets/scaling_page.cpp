/*
 * Edits how a channel's readings are expressed in units, in one of two ways: the user's own label
 * with a multiplier and offset, or one of the channel's supported units. The check box decides
 * which of them WriteObject sends. Object picks the input or counter channel by the page's type
 * code, and reading, clicking and writing go through it. The check box state is written on the
 * click, while the rest waits for WriteObject.
 */
#include "sheets/scaling_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/ranges_units.h"
#include "ui/display_com_error.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "User Units property is a name that is associated with the MX+B scaling. Often an application will scale the "
    "input data to something more meaning such Widgets, apples, etc. For more information regarding the MX+B and "
    "associated properties please refer to the Quendo help file.";
}  // namespace

ScalingPage::ScalingPage() : ModelPage("Scaling", kNotes) {
  Place(new QGroupBox(QStringLiteral("Scaling Parameters")), QRect(7, 91, 211, 101));
  PlacePrompt(QRect(18, 111, 45, 9), "Units:");
  unitsEdit_ = Place(new QLineEdit, QRect(65, 110, 47, 13));
  Place(new QLabel(QStringLiteral("Multiplier:")), QRect(18, 136, 45, 9));
  multiplierEdit_ = Place(new QLineEdit, QRect(65, 135, 47, 13));
  Place(new QLabel(QStringLiteral("Offset:")), QRect(21, 161, 42, 9));
  offsetEdit_ = Place(new QLineEdit, QRect(65, 160, 47, 13));
  Place(new QLabel(QStringLiteral("Supported Units")), QRect(121, 100, 61, 10));
  supportedUnits_ = Place(new QComboBox, QRect(122, 110, 88, 14));
  userScaling_ = Place(new QCheckBox(QStringLiteral("Enabled mx+b values")), QRect(123, 160, 88, 12));

  for (QLineEdit* edit : {unitsEdit_, multiplierEdit_, offsetEdit_}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  QObject::connect(supportedUnits_, &QComboBox::activated, this, [this] { UserChanged(); });
  // The slots above merely mark the page as changed; this one calls the model, hence the guard,
  // since Qt does not support exceptions leaving a slot.
  QObject::connect(userScaling_, &QCheckBox::clicked, this, [this] { ui::GuardSlot([this] { OnUserScalingClicked(); }); });
}

void ScalingPage::SetChannel(const CComPtr<IScannable>& channel) { channel_ = com::Query<IInputChannel>(channel); }

// nullopt means the type code selects no channel; callers test for it before using the pointer.
std::optional<CComPtr<IScannable>> ScalingPage::Object() const {
  if (m_nType == kInputChannel) return CComPtr<IScannable>(channel_.Get());
  if (m_nType == kCounterChannel) return counterChannel_;
  return std::nullopt;
}

void ScalingPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*unitsEdit_, units_);
  exchange.Text(*multiplierEdit_, multiplier_);
  exchange.Text(*offsetEdit_, offset_);
}

void ScalingPage::EnableUserScaling(bool enabled) {
  for (QLineEdit* edit : {unitsEdit_, multiplierEdit_, offsetEdit_}) edit->setEnabled(enabled);
}

void ScalingPage::ReadObject() {
  // Emptied before the early return, so that a page without an object does not keep old units.
  supportedUnits_->clear();
  const std::optional<CComPtr<IScannable>> object = Object();
  if (!object) return;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  MODEL_CALL(*object, get_EnableUserScaling(&enabled));
  userScaling_->setChecked(enabled != VARIANT_FALSE);
  EnableUserScaling(enabled != VARIANT_FALSE);
  CComBSTR label;
  MODEL_CALL(*object, get_UnitsLabel(&label));
  // Label, multiplier and offset go to members and reach the edits at the next exchange; the check
  // box and list are set directly.
  units_ = label.ToUtf8();
  MODEL_CALL(*object, get_UserM(&multiplier_));
  MODEL_CALL(*object, get_UserB(&offset_));
  CComPtr<ISupportedUnits> units;
  MODEL_CALL(*object, get_SupportedUnits(&units));
  LONG count = 0;
  MODEL_CALL(units, get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<ISupportedUnit> unit;
    MODEL_CALL(units, get_Item(i + 1, &unit));
    CComBSTR name;
    MODEL_CALL(unit, get_Name(&name));
    const std::string text = name.ToUtf8();
    supportedUnits_->addItem(QString::fromStdString(text));  // the first entry is selected when added
    // Each unit adds one row, so i is also its row. A label matching no unit, such as "Widgets",
    // leaves the first entry selected.
    if (text == units_) supportedUnits_->setCurrentIndex(static_cast<int>(i));
  }
}

// The check box writes the model at once, Apply or not.
void ScalingPage::OnUserScalingClicked() {
  UpdateData(true);
  if (const std::optional<CComPtr<IScannable>> object = Object()) {
    const bool enabled = userScaling_->isChecked();
    EnableUserScaling(enabled);
    MODEL_CALL(*object, put_EnableUserScaling(enabled ? VARIANT_TRUE : VARIANT_FALSE));
    WroteAtOnce();
    supportedUnits_->setEnabled(!enabled);
  }
  // The values that go with the new state still wait for WriteObject, so the page also counts as
  // changed.
  UserChanged();
}

void ScalingPage::WriteObject() {
  const std::optional<CComPtr<IScannable>> object = Object();
  if (!object) return;
  // The enable flag is not sent here, as the click already wrote it. The return keeps a supported
  // unit from being selected over the user's own scaling.
  if (userScaling_->isChecked()) {
    MODEL_CALL(*object, put_UnitsLabel(CComBSTR::FromUtf8(units_)));
    MODEL_CALL(*object, put_UserM(multiplier_));
    MODEL_CALL(*object, put_UserB(offset_));
    return;
  }
  CComPtr<ISupportedUnits> units;
  MODEL_CALL(*object, get_SupportedUnits(&units));
  CComPtr<ISupportedUnit> unit;
  // The list was filled in collection order, so row 0 is item 1.
  MODEL_CALL(units, get_Item(supportedUnits_->currentIndex() + 1, &unit));
  MODEL_CALL(unit, SetAsSelectedUnits());
}

}  // namespace explorer::sheets
