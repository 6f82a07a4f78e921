/*
 * Edits units on a printer port or on a network unit's expansion port, with a table row and the
 * stored type deciding how the page behaves. showRecord() lists the ports, selects one, fills the
 * types and then either queries the port's resources or, behind a network unit, hides those
 * controls. Choosing another port repeats the query, which for a new record also picks the
 * protocol. takeValues() turns the selections back into the record's numbers, and validate()
 * insists on an acceptable name and a selected port.
 */
#include "parallel_unit_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <cstdlib>

#include "applet/hardware_test.h"
#include "applet/notice.h"
#include "applet/resource_queries.h"
#include "kernel/os_family.h"
#include "port_lists.h"
#include "vorq/config_store/device_types.h"

namespace applet::gui {
namespace {

struct TypeItem {
  const char* text;
  int code;
};

constexpr TypeItem kPelmoraTypes[] = {
    {"Pelmora100", 0}, {"Pelmora112", 1}, {"Pelmora120", 2}, {"Pelmora200/260", 3}, {"Pelmora216", 4}};
constexpr TypeItem kPelmora2000Types[] = {{"Pelmora2000A/2000X", 23}, {"Tqm40", 32}, {"Tqm41", 33}};
constexpr TypeItem kPelmoraChildTypes[] = {{"Pelmora200/260", 3}, {"Pelmora216", 4}};
constexpr TypeItem kTremoluxTypes[] = {{"Tremolux512", 11}, {"Tremolux512A", 29}, {"Tremolux512H", 16},
                                       {"Tremolux516", 12}, {"Tremolux516A", 30}, {"Tqm40", 32},
                                       {"Tqm41", 33}};
constexpr TypeItem kKelthornTypes[] = {{"Kelthorn/66", 13}};

// The order is part of the stored format: the record's protocol is the position plus 1, so "ECP"
// at position 4 is stored as 5.
constexpr std::array<const char*, 6> kProtocols = {"Standard 4-bit", "Standard 8-bit", "SMC666 EPP",
                                                   "Fast EPP (Tqm20/21)", "ECP", "8-bit EPP"};
constexpr const char* kKelthornFastEpp = "Fast EPP (tqm/20/21)";

// These are the codes of kPelmora2000Types; a type added there has to be added here too, or the
// page would treat its units as older ones.
bool isPelmora2000Code(int code) { return code == 23 || code == 32 || code == 33; }

bool isTremoluxCode(int code) {
  constexpr int kCodes[] = {11, 16, 29, 12, 30, 4126, 4127};
  for (int c : kCodes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

// messageCaption also heads the message for a bad name, not just the one for a missing port.
struct ParallelUnitPage::Spec {
  ParallelPageKind kind;
  const char* caption;
  const char* portMessage;  // no port selected
  const char* messageCaption;
  bool selectPortByText;  // Kelthorn: "LPT%d"
};

namespace {

const ParallelUnitPage::Spec& specOf(ParallelPageKind kind);

}  // namespace

// The protocols are the same for any record and are added here. Port entries and types depend on
// the record and wait for showRecord(). spec_ may be a reference because the table it points into
// is static.
ParallelUnitPage::ParallelUnitPage(ParallelPageKind kind, SheetContext context)
    : FamilyPage(specOf(kind).caption, QSize(250, 206), context), spec_(specOf(kind)) {
  Place(new QGroupBox(QStringLiteral("Device Settings")), QRect(7, 7, 236, 78));
  Place(new QLabel(QStringLiteral("Device Name")), QRect(14, 20, 60, 8));
  Place(new QLabel(QStringLiteral("Device Type")), QRect(14, 36, 60, 8));
  portLabel_ = Place(new QLabel(QStringLiteral("Parallel Port")), QRect(14, 52, 60, 8));
  protocolLabel_ = Place(new QLabel(QStringLiteral("Protocol ")), QRect(14, 68, 60, 8));
  name_ = Place(new QLineEdit, QRect(80, 18, 155, 12));
  type_ = Place(new QComboBox, QRect(80, 34, 155, 12));
  port_ = Place(new QComboBox, QRect(80, 50, 155, 12));
  protocol_ = Place(new QComboBox, QRect(80, 66, 155, 12));
  resourcesGroup_ = Place(new QGroupBox(QStringLiteral("Device Properties and Resources")), QRect(7, 90, 236, 110));
  portInfo_ = Place(makePortInfoList(), QRect(14, 102, 222, 36));
  resources_ = Place(makeResourceList(), QRect(14, 142, 222, 52));
  name_->setObjectName("name");
  type_->setObjectName("type");
  port_->setObjectName("port");
  protocol_->setObjectName("protocol");
  name_->setMaxLength(63);
  for (std::size_t i = 0; i < kProtocols.size(); ++i) {
    // Kelthorn words this entry differently, but it keeps position 3 and so the stored number 4.
    const bool kelthornFastEpp = spec_.kind == ParallelPageKind::Kelthorn && i == 3;
    protocol_->addItem(QString::fromUtf8(kelthornFastEpp ? kKelthornFastEpp : kProtocols[i]));
  }
  connect(port_, &QComboBox::currentIndexChanged, this, [this] {
    // Until the page is initialised showRecord() does the query itself, so the handler leaves it
    // out.
    if (IsInitialized()) showPortResources();
    SetModified();
  });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    retitle();
    SetModified();
  });
  connect(protocol_, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
  connect(name_, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

namespace {

const ParallelUnitPage::Spec& specOf(ParallelPageKind kind) {
  static const ParallelUnitPage::Spec kSpecs[] = {
      {ParallelPageKind::Pelmora, "Pelmora Properties", "Parallel Port setting invalid", "Warning", false},
      {ParallelPageKind::Tremolux, "Tremolux Properties", "Invalid Parallel Port setting ", "Error", false},
      {ParallelPageKind::Kelthorn, "Kelthorn Properties", "Invalid Parallel Port setting ", "Error", true},
  };
  // The enum value is the index, so the rows must follow the order of ParallelPageKind.
  return kSpecs[static_cast<int>(kind)];
}

}  // namespace

bool ParallelUnitPage::childOfNetworkUnit() const { return behindNetworkUnit(record_); }

// The list follows the type in the record, not the one selected on the page. The Pelmora/2000 test
// comes first, so such a unit keeps its own list even behind a network unit, where older Pelmora
// units are cut down to two types.
void ParallelUnitPage::fillTypes() {
  std::span<const TypeItem> items;
  switch (spec_.kind) {
    case ParallelPageKind::Pelmora:
      items = isPelmora2000Code(record_.deviceType) ? std::span<const TypeItem>(kPelmora2000Types)
              : childOfNetworkUnit()                ? std::span<const TypeItem>(kPelmoraChildTypes)
                                                    : std::span<const TypeItem>(kPelmoraTypes);
      break;
    case ParallelPageKind::Tremolux:
      items = kTremoluxTypes;
      break;
    case ParallelPageKind::Kelthorn:
      items = kKelthornTypes;
      break;
  }
  type_->clear();
  for (const TypeItem& item : items) type_->addItem(QString::fromUtf8(item.text), item.code);
}

// On a 9x system a unit is driven by the VxD of its slot, whatever port the
// record names: an older unit's (PELMR0..3, KELTHN0..3) drives printer port
// slot + 1, a Tremolux or Pelmora/2000 unit's (TRMLUX0..3, PELMR2K0..3) the
// first printer port only. The page shows that port, fixed.
std::optional<int> ParallelUnitPage::portTheVxdDrives() {
  constexpr int kSlotsWithVxd = 4;
  // An expansion port belongs to the network unit and not to a printer port VxD, so children
  // choose their port freely even on 9x.
  if (kernel::CurrentOsFamily() != kernel::OsFamily::Windows9x || childOfNetworkUnit()) return std::nullopt;
  const int slot = store().currentSlot();
  // A slot outside 0..3 has no VxD here, and the page falls back to the port in the record.
  if (slot < 0 || slot >= kSlotsWithVxd) return std::nullopt;
  const bool portableUnit = spec_.kind == ParallelPageKind::Tremolux ||
                            (spec_.kind == ParallelPageKind::Pelmora && isPelmora2000Code(record_.deviceType));
  // The result counts from 0: an older unit in slot 2 gives 2, shown as LPT3, while a Tremolux in
  // the same slot gives 0, LPT1.
  return portableUnit ? 0 : slot;
}

void ParallelUnitPage::selectPort() {
  if (const std::optional<int> port = portTheVxdDrives()) {
    // If the computer lacks that port, findText() returns -1, nothing is selected and validate()
    // reports it.
    port_->setCurrentIndex(port_->findText(QStringLiteral("LPT%1").arg(*port + 1)));
    port_->setEnabled(false);
    return;
  }
  if (!spec_.selectPortByText) {
    // Here portIndex is a position in the list: with two entries, a stored 2 selects nothing.
    port_->setCurrentIndex(record_.portIndex < port_->count() ? record_.portIndex : -1);
    return;
  }
  // For Kelthorn portIndex is the LPT number less 1, whatever the position in the list, so 1 looks
  // for "LPT2".
  const int index = port_->findText(QStringLiteral("LPT%1").arg(record_.portIndex + 1));
  if (index >= 0) {
    port_->setCurrentIndex(index);
  } else if (record_.isNew) {
    // The first port the computer has; written at once.
    port_->setCurrentIndex(port_->count() > 0 ? 0 : -1);
    // The number behind "LPT" is what counts: a first entry "LPT2" gives 1, not 0. With no ports
    // at all the record gets 0.
    record_.portIndex = port_->count() > 0 ? port_->itemText(0).mid(3).toInt() - 1 : 0;
    writeThrough();
  }
}

void ParallelUnitPage::showRecord() {
  // Selects which port entries are asked for. The Pelmora page serves two families, 4 for
  // Pelmora/2000 types and 1 for the older ones.
  const int pageFamily = spec_.kind == ParallelPageKind::Tremolux   ? 3
                         : spec_.kind == ParallelPageKind::Kelthorn ? 2
                         : isPelmora2000Code(record_.deviceType)    ? 4
                                                                    : 1;
  // The blockers last to the end of the function, so the port and type handlers stay silent and
  // their work, the port query and the tab title, is called for explicitly below.
  const QSignalBlocker quietPort(port_);
  const QSignalBlocker quietType(type_);
  const QSignalBlocker quietProtocol(protocol_);
  name_->setText(QString::fromStdString(record_.aliasName));
  for (const std::string& entry : parallelPortEntries(store(), record_.aliasName, pageFamily))
    port_->addItem(QString::fromStdString(entry));
  // The ports must be listed before one can be selected, and the types before selectCode(). Both
  // come before showPortResources(), which reads the current port and type.
  selectPort();
  fillTypes();
  selectCode(type_, record_.deviceType);
  // The reverse of the plus 1 in takeValues(). A stored 0 gives -1, which leaves no protocol
  // selected.
  protocol_->setCurrentIndex(record_.protocol - 1);
  if (childOfNetworkUnit()) {
    for (QWidget* hidden : std::initializer_list<QWidget*>{protocolLabel_, protocol_, resourcesGroup_, portInfo_,
                                                           resources_})
      hidden->hide();
    portLabel_->setText(QStringLiteral("Expansion Port"));
  } else {
    showPortResources();
  }
  retitle();
}

void ParallelUnitPage::showPortResources() {
  const std::string portName = port_->currentText().toStdString();
  // Without a selected port the lists keep what they showed before.
  if (portName.empty() || childOfNetworkUnit()) return;
  portInfo_->clear();
  resources_->clear();
  PortResources resources;
  resources.portName = portName;
  // A failed query leaves the resource list empty, but the port's capability is still detected and
  // shown.
  if (queryPortResources(resources)) showResources(resources_, resources);
  const PortCapability capability = detectPortCapability(portName);
  showPortInfo(portInfo_, capability);
  if (record_.isNew) {
    // A new unit takes the protocol detected for the port, except that Pelmora100, code 0, starts
    // with protocol 1, "Standard 4-bit". As this runs on each change of port, it replaces a
    // protocol picked earlier; existing records keep theirs.
    record_.protocol = spec_.kind == ParallelPageKind::Pelmora && currentCode(type_) == 0 ? 1 : capability.protocol;
    const QSignalBlocker quiet(protocol_);
    protocol_->setCurrentIndex(record_.protocol - 1);
  }
}

void ParallelUnitPage::retitle() {
  if (type_->currentIndex() >= 0) setTabText(type_->currentText().toStdString());
}

void ParallelUnitPage::takeValues() {
  if (spec_.selectPortByText) {
    // Mirrors selectPort(): "LPT3" is stored as 2.
    if (port_->currentIndex() >= 0) record_.portIndex = port_->currentText().mid(3).toInt() - 1;
  } else if (port_->currentIndex() >= 0) {
    record_.portIndex = port_->currentIndex();
    // Behind a network unit the expansion port number is kept in interruptLevel as well, and the
    // two must agree.
    if (childOfNetworkUnit()) record_.interruptLevel = port_->currentIndex();
  }
  int code = currentCode(type_);
  if (spec_.kind == ParallelPageKind::Tremolux && !isTremoluxCode(code)) code = 11;
  if (code >= 0) record_.deviceType = code;
  // For a child the protocol combo is hidden, so the record's protocol is left alone.
  if (protocol_->currentIndex() >= 0 && !childOfNetworkUnit()) record_.protocol = protocol_->currentIndex() + 1;
  record_.aliasName = nameFromEdit(name_);
}

bool ParallelUnitPage::validate() {
  if (!validateName(name_, spec_.messageCaption)) return false;
  if (port_->currentIndex() < 0) {
    // A missing port gets the kind's own text and caption; Pelmora shows a plain box where the
    // others show a warning icon.
    notify({spec_.portMessage, spec_.messageCaption, spec_.kind == ParallelPageKind::Pelmora ? kBoxOk : kIconWarning});
    return false;
  }
  return true;
}

}  // namespace applet::gui
