/*
 * Edits a counter channel's mode and runs operations on the counter directly. The mode lives only
 * in the combo box: ReadObject selects it there and WriteObject takes it from there, without
 * passing through DoDataExchange. The four buttons go through Operate, which hands the call to
 * CallUnit and reports whether it succeeded; a successful Read also puts its result in readValue_,
 * which the exchange then displays.
 */
#include "sheets/counter_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "com/model_call.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes = "For more information regarding this interface press the Help Button.";

struct ModeEntry {
  const char* text;
  CounterMode mode;
};
// The mode is stored as item data, so the order here affects only what the user sees.
constexpr ModeEntry kModes[] = {{"Pulse Count", cmPulseCount}, {"Pulse Rate", cmPulseRate}, {"Totalize", cmTotalize}};

// Units whose counters have no operations of their own.
constexpr DeviceType kWithoutOperations[] = {dtTremolux512, dtTremolux516, dtTremolux512H, dtTremolux516A,
                                             dtTremolux512A};

struct OperationButton {
  const char* text;
  QRect place;
};
// The order must match the indices used when the constructor connects the buttons: 0 starts, 1
// stops, 2 resets and 3 reads.
constexpr OperationButton kButtons[] = {{"Start", {122, 106, 40, 14}},
                                        {"Stop", {168, 106, 40, 14}},
                                        {"Reset", {122, 126, 40, 14}},
                                        {"Read", {168, 126, 40, 14}}};

}  // namespace

CounterPage::CounterPage() : ModelPage("Options", kNotes) {
  Place(new QGroupBox(QStringLiteral("Settings")), QRect(7, 91, 105, 101));
  Place(new QLabel(QStringLiteral("Counter Mode:")), QRect(14, 106, 60, 8));
  mode_ = Place(new QComboBox, QRect(14, 117, 90, 14));
  Place(new QGroupBox(QStringLiteral("Asynchronous Operation")), QRect(115, 91, 102, 101));
  for (std::size_t i = 0; i < operations_.size(); ++i) {
    operations_[i] = Place(new QPushButton(QString::fromUtf8(kButtons[i].text)), kButtons[i].place);
  }
  Place(new QLabel(QStringLiteral("Read Value:")), QRect(122, 150, 60, 8));
  value_ = Place(new QLineEdit, QRect(122, 161, 86, 12));
  value_->setReadOnly(true);
  QObject::connect(mode_, &QComboBox::activated, this, [this] { UserChanged(); });
  QObject::connect(operations_[0], &QPushButton::clicked, this,
                   [this] { Operate("Starting", [](ICounterChannel& channel) { return channel.Start(); }); });
  QObject::connect(operations_[1], &QPushButton::clicked, this,
                   [this] { Operate("Stopping", [](ICounterChannel& channel) { return channel.Stop(); }); });
  QObject::connect(operations_[2], &QPushButton::clicked, this,
                   [this] { Operate("Resetting", [](ICounterChannel& channel) { return channel.Reset(); }); });
  QObject::connect(operations_[3], &QPushButton::clicked, this, [this] {
    // The operation writes into this local, and readValue_ changes only once Operate reports
    // success. A failed read therefore leaves the previous value on display.
    FLOAT value = 0;
    if (!Operate("Reading", [&value](ICounterChannel& channel) { return channel.Read(&value); })) return;
    readValue_ = value;
    UpdateData(false);
  });
}

template <class Operation>
bool CounterPage::Operate(const char* doing, Operation operation) {
  // Stays false when an error ends the guarded block before CallUnit returns.
  bool done = false;
  ui::GuardSlot([&] {
    const CComPtr<ICounterChannel> channel = com::Query<ICounterChannel>(channel_);
    const std::string name = NameOf(channel);
    // The operation reaches the counter on its device: a late unit takes seconds.
    const auto operate = [&] { com::ThrowIfFailed(operation(*com::Use(channel)), channel); };
    // The inner parentheses build a std::string first, since two character pointers cannot be
    // added. For a channel named "C1", Start gives "Starting C1" as the title and "Starting C1..."
    // as the step.
    done = CallUnit(doing + (" " + name), {{doing + (" " + name + "..."), operate}});
  });
  UserChanged();
  return done;
}

void CounterPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*value_, readValue_);
}

void CounterPage::ReadObject() {
  mode_->clear();
  for (const ModeEntry& entry : kModes) mode_->addItem(entry.text, static_cast<int>(entry.mode));
  // The device is two levels above the channel: the channel's parent is the counter, whose parent
  // is asked for its device type.
  const CComPtr<ICounterChannel> channel = com::Query<ICounterChannel>(channel_);
  CComPtr<IVyxBase> counter;
  MODEL_CALL(channel, get_Parent(&counter));
  CComPtr<IVyxBase> device;
  MODEL_CALL(counter, get_Parent(&device));
  DeviceType type{};
  MODEL_CALL(com::Query<IDevice>(device), get_DeviceType(&type));
  // find returns the end of the table when the type is not in it, so unlisted devices get the
  // buttons enabled.
  const bool operations =
      std::find(std::begin(kWithoutOperations), std::end(kWithoutOperations), type) == std::end(kWithoutOperations);
  for (QPushButton* button : operations_) button->setEnabled(operations);
  value_->setEnabled(operations);
  CounterMode mode = cmPulseCount;
  MODEL_CALL(channel, get_Mode(&mode));
  const int position = mode_->findData(static_cast<int>(mode));
  // findData gives -1 for a mode missing from the list. Pulse Count is then selected, and a later
  // WriteObject would write that mode to the channel.
  mode_->setCurrentIndex(position < 0 ? mode_->findData(static_cast<int>(cmPulseCount)) : position);
}

void CounterPage::WriteObject() {
  const QVariant mode = mode_->currentData();
  // With no entry selected the item data is invalid, and the channel's mode is left alone.
  if (!mode.isValid()) return;
  MODEL_CALL(com::Query<ICounterChannel>(channel_), put_Mode(static_cast<CounterMode>(mode.toInt())));
}

std::optional<std::string> CounterPage::HelpTopic() const { return "/Reference/Objects/CounterChannel.htm"; }

}  // namespace explorer::sheets
