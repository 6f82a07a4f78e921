/*
 * Carries a device's clock, buffer, idle and lock settings between the device object and the
 * page's controls. ReadObject gets the properties, mostly into members, DoDataExchange moves those
 * between members and boxes, and WriteObject puts them back. The clock source, the option card and
 * the calibration check box bypass the exchange: their state stays in the controls, where
 * WriteObject reads it. SetObject has to supply the device first, since reading, writing and the
 * type lookup query it. The tremolux_ flag, fixed at construction, decides which controls exist
 * and so which branches may touch them.
 */
#include "sheets/device_options_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "com/model_client.h"
#include "sheets/model_property.h"
#include "ui/display_com_error.h"
#include "ui/services/file_dialog.h"
#include "ui/services/message_box.h"
#include "ui/services/services.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes =
    "The Manual Lock property prevents Quendo from closing devices between operations. Openning and closing devices "
    "allows other programs access to devices. The side-effect of closing devices is that some hardware will reset. "
    "Set Manual Lock when performing asynchronous actions such as setting Analog Outputs, reading or writing Digial "
    "I/O, etc.";

struct ClockEntry {
  const char* text;
  DeviceClockSource source;
};
constexpr ClockEntry kClockSources[] = {
    {"External", dcsExternal}, {"Internal", dcsInternal}, {"Master", dcsMaster}, {"Slave", dcsSlave}};

// The models with an external clock divisor, and whether the page writes it.
struct DivisorModel {
  DeviceType type;
  PropertyReader read;
  PropertyWriter write;  // null: shown, never written
};
using PelmoraDivisor = Property<IPelmora2000, &IPelmora2000::get_ExternalClockDivisor,
                                &IPelmora2000::put_ExternalClockDivisor>;
using Tremolux512ADivisor = Property<ITremolux512A, &ITremolux512A::get_ExternalClockDivisor,
                                     &ITremolux512A::put_ExternalClockDivisor>;
using Tremolux516ADivisor = Property<ITremolux516A, &ITremolux516A::get_ExternalClockDivisor,
                                     &ITremolux516A::put_ExternalClockDivisor>;
using Tqm41Divisor = Property<ITqm41, &ITqm41::get_ExternalClockDivisor, &ITqm41::put_ExternalClockDivisor>;
using Tqm40Divisor = Property<ITqm40, &ITqm40::get_ExternalClockDivisor, &ITqm40::put_ExternalClockDivisor>;
// A type without a row has no divisor: ReadObject then disables the edit for External and Slave,
// and WriteClockSource turns those sources down.
constexpr DivisorModel kDivisorModels[] = {
    {dtPelmora2000, PelmoraDivisor::Read, PelmoraDivisor::Write},
    {dtTremolux512A, Tremolux512ADivisor::Read, nullptr},
    {dtTremolux516A, Tremolux516ADivisor::Read, Tremolux516ADivisor::Write},
    {dtTqm41, Tqm41Divisor::Read, Tqm41Divisor::Write},
    {dtTqm40, Tqm40Divisor::Read, Tqm40Divisor::Write},
};

const DivisorModel* DivisorModelOf(DeviceType type) {
  for (const DivisorModel& model : kDivisorModels) {
    if (model.type == type) return &model;
  }
  return nullptr;
}

// The position is the radio button's id and also the number cast to TremoluxOption, so the order
// must follow that enum: the button for PGA, id 1, puts option 1.
constexpr const char* kOptionCards[] = {"None", "PGA", "Tqm11 SSH", "Tqm12 LPF", "Tqm13 LPF with SSH"};

