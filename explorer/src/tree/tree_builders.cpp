// The node builders of the configuration tree: one item per model object,
// in the model's order, with the pictures of the image list.
#include <QString>

#include "com/ccomvariant.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/conditions.h"
#include "quendo/devices.h"
#include "tree/device_type_image.h"
#include "tree/left_view.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "unit_call.h"
#include "ui/wait_cursor.h"

namespace explorer::tree {
namespace {

// Image indices of the items (the devices' come from DeviceTypeImage).
constexpr int kAcquisitionImage = 1;
// These numbers are positions in the picture table of tree_images.cpp, so a change in one place
// must be matched in the other. Collections that pass 11 and 12 together show a closed folder that
// opens while the item is selected.
constexpr int kFolderImage = 11;
constexpr int kOpenFolderImage = 12;
constexpr int kInputImage = 13;
constexpr int kCounterImage = 15;
constexpr int kTimerImage = 16;
constexpr int kExpansionImage = 17;
constexpr int kDigitalImage = 18;
constexpr int kOutputImage = 19;
constexpr int kStopsImage = 21;
constexpr int kStartsImage = 22;

// Serves both as the item text and as the key handed to SortedPosition, so the place found fits
// the text shown.
constexpr const char* kUnknownHardware = "UNKNOWN HARDWARE TYPE";

// Where an item that is placed in alphabetical order goes among `parent`'s
// children (compared without regard to case).
int SortedPosition(QTreeWidgetItem* parent, const QString& text) {
  // Scans for the first child that sorts after `text`; equal texts are passed, so a new item lands
  // behind its equals. With children "Alpha", "unknown hardware type" and "Zeta", the text
  // "UNKNOWN HARDWARE TYPE" yields 2. The children need not be sorted: with "Zeta" before "Alpha"
  // the scan stops at once and yields 0, as it does for an empty parent.
  int position = 0;
  // The count is checked first, because child() returns null past the last child.
  while (position < parent->childCount() &&
         QString::compare(parent->child(position)->text(0), text, Qt::CaseInsensitive) <= 0) {
    ++position;
  }
  return position;
}

// Walks a typed collection from 1 to its Count.
template <class Coll, class Visit>
void ForEachItem(const CComPtr<Coll>& collection, Visit visit) {
  // Count is read once, before the first visit, so a visitor must not add to or remove from the
  // collection. An exception out of ItemOf or `visit` ends the walk; visitors that catch their own
  // errors let the remaining items follow.
  const LONG count = CountOf(collection);
  for (LONG index = 1; index <= count; ++index) visit(ItemOf(collection, index));
}

}  // namespace

// Appends behind the existing children, so the order of the builders' calls is the order on
// screen. A null parent makes a top-level item. Either way the tree side takes ownership, and
// callers use the returned pointer only to fill the item.
ConfigItem* CLeftView::InsertItem(QTreeWidgetItem* parent, int image, int selectedImage, const std::string& text) {
  auto* item = new ConfigItem(image, selectedImage);
  item->setText(0, QString::fromStdString(text));
  if (m_pImageList) item->setIcon(0, m_pImageList->Icon(image, selectedImage));
  if (parent != nullptr) {
    parent->addChild(item);
  } else {
    addTopLevelItem(item);
  }
  return item;
}

// Keeps the object's IVyxBase interface in the item. Success is judged by `base`, not by the
// HRESULT: it stays empty for a null object or one without that interface. The item then remains
// in the tree without an object, and a message appears only if the caller supplied one.
void CLeftView::AttachObject(ConfigItem* item, IUnknown* object, const char* noBaseMessage) {
  CComPtr<IVyxBase> base;
  if (object != nullptr) object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base));
  item->object = base;
  if (!base && noBaseMessage != nullptr) PlainBox(noBaseMessage);
}

