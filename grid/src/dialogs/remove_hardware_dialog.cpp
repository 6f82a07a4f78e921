/*
 * Lets the user go from device to kind to source and shows where the chosen source sits. Selecting
 * a device stores it and reloads the kinds, which reaches FillSources through FillForKind; that
 * reads the sources into sources_, fills the list from it and shows the first one's location. The
 * list rows, sources_ and the model's collection share one order, so a row number is enough to
 * name a source when its removal is requested. After the request the lists are filled through the
 * same chain again.
 */
#include "dialogs/remove_hardware_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "dialogs/signal_kinds.h"
#include "model/model_get.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace lumetra {
namespace {

// By SignalKind: the caption when preselected.
constexpr HardwareDialog::Captions kCaptions = {"Remove Analog Input", "Remove Analog Output", "Remove Digital I/O",
                                              "Remove Counter Input", "Remove Timer Output"};

// The value as the dialog shows a location: the number itself, in decimal.
template <class Value, class I, class Method>
QString LocationOf(const CComPtr<I>& source, Method method) {
  // Each location is read in its own try, so one that fails blanks only its own text. Without it
  // the exception would end ReadSources and the other sources of the kind would be lost too.
  try {
    return QString::number(static_cast<long>(Get<Value>(source, method)));
  } catch (const std::exception&) {
    return {};  // a location that cannot be read is left empty
  }
}

}  // namespace

RemoveHardwareDialog::RemoveHardwareDialog(ControlDialogEvents events)
    : HardwareDialog(std::move(events), QStringLiteral("Remove Signal Type:"), kCaptions),
      primary_(new QLabel()),
      secondary_(new QLabel()) {
  setWindowTitle(QStringLiteral("Remove Hardware"));
  setObjectName(QStringLiteral("RemoveDialog"));
  primary_->setObjectName(QStringLiteral("Primary"));
  secondary_->setObjectName(QStringLiteral("Secondary"));
  auto* remove = new QPushButton(QStringLiteral("Remove"));
  remove->setObjectName(QStringLiteral("OKButton"));

  auto* locations = new QGroupBox(QStringLiteral("From Locations"));
  auto* locationGrid = new QGridLayout(locations);
  locationGrid->addWidget(new QLabel(QStringLiteral("Primary:")), 0, 0, Qt::AlignRight);
  locationGrid->addWidget(primary_, 0, 1);
  locationGrid->addWidget(new QLabel(QStringLiteral(" Secondary:")), 1, 0, Qt::AlignRight);
  locationGrid->addWidget(secondary_, 1, 1);
  auto* frame = new QGroupBox();
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("On This Device:")), 0, 0);
  grid->addWidget(acqDevices_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Hardware")), 0, 1);
  grid->addWidget(supportedDevices_, 1, 1);
  grid->addWidget(kindLabel_, 2, 0);
  grid->addWidget(deviceCollections_, 3, 0);
  grid->addWidget(locations, 2, 1, 3, 1);
  auto* layout = new QGridLayout(this);
  layout->addWidget(frame, 0, 0, 1, 2);
  layout->addWidget(remove, 1, 1, Qt::AlignRight);

  connect(supportedDevices_, &QComboBox::activated, this, [this] { ShowLocation(); });
  connect(remove, &QPushButton::clicked, this, [this] { RequestRemoval(); });
}

void RemoveHardwareDialog::SelectDevice(int position) {
  // The model counts from 1 and the list from 0. device_ has to be set before LoadKinds, which
  // reads the new device's sources on its way through FillForKind.
  device_ = ItemOf(devices_, position + 1);
  LoadKinds();
}

// The current device's sources of the selected kind; "Empty" when it has
// none. A failure ends the list where it happened and is reported.
void RemoveHardwareDialog::FillSources() {
  const int kind = deviceCollections_->currentIndex();
  // The kind list has no selection while it is still empty, as when SetSignalKind runs before
  // SetInput; the sources are then read later through LoadKinds.
  if (kind < 0) return;
  supportedDevices_->clear();
  sources_.clear();
  Reported([&] { sources_ = ReadSources(kind); });
  for (const Source& source : sources_) supportedDevices_->addItem(source.name);
  if (sources_.empty()) supportedDevices_->addItem(QStringLiteral("Empty"));
  supportedDevices_->setCurrentIndex(0);
  ShowLocation();
}

