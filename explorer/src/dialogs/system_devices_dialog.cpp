/*
 * Shows a tree of computers and their installed devices, and adds the chosen device to the
 * acquisition. Each row that can be acted on is tied to a model object, and OnSelect decides by
 * that object's type: the system row expands, a computer row lists its devices, a device row is
 * added and closes the dialog. The rows hold only positions in itemObjects_, so the tree and that
 * list must be emptied together. While an add is running, adding_ turns further selections away.
 */
#include "dialogs/system_devices_dialog.h"

#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

#include "com/ccomvariant.h"
#include "com/model_client.h"
#include "dialogs/model_reads.h"
#include "quendo/base_interfaces.h"
#include "ui/bitmap_resources.h"
#include "ui/display_com_error.h"
#include "unit_call.h"
#include "ui/services/message_box.h"

namespace explorer {

namespace {

constexpr int kSelectButton = 1154;
constexpr int kTree = 1030;
constexpr int kDataRole = Qt::UserRole;
constexpr int kItemHeight = 20;

// The tree's pictures: bitmaps 190 to 214, in order, with white transparent.
constexpr UINT kFirstImage = 190;
constexpr UINT kLastImage = 214;
// Positions in the list LoadTreeImages builds, where picture n is bitmap 190 + n: the unknown
// device's picture, 11, is bitmap 201.
constexpr int kSystemImage = 0;
constexpr int kComputerImage = 1;
constexpr int kUnknownDeviceImage = 11;
// The device families the tree has pictures for.
constexpr int kDeviceImages[] = {2, 4, 20, 24};

constexpr const char* kLocalComputer = "<Local>";

std::vector<QIcon> LoadTreeImages() {
  std::vector<QIcon> images;
  for (UINT id = kFirstImage; id <= kLastImage; ++id) {
    QPixmap picture;
    if (const auto image = ui::LoadBitmap(id, false)) {
      picture = QPixmap::fromImage(*image);
      picture.setMask(picture.createMaskFromColor(Qt::white));
    }
    // A bitmap that cannot be loaded still takes its place as an empty icon; skipping it would
    // shift each later picture by one.
    images.emplace_back(picture);
  }
  return images;
}

// A network name as the enumeration gives it ("\\NAME") shown without its
// leading backslashes.
QString ComputerText(const std::string& networkName) {
  const bool unc = networkName.size() >= 2 && networkName[0] == '\\' && networkName[1] == '\\';
  return QString::fromStdString(unc ? networkName.substr(2) : networkName);
}

// An object may offer its type through either of two interfaces, so both are tried. One with
// neither stays otUnknown, which OnSelect ignores.
ObjectType ObjectTypeOf(IDispatch* object) {
  ObjectType type = otUnknown;
  CComPtr<IDispatch> holder(object);
  if (const auto base = holder.As<IVyxBase>()) {
    com::ThrowIfFailed(base->get_ObjectType(&type), base);
  } else if (const auto readOnly = holder.As<IVyxBaseReadOnly>()) {
    com::ThrowIfFailed(readOnly->get_ObjectType(&type), readOnly);
  }
  return type;
}

}  // namespace

AddedDevice RunSystemDevicesDialog(IVyxSystem* system, IAcq* acq, DeviceImageOf deviceImage, QWidget* parent,
                                   NetworkComputersOf networkComputers) {
  CSystemDevicesDlg dialog(std::move(deviceImage), std::move(networkComputers), parent);
  dialog.m_pSystem = system;
  dialog.m_pAcq = acq;
  const int result = dialog.DoModal();
  return {result, dialog.m_pNewDevice};
}

CSystemTreeCtrl::CSystemTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setColumnCount(1);
  setExpandsOnDoubleClick(false);  // a double click selects, as the "Select" button does
  setIconSize(QSize(16, 16));
}