// The name is read before the item is made, so a failure there leaves no item and returns null. A
// later failure returns an item that is already in the tree, with whatever was built so far. The
// branch builders catch their own errors, so one failing branch does not stop the next.
ConfigItem* CLeftView::AddAcquisitionNode(QTreeWidgetItem* systemItem, const CComPtr<IAcq>& acq) {
  ConfigItem* acqItem = nullptr;
  ui::CatchComError([&] {
    const std::string name = NameOf(acq);
    acqItem = InsertItem(systemItem, kAcquisitionImage, kAcquisitionImage, name);
    // The box is given the item pointer, so InsertItem has to come first.
    seams_.acquisitionBox.AddAcquisition(name, Get<LONG>(acq, &IAcq::get_Index), acqItem);
    AttachObject(acqItem, acq.Get(), nullptr);
    AddDataStoreNode(acqItem, acq);
    AddConfigNode(acqItem, acq);
    AddStartsNode(acqItem, acq);
    AddStopsNode(acqItem, acq);
    AddDevicesNode(acqItem, acq);
    systemItem->setExpanded(true);
    SelectComboAcquisition();
  });
  return acqItem;
}

// Catches its own error, like the other branch builders: if the store or its name cannot be read,
// the acquisition merely lacks this branch.
void CLeftView::AddDataStoreNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq) {
  ui::CatchComError([&] {
    const auto store = Get<CComPtr<IDataStore>>(acq, &IAcq::get_DataStore);
    ConfigItem* item = InsertItem(acqItem, kFolderImage, kOpenFolderImage, NameOf(store));
    AttachObject(item, store.Get(), "Invalid Configuration Pointer!");
  });
}

void CLeftView::AddConfigNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq) {
  ui::CatchComError([&] {
    const auto config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
    ConfigItem* item = InsertItem(acqItem, kFolderImage, kOpenFolderImage, NameOf(config));
    AttachObject(item, config.Get(), "Invalide Configuration Pointer!");
    // Of the five branch builders this is the one that opens the acquisition item, so a
    // configuration that cannot be read leaves the acquisition's expansion as it was.
    acqItem->setExpanded(true);
  });
}

// Starts and stops look the same selected or not, hence one index passed twice.
void CLeftView::AddStartsNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq) {
  ui::CatchComError([&] {
    const auto starts = Get<CComPtr<IStarts>>(acq, &IAcq::get_Starts);
    ConfigItem* item = InsertItem(acqItem, kStartsImage, kStartsImage, NameOf(starts));
    AttachObject(item, starts.Get(), "Invalid Starts Pointer!");
  });
}

void CLeftView::AddStopsNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq) {
  ui::CatchComError([&] {
    const auto stops = Get<CComPtr<IStops>>(acq, &IAcq::get_Stops);
    ConfigItem* item = InsertItem(acqItem, kStopsImage, kStopsImage, NameOf(stops));
    AttachObject(item, stops.Get(), "Invalid Stops Pointer!");
  });
}

// The collection item comes first because the devices hang under it; an error in a single device
// is caught further down and leaves this item in place.
void CLeftView::AddDevicesNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq) {
  ui::CatchComError([&] {
    const auto devices = Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices);
    ConfigItem* item = InsertItem(acqItem, kFolderImage, kOpenFolderImage, NameOf(devices));
    AttachObject(item, devices.Get(), "Invalide Configuration Pointer!");
    AddDeviceNodes(item, devices);
  });
}

// Shows the devices the model already has. It goes straight to AddDeviceItem and not through
// AddDeviceNode, so no unit is asked to read its expansion modules here and no device is removed.
void CLeftView::AddDeviceNodes(QTreeWidgetItem* devicesItem, const CComPtr<IDevices>& devices) {
  const ui::WaitCursor wait;
  ui::CatchComError([&] { ForEachItem(devices, [&](const CComPtr<IDevice>& device) { AddDeviceItem(devicesItem, device); }); });
}