// An empty list keeps the location shown last.
void RemoveHardwareDialog::ShowLocation() {
  const int position = supportedDevices_->currentIndex();
  // With only the "Empty" row shown, position is 0 and sources_ has size 0, so the row is not
  // taken for a source.
  if (position < 0 || position >= static_cast<int>(sources_.size())) return;
  primary_->setText(sources_[static_cast<std::size_t>(position)].primary);
  secondary_->setText(sources_[static_cast<std::size_t>(position)].secondary);
}

// Takes a snapshot of one kind's sources as text. The generic lambda does the counting and naming
// for all five collections, and each case supplies only the getters for its location, since the
// item interfaces differ.
std::vector<RemoveHardwareDialog::Source> RemoveHardwareDialog::ReadSources(int kind) const {
  std::vector<Source> sources;
  const auto each = [&sources](const auto& collection, auto locate) {
    const long count = CountOf(collection);
    for (long i = 1; i <= count; ++i) {
      const auto item = ItemOf(collection, i);
      // The secondary location starts as "0" for counters and timer outputs, whose cases set only
      // the primary; the other three overwrite it, with an empty text when the read fails.
      Source source{NameOf(item), {}, QStringLiteral("0")};
      locate(item, source);
      sources.push_back(source);
    }
  };
  switch (kind) {
    case 0:
      each(Get<CComPtr<IAnalogInputs>>(device_, &IDevice::get_AnalogInputs), [](const auto& item, Source& source) {
        source.primary = LocationOf<DeviceBaseChannel>(item, &IAnalogInputVirtual::get_BaseChannel);
        source.secondary = LocationOf<DeviceModulePosition>(item, &IAnalogInputVirtual::get_ModulePosition);
      });
      break;
    case 1:
      each(Get<CComPtr<IAnalogOutputs>>(device_, &IDevice::get_AnalogOutputs), [](const auto& item, Source& source) {
        source.primary = LocationOf<DeviceBaseChannel>(item, &IAnalogOutputVirtual::get_BaseChannel);
        source.secondary = LocationOf<DeviceModulePosition>(item, &IAnalogOutputVirtual::get_ModulePosition);
      });
      break;
    case 2:
      each(Get<CComPtr<IDigitalIOs>>(device_, &IDevice::get_DigitalIOs), [](const auto& item, Source& source) {
        source.primary = LocationOf<DeviceBaseAddress>(item, &IDigitalIOVirtual::get_BaseAddress);
        source.secondary = LocationOf<DeviceModulePosition>(item, &IDigitalIOVirtual::get_ModulePosition);
      });
      break;
    case 3:
      each(Get<CComPtr<ICounters>>(device_, &IDevice::get_Counters), [](const auto& item, Source& source) {
        source.primary = LocationOf<DeviceCounterPosition>(item, &ICounter::get_CounterPosition);
      });
      break;
    case 4:
      each(Get<CComPtr<ITimerOutputs>>(device_, &IDevice::get_TimerOutputs), [](const auto& item, Source& source) {
        source.primary = LocationOf<DeviceTimerPosition>(item, &ITimerOutput::get_TimerPosition);
      });
      break;
    default:
      break;
  }
  return sources;
}

// The control removes the source (and refreshes) before this returns; the
// lists are then read anew so a removed source is gone from them.
void RemoveHardwareDialog::RequestRemoval() {
  const int kind = deviceCollections_->currentIndex();
  // Both positions go out counted from 1: the second device and its third source are sent as 2 and
  // 3. The range check keeps the index within the five rows of kSignalKinds.
  if (kind >= 0 && kind <= 4 && events_.removeSignal)
    events_.removeSignal(kSignalKinds[kind].collection, acqDevices_->currentIndex() + 1,
                         supportedDevices_->currentIndex() + 1);
  // LoadKinds selects kind_ again, so a kind the user picked from the list gives way to the
  // preselected one, or to Analog Input.
  LoadKinds();
}

}  // namespace lumetra