CSystemDevicesDlg::CSystemDevicesDlg(DeviceImageOf deviceImage, NetworkComputersOf networkComputers, QWidget* parent)
    : TemplateDialog("Available System Devices", QSize(330, 220), parent),
      deviceImage_(std::move(deviceImage)),
      networkComputers_(std::move(networkComputers)) {
  auto* close = Place(new QPushButton(QStringLiteral("Close")), QRect(273, 198, 50, 15), ui::IDOK);
  close->setDefault(true);
  PlacePicture(227, QRect(203, 7, 120, 184), 1031);
  tree_ = Place(new CSystemTreeCtrl, QRect(7, 7, 190, 206), kTree);
  auto* select = Place(new QPushButton(QStringLiteral("Select")), QRect(205, 198, 50, 15), kSelectButton);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(select, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnSelect(); }); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { ui::GuardSlot([this] { OnSelect(); }); });
}

bool CSystemDevicesDlg::OnInitDialog() {
  // Must come before the first InsertItem, which takes its icons from images_.
  images_ = LoadTreeImages();
  // The control's smallest indent: one picture's width.
  tree_->setIndentation(16);

  tree_->clear();
  itemObjects_.clear();
  root_ = InsertItem(nullptr, QStringLiteral("System"), kSystemImage, false);
  SetItemData(root_, m_pSystem);

  const auto computers = networkComputers_();
  if (!computers) return true;  // no network: only "System"
  // Computer rows all carry the same acquisition as their object; only the row's text tells
  // ShowInstalledDevices which computer to ask.
  SetItemData(InsertItem(root_, QString::fromUtf8(kLocalComputer), kComputerImage, true), m_pAcq);
  for (const std::string& name : *computers) {
    if (name.empty()) continue;
    SetItemData(InsertItem(root_, ComputerText(name), kComputerImage, true), m_pAcq);
  }

  root_->setExpanded(true);
  if (root_->childCount() > 0) {
    tree_->setCurrentItem(root_->child(0));
    // Acts as if the user had selected the first computer in sort order, so its devices are listed
    // as the dialog opens. The "No Devices Found" box can therefore appear at that moment too.
    ui::GuardSlot([this] { OnSelect(); });
  }
  return true;
}

// Appends the row or, when `sorted`, puts it before the first sibling whose text is greater,
// ignoring case: "beta" among "Alpha" and "Gamma" goes to position 1. Equal texts keep their order
// of arrival. An image number outside the loaded list gives a row without an icon.
QTreeWidgetItem* CSystemDevicesDlg::InsertItem(QTreeWidgetItem* parent, const QString& text, int image, bool sorted) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setSizeHint(0, QSize(0, kItemHeight));
  if (image >= 0 && static_cast<std::size_t>(image) < images_.size()) item->setIcon(0, images_[image]);
  if (!parent) {
    tree_->addTopLevelItem(item);
    return item;
  }
  int position = parent->childCount();
  if (sorted) {
    for (int i = 0; i < parent->childCount(); ++i) {
      if (QString::compare(text, parent->child(i)->text(0), Qt::CaseInsensitive) < 0) {
        position = i;
        break;
      }
    }
  }
  parent->insertChild(position, item);
  return item;
}

void CSystemDevicesDlg::SetItemData(QTreeWidgetItem* item, IDispatch* object) {
  if (!object) return;
  itemObjects_.emplace_back(object);
  // The size after the append is the object's position counted from 1, which leaves 0 to mean "no
  // object". Entries are not taken out when rows are deleted, so the positions held by other rows
  // stay valid.
  item->setData(0, kDataRole, QVariant::fromValue(static_cast<qulonglong>(itemObjects_.size())));
}

IDispatch* CSystemDevicesDlg::ItemData(const QTreeWidgetItem* item) const {
  const auto position = item->data(0, kDataRole).toULongLong();
  // A row that was given no object has no data, which reads as 0 and yields null.
  return position == 0 ? nullptr : itemObjects_[position - 1].Get();
}

void CSystemDevicesDlg::OnSelect() {
  if (adding_) return;  // one add at a time: a second would add the device twice
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  IDispatch* object = ItemData(item);
  if (!object) return;
  ui::CatchComError([&] {
    switch (ObjectTypeOf(object)) {
      case otSystem:
        item->setExpanded(true);
        break;
      case otAcq:
        ShowInstalledDevices(item);
        break;
      case otInstalledDevice:
        AddInstalledDevice(object);
        break;
      default:
        break;
    }
  });
}