// VARIANT_TRUE is -1, so the 0 or 1 of a check box is mapped and not simply cast.
VARIANT_BOOL Bool(int value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

std::unique_ptr<DeviceOptionsPage> DeviceOptionsPage::Options() {
  return std::unique_ptr<DeviceOptionsPage>(new DeviceOptionsPage(false));
}

std::unique_ptr<DeviceOptionsPage> DeviceOptionsPage::TremoluxOptions() {
  return std::unique_ptr<DeviceOptionsPage>(new DeviceOptionsPage(true));
}

DeviceOptionsPage::DeviceOptionsPage(bool tremolux)
    : ModelPage("Options", tremolux ? "" : kNotes), tremolux_(tremolux) {
  Place(new QGroupBox(QStringLiteral("Clock Source")), QRect(7, 91, 105, 46));
  clockSource_ = Place(new QComboBox, QRect(14, 103, 90, 14));
  Place(new QLabel(QStringLiteral("Clock Divisor")), QRect(12, 122, 52, 9));
  divisorEdit_ = Place(new QLineEdit, QRect(66, 120, 40, 12));
  divisorEdit_->setEnabled(false);
  Place(new QLabel(QStringLiteral("Buffer Size:")), QRect(120, 95, 45, 9));
  bufferEdit_ = Place(new QLineEdit, QRect(168, 93, 48, 12));
  autoSizeBox_ = Place(new QCheckBox(QStringLiteral("AutoSizeBuffers")), QRect(120, 110, 96, 10));
  Place(new QLabel(QString::fromUtf8(tremolux ? "IdleInterval:" : "Idle Interval")), QRect(120, 126, 45, 9));
  idleEdit_ = Place(new QLineEdit, QRect(168, 124, 48, 12));
  lockBox_ = Place(new QCheckBox(QString::fromUtf8(tremolux ? "Lock Device" : "Manual Lock")),
                   QRect(120, 140, 96, 10));
  for (const ClockEntry& entry : kClockSources) {
    clockSource_->addItem(QString::fromUtf8(entry.text), QVariant::fromValue(static_cast<int>(entry.source)));
  }

  // Qt emits activated for a choice by the user, not for setCurrentIndex, so selecting the source
  // in ReadObject reports no change. On the Tremolux page the handler leaves the divisor edit as
  // ReadObject set it.
  QObject::connect(clockSource_, &QComboBox::activated, this, [this] {
    const int source = clockSource_->currentData().toInt();
    if (!tremolux_) divisorEdit_->setEnabled(source == dcsExternal || source == dcsSlave);
    UserChanged();
  });
  // Unlike textChanged, textEdited is not emitted for setText, so text set by the program does not
  // count as an edit.
  for (QLineEdit* edit : {divisorEdit_, bufferEdit_, idleEdit_}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  for (QCheckBox* box : {autoSizeBox_, lockBox_}) {
    QObject::connect(box, &QCheckBox::clicked, this, [this] { UserChanged(); });
  }
  if (!tremolux_) return;

  Place(new QGroupBox(QStringLiteral("Optional Internal Cards")), QRect(7, 139, 105, 53));
  optionCards_ = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    // Rows are 9 units apart: the fifth starts at 147 + 9 * 4 = 183 and ends at 192, the bottom
    // edge of the group box at 139 + 53. A sixth card would need a new layout.
    auto* button = Place(new QRadioButton(QString::fromUtf8(kOptionCards[i])), QRect(12, 147 + 9 * i, 98, 9));
    optionCards_->addButton(button, i);
  }
  QObject::connect(optionCards_, &QButtonGroup::idClicked, this, [this] { UserChanged(); });
  preStartBox_ = Place(new QCheckBox(QStringLiteral("Enable Pre-Start Rate")), QRect(120, 153, 96, 10));
  Place(new QLabel(QStringLiteral("PreStartScanRate:")), QRect(120, 166, 64, 9));
  preStartEdit_ = Place(new QLineEdit, QRect(186, 164, 30, 12));
  QObject::connect(preStartEdit_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  calibrationBox_ = Place(new QCheckBox(QStringLiteral("Enable Cal. File")), QRect(120, 180, 70, 10));
  browse_ = Place(new QPushButton(QStringLiteral("...")), QRect(194, 178, 22, 13));
  browse_->setEnabled(false);
  Place(new QLabel(QStringLiteral("Calibration File")), QRect(14, 17, 198, 9));
  calibrationPath_ = Place(new QLabel, QRect(14, 28, 198, 9));
  QObject::connect(calibrationBox_, &QCheckBox::clicked, this, [this](bool checked) {
    browse_->setEnabled(checked);
    UserChanged();
  });
  QObject::connect(browse_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { ChooseCalibrationFile(); }); });
}

