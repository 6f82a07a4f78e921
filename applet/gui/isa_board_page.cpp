/*
 * Edits one ISA board's record through combo boxes that leave out settings already in use.
 * showRecord() gathers the taken values from the family's other slots and, on Windows 9x, from the
 * system as well, then fills the combos and selects what the record holds. After that, an edit of
 * the name, type or a resource runs changed(), which copies the controls into record_ before
 * storing it. validate() merely checks that the three resource combos have a selection.
 */
#include "isa_board_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <set>

#include "applet/notice.h"
#include "applet/resource_queries.h"
#include "kernel/os_family.h"

namespace applet::gui {
namespace {

constexpr int kInterrupts[] = {10, 11, 12, 14, 15};
constexpr int kDmaChannels[] = {5, 6, 7};
constexpr int kFirstBase = 0x300;
// The last address offered, not one past it: steps of 4 from 0x300 to 0x3A4 give 42 candidates.
constexpr int kLastBase = 0x3A4;
constexpr int kBaseStep = 4;
constexpr const char* kTypes[] = {"Ostrane/100A", "Ostrane/112A", "Ostrane/200A", "Ostrane/216A"};

// A candidate address stands for four ports, and a range is a base with a length, so its end is
// exclusive. A range of 8 ports at 0x2F8 ends before 0x300 and leaves that address free; one at
// 0x302 reaches into 0x300..0x303 and takes it.
bool overlaps(int address, const std::pair<int, int>& range) {
  const auto [base, length] = range;
  return (base <= address && address < base + length) || (base < address + 4 && address + 4 <= base + length);
}

}  // namespace

IsaBoardPage::IsaBoardPage(SheetContext context) : FamilyPage("Ostrane Properties", QSize(250, 150), context) {
  Place(new QGroupBox(QStringLiteral("Device Settings")), QRect(7, 7, 236, 50));
  Place(new QLabel(QStringLiteral("Device Name")), QRect(14, 20, 60, 8));
  Place(new QLabel(QStringLiteral("Device Type")), QRect(14, 38, 60, 8));
  name_ = Place(new QLineEdit, QRect(80, 18, 155, 12));
  type_ = Place(new QComboBox, QRect(80, 36, 155, 12));
  Place(new QGroupBox(QStringLiteral("Device Resources")), QRect(7, 62, 236, 82));
  Place(new QLabel(QStringLiteral("Base Address")), QRect(14, 76, 60, 8));
  Place(new QLabel(QStringLiteral("IRQ Setting ")), QRect(14, 92, 60, 8));
  Place(new QLabel(QStringLiteral("DMA Setting ")), QRect(14, 108, 60, 8));
  Place(new QLabel(QStringLiteral("Protocol ")), QRect(14, 124, 60, 8));
  base_ = Place(new QComboBox, QRect(80, 74, 155, 12));
  irq_ = Place(new QComboBox, QRect(80, 90, 155, 12));
  dma_ = Place(new QComboBox, QRect(80, 106, 155, 12));
  protocol_ = Place(new QComboBox, QRect(80, 122, 155, 12));
  name_->setObjectName("name");
  type_->setObjectName("type");
  base_->setObjectName("base");
  irq_->setObjectName("irq");
  dma_->setObjectName("dma");
  name_->setMaxLength(63);
  // The stored type code is the row plus 5, so "Ostrane/200A" in row 2 is 7. Reordering kTypes
  // would change what saved codes mean.
  for (int i = 0; i < 4; ++i) type_->addItem(QString::fromUtf8(kTypes[i]), 5 + i);
  protocol_->addItem(QStringLiteral("ISA"));
  for (QComboBox* combo : {type_, base_, irq_, dma_})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { changed(); });
  // The protocol is not part of what takeValues() reads, so this handler has nothing to write
  // through.
  connect(protocol_, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
  connect(name_, &QLineEdit::textEdited, this, [this] { changed(); });
}

void IsaBoardPage::showRecord() {
  std::set<int> takenIrqs;
  std::set<int> takenDmas;
  std::vector<std::pair<int, int>> usedRanges;
  if (kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x) {
    const std::optional<UsedResources> used = queryUsedResources();
    if (!used) return;  // the page stays unfilled; the message has been shown
    takenIrqs.insert(used->interrupts.begin(), used->interrupts.end());
    takenDmas.insert(used->dmaChannels.begin(), used->dmaChannels.end());
    usedRanges = used->ranges;
  }
  std::set<int> takenBases;
  for (const auto& other : store().familyTable(vorq::config_store::Family::Ostrne).slots) {
    // The record's own slot, recognised by its alias name, must not count as taken, or the board
    // would conflict with itself.
    if (!other.used() || other.aliasName == record_.aliasName) continue;
    takenIrqs.insert(other.interruptLevel);
    takenDmas.insert(other.dmaChannel);
    takenBases.insert(other.baseAddress);
  }
  const bool existing = !record_.isNew;
  // 0 stands for "None", which several boards may share, so it never counts as a conflict.
  if (existing && record_.interruptLevel != 0 && takenIrqs.contains(record_.interruptLevel))
    notify({"IRQ setting for this device conflict with IRQ for some other device in the system", "Warning",
            kIconWarning});
  if (existing && record_.dmaChannel != 0 && takenDmas.contains(record_.dmaChannel))
    notify({"DMA setting for this device conflict with DMA for some other device in the system", "Warning",
            kIconWarning});

  // Adding the first item to an empty combo already changes its index. The blockers hold until the
  // function returns, so filling and selecting do not run changed().
  const QSignalBlocker quietType(type_), quietBase(base_), quietIrq(irq_), quietDma(dma_);
  irq_->addItem(QStringLiteral("None"), 0);
  for (int irq : kInterrupts) {
    // An existing board keeps its own interrupt in the list even when another device holds it, so
    // the page can show the stored setting after the warning. A new record gets free ones only.
    if (!takenIrqs.contains(irq) || (existing && irq == record_.interruptLevel))
      irq_->addItem(QStringLiteral("IRQ%1").arg(irq), irq);
  }
  dma_->addItem(QStringLiteral("None"), 0);
  for (int dma : kDmaChannels) {
    if (!takenDmas.contains(dma) || (existing && dma == record_.dmaChannel))
      dma_->addItem(QStringLiteral("DMA%1").arg(dma), dma);
  }
  for (int address = kFirstBase; address <= kLastBase; address += kBaseStep) {
    const bool conflict = std::ranges::any_of(usedRanges, [&](const auto& range) { return overlaps(address, range); });
    const bool own = existing && address == record_.baseAddress;
    if (own && conflict)
      notify({"Base Address setting for this device conflict with Base Address for some other device in the system",
              "Warning", kIconWarning});
    // The item shows hexadecimal text and carries the number: 0x3A4 appears as "3A4H".
    if (own || (!conflict && !takenBases.contains(address)))
      base_->addItem(QStringLiteral("%1H").arg(address, 0, 16).toUpper(), address);
  }

  // A new record whose preset value is not on offer takes the first entry instead, and that
  // substitute is stored at once. For an existing record the substitute is merely displayed until
  // the next edit, when takeValues() picks up all the combos.
  bool writeNow = false;
  if (!selectCode(irq_, record_.interruptLevel)) {
    irq_->setCurrentIndex(0);
    writeNow = writeNow || record_.isNew;
  }
  if (!selectCode(base_, record_.baseAddress)) {
    // With every address taken the list is empty and nothing can be selected; takeValues() then
    // records -1 and validate() refuses the page.
    base_->setCurrentIndex(base_->count() > 0 ? 0 : -1);
    writeNow = writeNow || record_.isNew;
  }
  if (!selectCode(dma_, record_.dmaChannel)) {
    dma_->setCurrentIndex(0);
    writeNow = writeNow || record_.isNew;
  }
  selectCode(type_, record_.deviceType);
  name_->setText(QString::fromStdString(record_.aliasName));
  setTabText(type_->currentText().toStdString());
  if (writeNow) {
    takeValues();
    writeThrough();
  }
}

void IsaBoardPage::takeValues() {
  record_.aliasName = nameFromEdit(name_);
  if (type_->currentIndex() >= 0) record_.deviceType = currentCode(type_);
  // Unlike the other fields, which keep their old value without a selection, the base address
  // becomes -1.
  record_.baseAddress = base_->currentIndex() >= 0 ? currentCode(base_) : -1;
  if (irq_->currentIndex() >= 0) record_.interruptLevel = currentCode(irq_);
  if (dma_->currentIndex() >= 0) record_.dmaChannel = currentCode(dma_);
}

void IsaBoardPage::changed() {
  // Signals that arrive before the page is initialised must not overwrite the record with
  // half-filled controls.
  if (!IsInitialized()) return;
  takeValues();
  store().markBoardsChanged();
  writeThrough();
  setTabText(type_->currentText().toStdString());
  SetModified();
}

bool IsaBoardPage::validate() {
  // The first failing setting is the one reported. Interrupt and DMA lists contain "None" once
  // filled, so they lack a selection when showRecord() gave up early; the base list can also be
  // empty because no address is free.
  const char* problem = irq_->currentIndex() < 0    ? "Interrupt setting invalid"
                        : base_->currentIndex() < 0 ? "Base Address setting invalid"
                        : dma_->currentIndex() < 0  ? "DMA setting invalid"
                                                    : nullptr;
  if (problem == nullptr) return true;
  notify({problem, "Error", kIconWarning});
  return false;
}

}  // namespace applet::gui
