/*
 * Adds a signal source to a device by narrowing lists: device, kind of signal, hardware type,
 * primary location, secondary location. Each choice refills the lists below it, and the order
 * matters, because the secondary locations are looked up by the row of the primary one and under
 * the filter that ReadPrimary set. The kind is the row of the kind list, 0 to 4, and selects the
 * device collection to read. AddChosen passes the values stored behind the entries to the model;
 * ConfigureUnit instead lets a Tremolux unit configure itself. Both tell the control about the
 * outcome through events_.
 */
#include "dialogs/add_hardware_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "com/ccomvariant.h"
#include "dialogs/signal_sources.h"
#include "dialogs/tremolux_auto_config.h"
#include "model/model_get.h"
#include "names/display_names.h"
#include "quendo/analog_io.h"
#include "quendo/catalogues.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace lumetra {
namespace {

using Entry = AddHardwareDialog::Entry;

// By SignalKind: the caption when preselected, and the placeholder of an
// empty hardware list.
constexpr HardwareDialog::Captions kCaptions = {"Add Analog Input", "Add Analog Output", "Add Digital I/O",
                                              "Add Counter Input", "Add Timer Output"};
constexpr const char* kNoTypes[] = {"Unavailable", "Unavailable", "Unavailable", "Not Supported", "Not Supported"};

// The placeholder carries the value 0, so ValueOf has a number to return even for an empty list.
// Setting the index from code does not emit activated, which answers only to the user; each caller
// must therefore refill the dependent lists itself.
void Fill(QComboBox& list, const std::vector<Entry>& entries, const char* placeholder) {
  list.clear();
  for (const Entry& entry : entries) list.addItem(entry.text, QVariant::fromValue(static_cast<qlonglong>(entry.value)));
  if (entries.empty()) list.addItem(QString::fromLatin1(placeholder), QVariant::fromValue(0LL));
  list.setCurrentIndex(0);
}

long ValueOf(const QComboBox& list) { return static_cast<long>(list.currentData().toLongLong()); }

// The value type a getter hands out.
template <class Method>
struct OutValue;
// Matches a getter by its signature: for HRESULT get_X(long*) the type is long. A method of
// another shape finds only the undefined primary template and does not compile.
template <class C, class V>
struct OutValue<HRESULT (C::*)(V*)> {
  using type = V;
};

// Each item of a collection as an entry: its name and a value read from it.
template <class Coll, class Method>
std::vector<Entry> EntriesOf(const CComPtr<Coll>& collection, Method valueOf) {
  using Value = typename OutValue<Method>::type;
  std::vector<Entry> entries;
  for (long i = 1, n = CountOf(collection); i <= n; ++i) {
    const auto item = ItemOf(collection, i);
    // Enum values and plain numbers both become long here, so one Entry type serves every list.
    entries.push_back({NameOf(item), static_cast<long>(Get<Value>(item, valueOf))});
  }
  return entries;
}

}  // namespace