// Adds the item of a single device, once a Tremolux unit has had its modules read. If that reading
// fails or is given up, it returns before an item is made.
void CLeftView::AddDeviceNode(QTreeWidgetItem* devicesItem, const CComPtr<IDevice>& device) {
  ui::CatchComError([&] {
    // 2 is the Tremolux picture in the image table; the picture number doubles here as the test
    // for the device type.
    if (DeviceTypeImage(Get<DeviceType>(device, &IDevice::get_DeviceType)) == 2) {
      // A Tremolux unit reads its expansion modules from the hardware, so
      // they exist before the tree shows them; not in simulated mode.
      const auto config = Get<CComPtr<IConfig>>(seams_.doc.m_pAcq, &IAcq::get_Config);
      // The left side decides first: in simulated mode ReadUnitExpansions is not called, and the
      // item is built from what the model holds.
      if (!Get<VARIANT_BOOL>(config, &IConfig::get_SimulatedMode) && !ReadUnitExpansions(device)) return;
    }
    // Created only after the reading, so the wait cursor is not up while the windows still answer
    // the user.
    const ui::WaitCursor wait;
    AddDeviceItem(devicesItem, device);
  });
}

// True only if the unit delivered its modules and the add was kept. On false the device has been
// taken out of the model, or its removal was tried, so the caller must not show it.
bool CLeftView::ReadUnitExpansions(const CComPtr<IDevice>& device) {
  const CComPtr<ITremolux> unit = device.As<ITremolux>();
  const std::string name = NameOf(device);
  // Opening a unit takes seconds, a late one much longer: the windows draw
  // and answer meanwhile, and the user may give the add up.
  bool read = false;
  // Both flags must be set. `read` turns true once GenerateExpansionTree has returned without an
  // error, and `kept` takes CallUnit's answer. A reading that finished but was given up has `read`
  // true and `kept` false, and is undone like a failed one.
  bool kept = false;
  try {
    kept = CallUnit("Adding " + name, {{"Opening " + name + " and reading its expansion modules...", [&] {
                                          Call(unit, &ITremolux::GenerateExpansionTree);
                                          read = true;
                                        }}});
  } catch (const com::ComError& error) {
    ui::DisplayComError(error);  // before any other model call on this thread
  }
  if (read && kept) return true;
  // A unit that failed to come, or was given up, leaves the acquisition as
  // it was: the device and what the reading made of it go.
  ui::CatchComError([&] { RemoveDeviceOfFailedAdd(device); });
  // Also reached when the removal itself fails, so no item is added in that case either.
  return false;
}

void CLeftView::RemoveDeviceOfFailedAdd(const CComPtr<IDevice>& device) {
  // The acquisition is found through the device's own parent and not through the document, so the
  // removal acts on the collection the device belongs to.
  const auto acq = Get<CComPtr<IVyxBase>>(device, &IDevice::get_Parent).As<IAcq>();
  Call(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices), &IDevices::RemoveByIndex,
       Get<LONG>(device, &IDevice::get_Index));
}

// Builds the device's item, then its five branches. The object is attached for unknown hardware
// too, so such an item differs only in text, picture and place.
void CLeftView::AddDeviceItem(QTreeWidgetItem* devicesItem, const CComPtr<IDevice>& device) {
  ui::CatchComError([&] {
    const int image = DeviceTypeImage(Get<DeviceType>(device, &IDevice::get_DeviceType));
    ConfigItem* item = nullptr;
    if (IsDeviceImage(image)) {
      item = InsertItem(devicesItem, image, image, NameOf(device));
    } else {
      // Built by hand because InsertItem can only append, while this item goes to a sorted place.
      // Between devices "Able" and "Zenith" it is put at position 1.
      item = new ConfigItem(kFolderImage, kOpenFolderImage);
      item->setText(0, kUnknownHardware);
      if (m_pImageList) item->setIcon(0, m_pImageList->Icon(kFolderImage, kOpenFolderImage));
      devicesItem->insertChild(SortedPosition(devicesItem, kUnknownHardware), item);
    }
    AttachObject(item, device.Get(), nullptr);
    devicesItem->setExpanded(true);
    // Qt ignores setExpanded on an item outside a tree, so this has to follow the insertion.
    item->setExpanded(true);
    // Each collection is fetched here, before its builder runs, so a failing getter is caught by
    // this method and skips the branches after it. If get_Counters fails, the analog and digital
    // branches stand, but counters and timer outputs are missing. An error inside a builder costs
    // only that builder's branch.
    AddAnalogInputsNode(item, Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs));
    AddAnalogOutputsNode(item, Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs));
    AddDigitalIOsNode(item, Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs));
    AddCountersNode(item, Get<CComPtr<ICounters>>(device, &IDevice::get_Counters));
    AddTimerOutputsNode(item, Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs));
  });
}