DeviceType DeviceOptionsPage::Type() const {
  DeviceType type = dtUnknown;
  MODEL_CALL(com::Query<IDeviceNoExpansion>(device_), get_DeviceType(&type));
  return type;
}

void DeviceOptionsPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Check(*lockBox_, manualLock_);
  exchange.Text(*idleEdit_, idleInterval_);
  exchange.Text(*divisorEdit_, divisor_);
  exchange.Text(*bufferEdit_, bufferSize_);
  exchange.Check(*autoSizeBox_, autoSize_);
  if (!tremolux_) return;
  exchange.Check(*preStartBox_, enablePreStart_);
  exchange.Text(*preStartEdit_, preStartRate_);
  if (!exchange.SaveAndValidate()) calibrationPath_->setText(QString::fromStdString(calibrationFile_));
}

void DeviceOptionsPage::ReadObject() {
  const CComPtr<IDeviceNoExpansion> device = com::Query<IDeviceNoExpansion>(device_);
  VARIANT_BOOL flag = VARIANT_FALSE;
  MODEL_CALL(device, get_ManualLock(&flag));
  manualLock_ = flag != VARIANT_FALSE;
  MODEL_CALL(device, get_IdleInterval(&idleInterval_));
  // Shown when the source needs no divisor or the model has none.
  divisor_ = 1;
  DeviceClockSource source = dcsInternal;
  MODEL_CALL(device, get_ClockSource(&source));
  // Narrows the source to one of the four listed, so that findData finds an entry: Slave, External
  // and Master stay as they are, and a value outside the list becomes Internal.
  const DeviceClockSource shown = source == dcsExternal || source == dcsSlave
                                      ? (source == dcsSlave ? dcsSlave : dcsExternal)
                                      : (source == dcsMaster ? dcsMaster : dcsInternal);
  clockSource_->setCurrentIndex(clockSource_->findData(QVariant::fromValue(static_cast<int>(shown))));
  if (shown == dcsExternal || shown == dcsSlave) {
    const DivisorModel* model = DivisorModelOf(Type());
    divisorEdit_->setEnabled(model != nullptr);
    if (model) divisor_ = model->read(device_);
  }
  if (tremolux_) {
    const CComPtr<ITremolux> unit = com::Query<ITremolux>(device_);
    MODEL_CALL(unit, get_EnablePreStartScanRate(&flag));
    enablePreStart_ = flag != VARIANT_FALSE;
    MODEL_CALL(unit, get_PreStartScanRate(&preStartRate_));
    TremoluxOption option = trxoNone;
    MODEL_CALL(unit, get_Option(&option));
    // Button ids run from 0 to 4. button() returns null for an unknown id, so a value such as 5 or
    // -1 selects button 0, None, and no null pointer is used.
    optionCards_->button(option >= 0 && option <= 4 ? option : 0)->setChecked(true);
  }
  MODEL_CALL(device, get_AutoSizeBuffers(&flag));
  autoSize_ = flag != VARIANT_FALSE;
  MODEL_CALL(device, get_BufferSize(&bufferSize_));
}

// Puts the source first and then, for External or Slave, the divisor. When the device has no
// divisor row the user is told, the source is put to Internal, and the rest of WriteObject still
// runs.
void DeviceOptionsPage::WriteClockSource(const CComPtr<IDeviceNoExpansion>& device) {
  if (clockSource_->currentIndex() < 0) return;
  const auto source = static_cast<DeviceClockSource>(clockSource_->currentData().toInt());
  MODEL_CALL(device, put_ClockSource(source));
  if (source != dcsExternal && source != dcsSlave) return;
  const DivisorModel* model = DivisorModelOf(Type());
  if (!model) {
    ui::MessageBox(nullptr, "Invalid Clock Source for this device", "Brisel Error", ui::MB_OK);
    MODEL_CALL(device, put_ClockSource(dcsInternal));
    return;
  }
  if (model->write) model->write(device_, divisor_);
}