AddHardwareDialog::AddHardwareDialog(ControlDialogEvents events)
    : HardwareDialog(std::move(events), QStringLiteral("Add This Signal Type:"), kCaptions),
      primaryAddr_(new QComboBox()),
      secondaryAddr_(new QComboBox()),
      tremoTree_(new QPushButton(QStringLiteral("Tremolux Auto Configuration "))) {
  setWindowTitle(QStringLiteral("Add Hardware"));
  setObjectName(QStringLiteral("AddDialog"));
  primaryAddr_->setObjectName(QStringLiteral("PrimaryAddr"));
  secondaryAddr_->setObjectName(QStringLiteral("SecondaryAddr"));
  tremoTree_->setObjectName(QStringLiteral("TremoTree"));
  auto* add = new QPushButton(QStringLiteral("Add"));
  add->setObjectName(QStringLiteral("OKButton"));

  auto* locations = new QGroupBox(QStringLiteral("To Locations:"));
  auto* locationGrid = new QVBoxLayout(locations);
  locationGrid->addWidget(new QLabel(QStringLiteral("Primary:")));
  locationGrid->addWidget(primaryAddr_);
  locationGrid->addWidget(new QLabel(QStringLiteral("Secondary:")));
  locationGrid->addWidget(secondaryAddr_);
  auto* frame = new QGroupBox();
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("On This Device:")), 0, 0);
  grid->addWidget(acqDevices_, 1, 0);
  grid->addWidget(kindLabel_, 2, 0);
  grid->addWidget(deviceCollections_, 3, 0);
  grid->addWidget(new QLabel(QStringLiteral("Hardware:")), 4, 0);
  grid->addWidget(supportedDevices_, 5, 0);
  // The location box spans rows 0 to 5 of the second column, beside the three lists; row 6 is left
  // to the configuration button.
  grid->addWidget(locations, 0, 1, 6, 1);
  grid->addWidget(tremoTree_, 6, 0);
  auto* layout = new QGridLayout(this);
  layout->addWidget(frame, 0, 0, 1, 2);
  layout->addWidget(add, 1, 1, Qt::AlignRight);

  connect(supportedDevices_, &QComboBox::activated, this, [this] { FillLocations(); });
  connect(primaryAddr_, &QComboBox::activated, this, [this] { FillSecondary(); });
  connect(add, &QPushButton::clicked, this, [this] { AddChosen(); });
  connect(tremoTree_, &QPushButton::clicked, this, [this] { ConfigureUnit(); });
}

void AddHardwareDialog::NarrowToKind() { tremoTree_->hide(); }

void AddHardwareDialog::closeEvent(QCloseEvent* event) {
  ready_ = false;
  QDialog::closeEvent(event);
  if (events_.addSignalClose) events_.addSignalClose();
}

// The automatic configuration is offered for the Tremolux units it serves.
void AddHardwareDialog::SelectDevice(int position) {
  Reported([&] {
    // The list counts from 0 and the collection from 1, so row 0 is item 1. The reads and adds
    // that follow all work on device_.
    device_ = ItemOf(devices_, position + 1);
    const bool unit = IsAutoConfigurableTremolux(Get<DeviceType>(device_, &IDevice::get_DeviceType));
    // isVisibleTo tells whether the kind list would show once the dialog does, so the test also
    // works before the dialog is on screen, when isVisible would be false. With the kind list
    // hidden, the button stays hidden for every device.
    tremoTree_->setVisible(unit && deviceCollections_->isVisibleTo(this));
  });
  LoadKinds();
}

void AddHardwareDialog::FillTypes() {
  const int kind = deviceCollections_->currentIndex();
  if (kind < 0) return;
  std::vector<Entry> types;
  // ReadTypes returns its list only when it is complete. A failure halfway leaves types empty, and
  // the placeholder is shown instead of a partial list.
  Reported([&] { types = ReadTypes(kind); });
  Fill(*supportedDevices_, types, kNoTypes[kind]);
  FillLocations();
}

// The free locations for the chosen type; with none both lists say
// "Unavailable".
void AddHardwareDialog::FillLocations() {
  const int kind = deviceCollections_->currentIndex();
  if (kind < 0) return;
  std::vector<Entry> primary;
  Reported([&] { primary = ReadPrimary(kind, ValueOf(*supportedDevices_)); });
  Fill(*primaryAddr_, primary, "Unavailable");
  // Counters (3) and timers (4) have a single position and no module position below it, so their
  // secondary list holds just the placeholder.
  if (primary.empty() || kind >= 3) {
    Fill(*secondaryAddr_, {}, "Unavailable");
  } else {
    FillSecondary();
  }
}