void CLeftView::AddAnalogInputsNode(QTreeWidgetItem* deviceItem, const CComPtr<IAnalogInputs>& inputs) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(deviceItem, kInputImage, kInputImage, NameOf(inputs));
    AttachObject(item, inputs.Get(), nullptr);
    ForEachItem(inputs, [&](const CComPtr<IAnalogInput>& input) { AddAnalogInputNode(item, input); });
  });
}

void CLeftView::AddAnalogInputNode(QTreeWidgetItem* inputsItem, const CComPtr<IAnalogInput>& input) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(inputsItem, kExpansionImage, kExpansionImage, NameOf(input));
    AttachObject(item, input.Get(), nullptr);
    // Opened from the child, so a collection without inputs is not expanded.
    inputsItem->setExpanded(true);
    // A direct input stays collapsed; an expansion card shows its channels.
    const bool expand = Get<AnalogInputType>(input, &IAnalogInput::get_AnalogInputType) != aitDirect;
    if (expand) item->setExpanded(true);
    AddInputChannelNodes(item, Get<CComPtr<IInputChannels>>(input, &IAnalogInput::get_Channels), expand);
  });
}

// `expand` comes from the input type and opens the channel folder along with its card.
void CLeftView::AddInputChannelNodes(QTreeWidgetItem* inputItem, const CComPtr<IInputChannels>& channels,
                                     bool expand) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(inputItem, kFolderImage, kOpenFolderImage, NameOf(channels));
    AttachObject(item, channels.Get(), nullptr);
    if (expand) item->setExpanded(true);
    // The visitor has no catch of its own, so a channel that fails ends the walk; the channels
    // before it stay.
    ForEachItem(channels, [&](const CComPtr<IInputChannel>& channel) {
      ConfigItem* channelItem = InsertItem(item, kInputImage, kInputImage, NameOf(channel));
      AttachObject(channelItem, channel.Get(), "Invalid Channel Pointer!");
    });
  });
}

void CLeftView::AddAnalogOutputsNode(QTreeWidgetItem* deviceItem, const CComPtr<IAnalogOutputs>& outputs) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(deviceItem, kOutputImage, kOutputImage, NameOf(outputs));
    AttachObject(item, outputs.Get(), nullptr);
    item->setExpanded(true);
    deviceItem->setExpanded(true);
    ForEachItem(outputs, [&](const CComPtr<IAnalogOutput>& output) { AddAnalogOutputNode(item, output); });
  });
}

// Opens both itself and its collection, so the channel folder is visible at once, though the
// folder itself stays closed.
void CLeftView::AddAnalogOutputNode(QTreeWidgetItem* outputsItem, const CComPtr<IAnalogOutput>& output) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(outputsItem, kExpansionImage, kExpansionImage, NameOf(output));
    AttachObject(item, output.Get(), "Invalid AnalogOutput pointer!");
    outputsItem->setExpanded(true);
    item->setExpanded(true);
    AddOutputChannelNodes(item, Get<CComPtr<IOutputChannels>>(output, &IAnalogOutput::get_Channels));
  });
}

// The open folder serves as both pictures here, so selecting the item does not change it.
void CLeftView::AddOutputChannelNodes(QTreeWidgetItem* outputItem, const CComPtr<IOutputChannels>& channels) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(outputItem, kOpenFolderImage, kOpenFolderImage, NameOf(channels));
    AttachObject(item, channels.Get(), nullptr);
    ForEachItem(channels, [&](const CComPtr<IOutputChannel>& channel) {
      ConfigItem* channelItem = InsertItem(item, kOutputImage, kOutputImage, NameOf(channel));
      AttachObject(channelItem, channel.Get(), nullptr);
    });
  });
}