// Lists the devices installed on the item's computer, replacing what was there.
void CSystemDevicesDlg::ShowInstalledDevices(QTreeWidgetItem* computer) {
  // The text is the name as ComputerText left it, without leading backslashes, or "<Local>" for
  // this computer.
  const std::string computerName = computer->text(0).toStdString();
  // The old rows go before the model is asked, so a failed call leaves the computer with no rows
  // rather than outdated ones.
  qDeleteAll(computer->takeChildren());
  m_pInstalledDevices.Release();
  com::ThrowIfFailed(m_pAcq->get_InstalledDevices(CComVariant(computerName), &m_pInstalledDevices), m_pAcq);
  const LONG count = CountOf(m_pInstalledDevices);
  if (count < 1) {
    ui::MessageBox(this, "No installed devices found on this machine!", "No Devices Found",
                   ui::MB_OK | ui::MB_ICONWARNING);
  }
  for (LONG i = 1; i <= count; ++i) {
    const CComPtr<IInstalledDevice> device = ItemOf(m_pInstalledDevices, i);
    DeviceType type = dtUnknown;
    com::ThrowIfFailed(device->get_DeviceType(&type), device);
    // Without a deviceImage_ function the image is 1, which is not among kDeviceImages, so each
    // device is listed as unknown hardware.
    const int image = deviceImage_ ? deviceImage_(type) : 1;
    if (std::find(std::begin(kDeviceImages), std::end(kDeviceImages), image) == std::end(kDeviceImages)) {
      // This row gets no object, so selecting it does nothing.
      InsertItem(computer, QString::fromUtf8(kUnknownHardwareType), kUnknownDeviceImage, true);
      continue;
    }
    QTreeWidgetItem* item = InsertItem(computer, QString::fromStdString(NameOf(device)), image, false);
    SetItemData(item, device);
  }
  computer->setExpanded(true);
}

// Adds the installed device, by its name and its list's computer, and closes with OK.
void CSystemDevicesDlg::AddInstalledDevice(IDispatch* installed) {
  const CComPtr<IInstalledDevice> device = CComPtr<IDispatch>(installed).As<IInstalledDevice>();
  if (!device) return;
  CComPtr<IVyxBase> parent;
  // The computer's name is read from the list the device belongs to, not from the tree, so it is
  // the name the model itself holds.
  com::ThrowIfFailed(device->get_Parent(&parent), device);
  const CComPtr<IInstalledDevices> list = com::Require<IInstalledDevices>(parent);
  CComBSTR computerName;
  com::ThrowIfFailed(list->get_ComputerName(&computerName), list);
  CComBSTR deviceName;
  com::ThrowIfFailed(device->get_Name(&deviceName), device);
  CComPtr<IDevices> devices;
  com::ThrowIfFailed(m_pAcq->get_Devices(&devices), m_pAcq);
  CComPtr<IDevice> added;
  // Another computer's server can take its time: the window draws and
  // answers meanwhile, and the user may give the add up.
  adding_ = true;
  // Clears adding_ however the method is left, by an exception too; otherwise OnSelect would
  // refuse every later selection.
  struct Done {
    bool& adding;
    ~Done() { adding = false; }
  } done{adding_};
  const std::string name = deviceName.ToUtf8();
  // Given up: the acquisition stays as it was, the dialog open.
  const bool kept = CallUnit(
      "Adding " + name,
      {{"Finding " + name + " on " + computerName.ToUtf8() + "...",
        [&] { com::ThrowIfFailed(devices->AddByName(deviceName, CComVariant(computerName.View()), &added), devices); },
        [&] {
          // Takes back a device that was already added when the user gave up. Its index is read at
          // this moment from the device itself; if nothing was added there is nothing to undo.
          if (added) com::ThrowIfFailed(devices->RemoveByIndex(com::Get<LONG>(added, &IDevice::get_Index)), devices);
        }}});
  if (!kept) return;
  // Set only for an add that was kept, so a caller never receives a device that has been removed
  // again.
  m_pNewDevice = added;
  QDialog::accept();
}

}  // namespace explorer