void AddHardwareDialog::FillSecondary() {
  const int kind = deviceCollections_->currentIndex();
  if (kind < 0 || kind >= 3) return;
  std::vector<Entry> secondary;
  // Passes the row, not the stored value: row 2 of the primary list stands for item 3 of the
  // collection it was filled from. This works only while the collection still has the filter under
  // which that list was read.
  Reported([&] { secondary = ReadSecondary(kind, primaryAddr_->currentIndex()); });
  Fill(*secondaryAddr_, secondary, "Unavailable");
}

std::vector<Entry> AddHardwareDialog::ReadTypes(int kind) {
  std::vector<Entry> types;
  // Each type of the catalogue that the host does not keep out.
  const auto offer = [&types](const auto& catalogue, auto typeOf, auto nameOf, const auto& preDisplay) {
    using Type = typename OutValue<decltype(typeOf)>::type;
    for (long i = 1, n = CountOf(catalogue); i <= n; ++i) {
      const auto item = ItemOf(catalogue, i);
      Type type = Get<Type>(item, typeOf);
      bool cancel = false;
      if (preDisplay) preDisplay(&type, &cancel);
      if (cancel) continue;
      // Read a second time because the host was given a pointer to type and may have written to
      // it. Only its cancel flag has an effect; the listed type is the catalogue's own.
      const Type listed = Get<Type>(item, typeOf);
      types.push_back({nameOf(item, listed), static_cast<long>(listed)});
    }
  };
  const auto counterEvent = [this](auto* type, bool* cancel) {
    // The counter event takes a long, so the enum value is copied into one. What the host writes
    // there is dropped, while cancel goes straight through to the caller's flag.
    long asCounter = static_cast<long>(*type);
    if (events_.preDisplayCounter) events_.preDisplayCounter(&asCounter, cancel);
  };
  switch (kind) {
    case 0:
      offer(Get<CComPtr<ISupportedAnalogInputs>>(device_, &IDevice::get_SupportedAnalogInputs),
            &ISupportedAnalogInput::get_AnalogInputType, [](const auto&, AnalogInputType t) { return GetAnalogInputTypeName(t); },
            events_.preDisplayAnalogInput);
      break;
    case 1:
      offer(Get<CComPtr<ISupportedAnalogOutputs>>(device_, &IDevice::get_SupportedAnalogOutputs),
            &ISupportedAnalogOutput::get_AnalogOutputType,
            [](const auto&, AnalogOutputType t) { return GetAnalogOutputTypeName(t); }, events_.preDisplayAnalogOutput);
      break;
    case 2:
      offer(Get<CComPtr<ISupportedDigitalIOs>>(device_, &IDevice::get_SupportedDigitalIOs),
            &ISupportedDigitalIO::get_DigitalIOType, [](const auto&, DigitalIOType t) { return GetDigitalIOTypeName(t); },
            events_.preDisplayDigitalIO);
      break;
    case 3:
      // offer tests its handler for being set, which a capturing lambda does not support. The
      // std::function adds that test and fixes the pointer type for the generic lambda.
      offer(Get<CComPtr<ISupportedCounters>>(device_, &IDevice::get_SupportedCounters),
            &ISupportedCounter::get_CounterType, [](const auto&, DeviceCounterType t) { return GetCounterTypeName(t); },
            std::function<void(DeviceCounterType*, bool*)>(counterEvent));
      break;
    case 4:
      // Timer types go to the host through the counters' pre-display event.
      offer(Get<CComPtr<ISupportedTimerOutputs>>(device_, &IDevice::get_SupportedTimerOutputs),
            &ISupportedTimerOutput::get_TimerType, [](const auto& item, DeviceTimerType) { return NameOf(item); },
            std::function<void(DeviceTimerType*, bool*)>(counterEvent));
      break;
    default:
      break;
  }
  return types;
}