void CLeftView::AddDigitalIOsNode(QTreeWidgetItem* deviceItem, const CComPtr<IDigitalIOs>& cards) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(deviceItem, kDigitalImage, kDigitalImage, NameOf(cards));
    AttachObject(item, cards.Get(), nullptr);
    item->setExpanded(true);
    deviceItem->setExpanded(true);
    ForEachItem(cards, [&](const CComPtr<IDigitalIO>& card) { AddDigitalIONode(item, card); });
  });
}

// The card is not expanded, so its ports stay hidden until the user opens it.
void CLeftView::AddDigitalIONode(QTreeWidgetItem* digitalItem, const CComPtr<IDigitalIO>& card) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(digitalItem, kExpansionImage, kExpansionImage, NameOf(card));
    AttachObject(item, card.Get(), "Invalid Digital I/O pointer!");
    AddPortNodes(item, Get<CComPtr<IPorts>>(card, &IDigitalIO::get_Ports));
  });
}

void CLeftView::AddPortNodes(QTreeWidgetItem* cardItem, const CComPtr<IPorts>& ports) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(cardItem, kOpenFolderImage, kOpenFolderImage, NameOf(ports));
    AttachObject(item, ports.Get(), nullptr);
    ForEachItem(ports, [&](const CComPtr<IPort>& port) {
      ConfigItem* portItem = InsertItem(item, kDigitalImage, kDigitalImage, NameOf(port));
      AttachObject(portItem, port.Get(), "Invalid Digital I/O Port pointer!");
    });
  });
}

// Unlike the timer and digital branches, this one expands nothing: the counters show once the user
// opens the item.
void CLeftView::AddCountersNode(QTreeWidgetItem* deviceItem, const CComPtr<ICounters>& counters) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(deviceItem, kCounterImage, kCounterImage, NameOf(counters));
    AttachObject(item, counters.Get(), "Invalid Counters pointer!");
    ForEachItem(counters, [&](const CComPtr<ICounter>& counter) { AddCounterNode(item, counter); });
  });
}

void CLeftView::AddCounterNode(QTreeWidgetItem* countersItem, const CComPtr<ICounter>& counter) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(countersItem, kExpansionImage, kExpansionImage, NameOf(counter));
    AttachObject(item, counter.Get(), nullptr);
    AddCounterChannelNodes(item, Get<CComPtr<ICounterChannels>>(counter, &ICounter::get_Channels));
  });
}

void CLeftView::AddCounterChannelNodes(QTreeWidgetItem* counterItem, const CComPtr<ICounterChannels>& channels) {
  ui::CatchComError([&] {
    // The collection item holds no object: no menu, the general help topic.
    ConfigItem* item = InsertItem(counterItem, kFolderImage, kOpenFolderImage, NameOf(channels));
    ForEachItem(channels, [&](const CComPtr<ICounterChannel>& channel) {
      ConfigItem* channelItem = InsertItem(item, kCounterImage, kCounterImage, NameOf(channel));
      AttachObject(channelItem, channel.Get(), "Invalid Counter Input pointer!");
    });
  });
}

void CLeftView::AddTimerOutputsNode(QTreeWidgetItem* deviceItem, const CComPtr<ITimerOutputs>& timers) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(deviceItem, kTimerImage, kTimerImage, NameOf(timers));
    AttachObject(item, timers.Get(), "Invalid Timer pointer!");
    item->setExpanded(true);
    deviceItem->setExpanded(true);
    ForEachItem(timers, [&](const CComPtr<ITimerOutput>& timer) { AddTimerOutputNode(item, timer); });
  });
}

// A timer output has no channel level, so its item is a leaf.
void CLeftView::AddTimerOutputNode(QTreeWidgetItem* timersItem, const CComPtr<ITimerOutput>& timer) {
  ui::CatchComError([&] {
    ConfigItem* item = InsertItem(timersItem, kTimerImage, kTimerImage, NameOf(timer));
    AttachObject(item, timer.Get(), nullptr);
    timersItem->setExpanded(true);
  });
}

}  // namespace explorer::tree
