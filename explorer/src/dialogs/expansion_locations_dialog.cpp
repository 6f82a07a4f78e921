/*
 * Fills three dependent lists from a device's catalogues and answers with the values behind the
 * chosen entries. Control flows downwards: the type list is filled once when the dialog opens, a
 * change of type refills the primary list, and that in turn refills the secondary one. Two flags,
 * each cleared at the start of the refill that may set it, record that a list has nothing to
 * offer, and OK does nothing while either is set. Model errors are caught at each refill, so one
 * failed read does not stop the rest of the chain.
 */
#include "dialogs/expansion_locations_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <stdexcept>

#include "quendo/catalogues.h"
#include "ui/display_com_error.h"
#include "ui/services/message_box.h"

namespace explorer {

namespace {

constexpr int kTypeList = 1105;
constexpr int kPrimaryList = 1101;
constexpr int kSecondaryList = 1102;
constexpr int kSecondaryLabel = 1104;
// Reaches the caller for a list left without entries, such as both location lists for a timer.
constexpr LONG kNoSelection = -1;

// The box shown, captioned with the device's name, when the device has
// nothing of the kind; indexed by the kind.
constexpr std::array<const char*, 5> kNothingOfKind{
    "Sorry, No Analog Inputs available for this device...",
    "Sorry, No Analog Outputs available for this device...",
    "Sorry, No Digital I/O available for this device...",
    "Sorry, No Counter Inputs available for this device...",
    "Sorry, No Timer Outputs available for this device...",
};

// The device's catalogue of what can be added for `kind`: the type list.
std::vector<NamedValue> TypeEntries(IDevice* device, ExpansionKind kind) {
  switch (kind) {
    case ExpansionKind::AnalogInput: {
      CComPtr<ISupportedAnalogInputs> types;
      com::ThrowIfFailed(device->get_SupportedAnalogInputs(&types), device);
      return NamedValues(types, &ISupportedAnalogInput::get_AnalogInputType);
    }
    case ExpansionKind::AnalogOutput: {
      CComPtr<ISupportedAnalogOutputs> types;
      com::ThrowIfFailed(device->get_SupportedAnalogOutputs(&types), device);
      return NamedValues(types, &ISupportedAnalogOutput::get_AnalogOutputType);
    }
    case ExpansionKind::DigitalIO: {
      CComPtr<ISupportedDigitalIOs> types;
      com::ThrowIfFailed(device->get_SupportedDigitalIOs(&types), device);
      return NamedValues(types, &ISupportedDigitalIO::get_DigitalIOType);
    }
    case ExpansionKind::Counter: {
      CComPtr<ISupportedCounters> types;
      com::ThrowIfFailed(device->get_SupportedCounters(&types), device);
      return NamedValues(types, &ISupportedCounter::get_CounterType);
    }
    case ExpansionKind::Timer: {
      // A timer has no types to choose from: its free positions fill the type list, and the chosen
      // one is answered as selType, with -1 for both locations.
      CComPtr<IAvailableTimerPositions> positions;
      com::ThrowIfFailed(device->get_AvailableTimerPositions(&positions), device);
      return NamedValues(positions, &ITimerPosition::get_TimerPosition);
    }
  }
  // Reached only with a value outside the enum, which OnInitDialog refuses before it calls here.
  return {};
}

CComPtr<IAvailableBaseChannels> BaseChannels(IDevice* device) {
  CComPtr<IAvailableBaseChannels> places;
  com::ThrowIfFailed(device->get_AvailableBaseChannels(&places), device);
  return places;
}
CComPtr<IAvailableBaseAddresses> BaseAddresses(IDevice* device) {
  CComPtr<IAvailableBaseAddresses> places;
  com::ThrowIfFailed(device->get_AvailableBaseAddresses(&places), device);
  return places;
}

// The module positions still free at the chosen base channel or address.
template <class Place>
std::vector<NamedValue> ModulePositions(Place* place) {
  CComPtr<IAvailableModulePositions> positions;
  com::ThrowIfFailed(place->get_AvailableModulePositions(&positions), place);
  return NamedValues(positions, &IModulePosition::get_ModulePosition);
}

// Appends without clearing, so a list that is refilled must be cleared by the caller. The value is
// stored as a LONG because SelectedValue reads it back as one.
void Fill(QComboBox& list, const std::vector<NamedValue>& entries) {
  for (const NamedValue& entry : entries) list.addItem(QString::fromStdString(entry.name), QVariant::fromValue(entry.value));
}

// "Empty" (item data 0), selected.
void PutEmpty(QComboBox& list) {
  // The 0 tells "Empty" apart from the -1 of a list that has no entry at all.
  list.addItem(QStringLiteral("Empty"), QVariant::fromValue(LONG{0}));
  list.setCurrentIndex(0);
}

void SelectFirst(QComboBox& list) {
  if (list.count() > 0) list.setCurrentIndex(0);
}

LONG SelectedValue(const QComboBox& list) {
  return list.currentIndex() < 0 ? kNoSelection : list.currentData().value<LONG>();
}

}  // namespace

// The device and kind must be set before DoModal, since OnInitDialog reads both. The three answers
// stay -1 unless OnOK accepts.
ExpansionLocationChoice RunExpansionLocationsDialog(IDevice* device, ExpansionKind kind, QWidget* parent) {
  CExpansionLocationsDlg dialog(parent);
  dialog.m_pDevice = device;
  dialog.m_nKind = kind;
  const int result = dialog.DoModal();
  return {result, dialog.m_nSelType, dialog.m_nPrimary, dialog.m_nSecondary};
}

CExpansionLocationsDlg::CExpansionLocationsDlg(QWidget* parent)
    : TemplateDialog("Available Expansion Locations", QSize(308, 199), parent) {
  auto* ok = Place(new QPushButton(QStringLiteral("OK")), QRect(71, 176, 50, 14), ui::IDOK);
  ok->setDefault(true);
  auto* cancel = Place(new QPushButton(QStringLiteral("Cancel")), QRect(125, 176, 50, 14), ui::IDCANCEL);
  PlaceGroup("Options", QRect(7, 3, 167, 54));
  Place(new QLabel(QStringLiteral("Type:")), QRect(16, 18, 109, 10), 1106);
  // A drop-down list's rectangle includes its dropped list; the closed box
  // keeps the height of one line.
  typeCombo_ = Place(new QComboBox, QRect(16, 30, 112, 12), kTypeList);
  PlaceGroup("Locations", QRect(7, 61, 167, 105));
  Place(new QLabel(QStringLiteral("Primary:")), QRect(17, 76, 109, 10), 1103);
  primaryCombo_ = Place(new QComboBox, QRect(17, 89, 150, 12), kPrimaryList);
  secondaryLabel_ = Place(new QLabel(QStringLiteral("Secondary:")), QRect(17, 120, 109, 10), kSecondaryLabel);
  secondaryCombo_ = Place(new QComboBox, QRect(17, 131, 150, 12), kSecondaryList);
  PlacePicture(227, QRect(180, 7, 120, 185), 1391);

  connect(ok, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnOK(); }); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated comes only from a pick by the user, not from setCurrentIndex; code that selects an
  // entry itself must therefore call the next handler, as OnInitDialog and OnSelChangeType do.
  connect(typeCombo_, &QComboBox::activated, this, [this] { ui::GuardSlot([this] { OnSelChangeType(); }); });
  connect(primaryCombo_, &QComboBox::activated, this, [this] { ui::GuardSlot([this] { OnSelChangePrimary(); }); });
}