// The filters are set on the device's one collection object, so they hold
// for the secondary list and for the add as well.
std::vector<Entry> AddHardwareDialog::ReadPrimary(int kind, long type) const {
  switch (kind) {
    case 0:
    case 1: {
      const auto places = Get<CComPtr<IAvailableBaseChannels>>(device_, &IDevice::get_AvailableBaseChannels);
      // Has to precede the reading of the entries, which are then those for this type. Inputs and
      // outputs share the one collection, so the filter is set again on each call.
      Call(places, &IAvailableBaseChannels::put_AnalogIOType, static_cast<AnalogIOType>(type));
      return EntriesOf(places, &IBaseChannel::get_BaseChannel);
    }
    case 2: {
      const auto places = Get<CComPtr<IAvailableBaseAddresses>>(device_, &IDevice::get_AvailableBaseAddresses);
      Call(places, &IAvailableBaseAddresses::put_DigitalIOType, static_cast<DigitalIOType>(type));
      return EntriesOf(places, &IBaseAddress::get_BaseAddress);
    }
    case 3:
      // Positions are read without a filter; the chosen type plays no part for counters and
      // timers.
      return EntriesOf(Get<CComPtr<IAvailableCounterPositions>>(device_, &IDevice::get_AvailableCounterPositions),
                       &ICounterPosition::get_CounterPosition);
    case 4:
      return EntriesOf(Get<CComPtr<IAvailableTimerPositions>>(device_, &IDevice::get_AvailableTimerPositions),
                       &ITimerPosition::get_TimerPosition);
    default:
      return {};
  }
}

std::vector<Entry> AddHardwareDialog::ReadSecondary(int kind, int primaryPosition) const {
  const auto positionsOf = [primaryPosition](const auto& places) {
    // Without any place there is no item to ask for, and the empty result becomes the placeholder.
    if (CountOf(places) == 0) return std::vector<Entry>{};
    const auto place = ItemOf(places, primaryPosition + 1);
    using Place = std::remove_reference_t<decltype(*place.Get())>;
    // Base channels and base addresses are different interfaces with a getter of the same name.
    // Taking the interface from the pointer lets one lambda serve both.
    return EntriesOf(Get<CComPtr<IAvailableModulePositions>>(place, &Place::get_AvailableModulePositions),
                     &IModulePosition::get_ModulePosition);
  };
  if (kind == 2) return positionsOf(Get<CComPtr<IAvailableBaseAddresses>>(device_, &IDevice::get_AvailableBaseAddresses));
  return positionsOf(Get<CComPtr<IAvailableBaseChannels>>(device_, &IDevice::get_AvailableBaseChannels));
}

// The model judges the add (a placeholder's 0, a taken location) and a
// refusal is reported in its words; the control hears of an add, and
// rebuilds its display, only when one happened. The locations are read anew
// either way.
void AddHardwareDialog::AddChosen() {
  const int kind = deviceCollections_->currentIndex();
  if (kind < 0) return;
  const bool added = Reported([&] {
    // For a counter the secondary list holds its placeholder, so a type of value 1 at position 2
    // goes out as {3, 1, 2, 0}.
    AddSignalSource(device_, {kind, ValueOf(*supportedDevices_), ValueOf(*primaryAddr_), ValueOf(*secondaryAddr_)});
  });
  if (added && events_.addSignalApply) events_.addSignalApply();
  // The type list is not refilled here, so the chosen type stays selected for a further add.
  FillLocations();
}

// Configured: the control rebuilds and the host hears of new hardware, and
// the dialog is done. Not configured: the unit has its sources back, and the
// control's display is rebuilt from it all the same.
void AddHardwareDialog::ConfigureUnit() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool configured = Reported([&] { ConfigureFromUnit(device_); });
  // Override cursors are stacked, so the one set above needs exactly this one restore, on success
  // and on failure alike.
  QApplication::restoreOverrideCursor();
  if (!configured) {
    if (events_.displayChanged) events_.displayChanged();
    FillLocations();
    return;
  }
  if (events_.addSignalApply) events_.addSignalApply();
  // hide() sends no close event, so closeEvent does not run and the close has to be announced
  // here, after the apply.
  hide();
  if (events_.addSignalClose) events_.addSignalClose();
}

}  // namespace lumetra