// The two pages put their shared properties in different orders, which matters when PutManualLock
// throws: on the Tremolux page the buffer settings and idle interval are then not yet written,
// while on the other page the lock comes last and they already are. Nothing written before is
// taken back here.
void DeviceOptionsPage::WriteObject() {
  const CComPtr<IDeviceNoExpansion> device = com::Query<IDeviceNoExpansion>(device_);
  WriteClockSource(device);
  if (tremolux_) {
    const CComPtr<ITremolux> unit = com::Query<ITremolux>(device_);
    MODEL_CALL(unit, put_EnablePreStartScanRate(Bool(enablePreStart_)));
    MODEL_CALL(unit, put_PreStartScanRate(preStartRate_));
    // The tick is not read from the device; it is a request. While it stays on, each write has the
    // unit read the file again.
    if (calibrationBox_->isChecked()) MODEL_CALL(unit, ReadCalFile(CComBSTR::FromUtf8(calibrationFile_)));
    const int option = optionCards_->checkedId();
    // checkedId is -1 when no button is checked; that goes out as 0, None.
    MODEL_CALL(unit, put_Option(static_cast<TremoluxOption>(option >= 0 ? option : 0)));
    PutManualLock(device);
    MODEL_CALL(device, put_AutoSizeBuffers(Bool(autoSize_)));
    MODEL_CALL(device, put_BufferSize(bufferSize_));
    MODEL_CALL(device, put_IdleInterval(idleInterval_));
    return;
  }
  MODEL_CALL(device, put_BufferSize(bufferSize_));
  MODEL_CALL(device, put_AutoSizeBuffers(Bool(autoSize_)));
  MODEL_CALL(device, put_IdleInterval(idleInterval_));
  PutManualLock(device);
}

// Reads the lock state first and returns when it already matches, so an unrelated change on the
// page does not open or close the unit.
void DeviceOptionsPage::PutManualLock(const CComPtr<IDeviceNoExpansion>& device) {
  VARIANT_BOOL locked = VARIANT_FALSE;
  MODEL_CALL(device, get_ManualLock(&locked));
  // The mask keeps the 16 bits of a VARIANT_BOOL, so -1 becomes 65535 and counts as locked. The
  // test yields 0 or 1 and is compared with an int, so manualLock_ must hold exactly 0 or 1.
  if (((locked & 0xFFFF) != 0) == manualLock_) return;
  // Locking opens the unit and unlocking closes it: a late unit takes
  // seconds for either. Given up, the device is left as it was.
  const std::string name = com::NameOf(CComPtr<IDeviceNoExpansion>(device)).ToUtf8();
  // The step holds a text, the call and a second call that puts the opposite value. With
  // manualLock_ at 1 the title begins with Locking, the text with Opening, the first call puts
  // VARIANT_TRUE and the second VARIANT_FALSE.
  const bool kept = CallUnit((manualLock_ ? "Locking " : "Unlocking ") + name,
                             {{(manualLock_ ? "Opening " : "Closing ") + name + "...",
                               [&] { MODEL_CALL(device, put_ManualLock(Bool(manualLock_))); },
                               [&] { MODEL_CALL(device, put_ManualLock(Bool(!manualLock_))); }}});
  if (!kept) throw PageStepCancelled{};
}

// Just keeps the chosen path; the unit reads the file in WriteObject, and only with the box
// ticked. When the dialog returns no path, nothing changes.
void DeviceOptionsPage::ChooseCalibrationFile() {
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Kind::Open;  // the chosen file exists
  request.title = "Select Calibration File";
  request.filter = "Tqm16 Cal Files (*.cal) | *.cal||";
  request.defaultExtension = "txt";
  if (std::optional<std::string> path = ui::CurrentServices().fileDialog->Run(request)) {
    calibrationFile_ = *path;
    UpdateData(false);
    UserChanged();
  }
}

std::optional<std::string> DeviceOptionsPage::HelpTopic() const {
  if (!tremolux_) return std::nullopt;
  switch (Type()) {
    case dtTremolux512:
    case dtTremolux512A:
      return "/Reference/Objects/Specific_Devices/Tremolux512.htm";
    case dtTremolux516:
    case dtTremolux516A:
      return "/Reference/Objects/Specific_Devices/Tremolux516.htm";
    case dtTremolux512H:
      return "/Reference/Objects/Specific_Devices/Tremolux512H.htm";
    default:
      return std::nullopt;
  }
}

}  // namespace explorer::sheets