bool CExpansionLocationsDlg::OnInitDialog() {
  // The kind indexes kNothingOfKind below, so its range is checked first. A negative kind becomes
  // a huge unsigned number and is refused by the same test.
  const auto kind = static_cast<std::size_t>(m_nKind);
  if (kind >= kNothingOfKind.size()) throw std::invalid_argument("unknown kind of expansion to add");
  std::vector<NamedValue> types;
  if (!ui::CatchComError([&] { types = TypeEntries(m_pDevice, m_nKind); })) return false;
  Fill(*typeCombo_, types);
  if (types.empty()) {
    std::string caption;
    // Guarded separately from the catalogue read: if the name cannot be read, the box still
    // appears, with an empty caption.
    ui::CatchComError([&] { caption = NameOf(m_pDevice); });
    ui::MessageBox(this, kNothingOfKind[kind], caption, ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
  }
  typeCombo_->setCurrentIndex(0);
  OnSelChangeType();
  return true;
}

void CExpansionLocationsDlg::OnSelChangeType() {
  primaryCombo_->clear();
  m_bNoLocation = false;
  // Only the fill is guarded. After a model error the steps below still run, so the secondary list
  // does not keep entries that belong to the previous type.
  ui::CatchComError([this] { FillPrimary(); });
  SelectFirst(*primaryCombo_);
  OnSelChangePrimary();
}

// The free places of the chosen type; none: "Empty", and OK is refused.
void CExpansionLocationsDlg::FillPrimary() {
  const LONG type = SelectedValue(*typeCombo_);
  std::vector<NamedValue> places;
  switch (m_nKind) {
    case ExpansionKind::AnalogInput:
    case ExpansionKind::AnalogOutput: {
      const CComPtr<IAvailableBaseChannels> channels = BaseChannels(m_pDevice);
      // The type narrows the catalogue to the places that suit it. FillSecondary fetches the
      // catalogue from the device again without setting the type, so it relies on the type put
      // here still being in force.
      com::ThrowIfFailed(channels->put_AnalogIOType(static_cast<AnalogIOType>(type)), channels);
      places = NamedValues(channels, &IBaseChannel::get_BaseChannel);
      break;
    }
    case ExpansionKind::DigitalIO: {
      const CComPtr<IAvailableBaseAddresses> addresses = BaseAddresses(m_pDevice);
      com::ThrowIfFailed(addresses->put_DigitalIOType(static_cast<DigitalIOType>(type)), addresses);
      places = NamedValues(addresses, &IBaseAddress::get_BaseAddress);
      break;
    }
    case ExpansionKind::Counter: {
      // A counter is placed by its position alone, so the secondary list has no use.
      secondaryCombo_->setEnabled(false);
      CComPtr<IAvailableCounterPositions> positions;
      com::ThrowIfFailed(m_pDevice->get_AvailableCounterPositions(&positions), m_pDevice);
      com::ThrowIfFailed(positions->put_CounterType(static_cast<DeviceCounterType>(type)), positions);
      places = NamedValues(positions, &ICounterPosition::get_CounterPosition);
      break;
    }
    case ExpansionKind::Timer:
      secondaryCombo_->setEnabled(false);
      primaryCombo_->setEnabled(false);
      // Leaves before the check for free places: both location lists are empty for a timer, yet
      // m_bNoLocation stays false and OK is accepted.
      return;
  }
  // False for a counter, whose secondary list must stay disabled when the primary one is enabled
  // below. Timers have already returned.
  const bool modules = m_nKind != ExpansionKind::Counter;
  if (places.empty()) {
    PutEmpty(*primaryCombo_);
    primaryCombo_->setEnabled(false);
    // A digital I/O leaves the module list as it was.
    if (m_nKind == ExpansionKind::AnalogInput || m_nKind == ExpansionKind::AnalogOutput) secondaryCombo_->setEnabled(false);
    m_bNoLocation = true;
    return;
  }
  Fill(*primaryCombo_, places);
  primaryCombo_->setEnabled(true);
  if (modules) secondaryCombo_->setEnabled(true);
}

// Runs after a pick by the user and at the end of each change of type, also when the primary list
// holds only "Empty".
void CExpansionLocationsDlg::OnSelChangePrimary() {
  secondaryCombo_->clear();
  noModulePosition_ = false;
  ui::CatchComError([this] {
    FillSecondary();
    SelectFirst(*secondaryCombo_);
  });
}

// The module positions still free at the chosen base channel or address.
void CExpansionLocationsDlg::FillSecondary() {
  std::vector<NamedValue> positions;
  // The primary list was filled in catalogue order and the catalogue counts from 1, so the third
  // entry, index 2, is item 3. This holds only while the catalogue offers the same places as when
  // the list was filled.
  const LONG place = primaryCombo_->currentIndex() + 1;
  switch (m_nKind) {
    case ExpansionKind::AnalogInput:
    case ExpansionKind::AnalogOutput: {
      const CComPtr<IAvailableBaseChannels> channels = BaseChannels(m_pDevice);
      // With no places the primary list shows "Empty" at index 0, which would ask for item 1 of an
      // empty catalogue. Leaving the switch here puts "Empty" in the secondary list too.
      if (CountOf(channels) < 1) break;
      secondaryCombo_->setEnabled(true);
      positions = ModulePositions(ItemOf(channels, place).Get());
      break;
    }
    case ExpansionKind::DigitalIO: {
      const CComPtr<IAvailableBaseAddresses> addresses = BaseAddresses(m_pDevice);
      if (CountOf(addresses) < 1) break;
      secondaryCombo_->setEnabled(true);
      positions = ModulePositions(ItemOf(addresses, place).Get());
      break;
    }
    case ExpansionKind::Counter:
    case ExpansionKind::Timer:
      // The secondary list stays without entries, so OK answers -1 for it; noModulePosition_ stays
      // false and does not hold OK back.
      return;
  }
  if (positions.empty()) {
    PutEmpty(*secondaryCombo_);
    secondaryCombo_->setEnabled(false);
    // Every type has at least one module position on a free place: none
    // left means the place is full.
    noModulePosition_ = !m_bNoLocation;
    return;
  }
  Fill(*secondaryCombo_, positions);
}

// Refuses silently and leaves the dialog open while there is no place to answer with. Otherwise it
// copies the item data of all three lists before closing, as the caller reads the members after
// DoModal.
void CExpansionLocationsDlg::OnOK() {
  if (m_bNoLocation || noModulePosition_) return;
  m_nSelType = SelectedValue(*typeCombo_);
  m_nPrimary = SelectedValue(*primaryCombo_);
  m_nSecondary = SelectedValue(*secondaryCombo_);
  // Calls the base class by name: accept() is overridden to call OnOK and would recurse without
  // end.
  QDialog::accept();
}

}  // namespace explorer
