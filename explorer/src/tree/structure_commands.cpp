// The tree commands that change the model's structure: acquisitions,
// devices, expansion objects, the scan list, timer outputs and Refresh.

#include <string>
#include <utility>
#include <vector>

#include "com/ccomvariant.h"
#include "quendo/config.h"
#include "tree/left_view.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"
#include "unit_call.h"

namespace explorer::tree {
namespace {

// Description and pattern are separated by a bar, and a double bar closes the list.
constexpr const char* kAcquisitionFilter = "Quendo Files (*.xml) | *.xml||";

// The module position of an expansion object, as the model's Add takes it.
CComVariant Position(LONG position) { return CComVariant(position); }

}  // namespace

void CLeftView::OnNewAcquisition() {
  // The model creates the acquisition first and the node is built from what it returns, so a
  // failed Add leaves the tree unchanged.
  ui::CatchComError([&] { AddAcquisitionNode(RootItem(), Get<CComPtr<IAcq>>(m_pSystem, &IVyxSystem::Add)); });
  MarkModified();
}

void CLeftView::OnImportAcquisition() {
  ui::CatchComError([&] {
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogRequest::Kind::Open;
    request.defaultExtension = "xml";
    request.filter = kAcquisitionFilter;
    request.title = "Open Quendo Acquisition";
    const std::optional<std::string> path = ui::CurrentServices().fileDialog->Run(request);
    if (!path) return;
    // LoadAcq adds the file's acquisition to the system and hands it back for its node. The
    // temporary string outlives the call, as it is destroyed only at the end of the whole
    // statement.
    AddAcquisitionNode(RootItem(), Get<CComPtr<IAcq>>(m_pSystem, &IVyxSystem::LoadAcq, CComBSTR::FromUtf8(*path).Get()));
    MarkModified();
  });
  MarkModified();
}

void CLeftView::OnExportAcquisition() { ExportAcquisition(SelectedObject()); }

void CLeftView::OnExportSelectedAcquisition() {
  // Takes the object straight from the box's item, so the tree's selection stays where it is,
  // unlike Delete and Properties for the box's acquisition.
  ExportAcquisition(ObjectOf(seams_.acquisitionBox.GetSelectedItem()));
}

void CLeftView::ExportAcquisition(const CComPtr<IVyxBase>& object) {
  const CComPtr<IAcq> acq = object.As<IAcq>();
  if (!acq) {
    PlainBox("Bogus Acquisition Pointer Dude!!!");
    return;
  }
  ui::CatchComError([&] {
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogRequest::Kind::Save;
    request.defaultExtension = "xml";
    request.fileName = "Acq1.xml";
    request.filter = kAcquisitionFilter;
    request.title = "Save " + NameOf(acq) + " As";
    const std::optional<std::string> path = ui::CurrentServices().fileDialog->Run(request);
    if (!path) return;
    // Remembered before the save, so ExportFile() names the path last chosen even when SaveAcq
    // fails.
    m_strExportFile = *path;
    // The system finds the acquisition by its index, which is therefore read at the moment of the
    // call and not kept from earlier.
    Call(m_pSystem, &IVyxSystem::SaveAcq, Get<LONG>(acq, &IAcq::get_Index), CComBSTR::FromUtf8(*path).Get());
  });
}

void CLeftView::OnDeleteSelectedAcquisition() {
  // OnDelete asks about and removes the tree's current item, so the selection has to move first.
  SelectBoxAcquisitionItem();
  OnDelete();
}

void CLeftView::OnDelete() {
  if (ui::MessageBox(this, "Delete node?", "Delete Opteration", ui::MB_YESNO) != ui::IDYES) return;
  ui::CatchComError([&] {
    QTreeWidgetItem* selected = currentItem();
    CComPtr<IVyxBase> object = SelectedObject();
    // The object's own type decides what is removed and from which collection. An item without an
    // object ends here with E_POINTER, and types not listed below are left alone.
    switch (Get<ObjectType>(object, &IVyxBase::get_ObjectType)) {
      case otDevice: {
        const CComPtr<IDevice> device = object.As<IDevice>();
        if (!device) return PlainBox("Invalid Device Pointer!");
        const auto acq = Get<CComPtr<IVyxBase>>(device, &IDevice::get_Parent).As<IAcq>();
        const auto devices = Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices);
        // Devices are removed by position in their acquisition's collection, so the index is taken
        // from the device itself.
        const LONG index = Get<LONG>(device, &IDevice::get_Index);
        const CComPtr<IDeviceNoExpansion> lockable = device.As<IDeviceNoExpansion>();
        // The lock value is a 16-bit VARIANT_BOOL: VARIANT_TRUE, -1, masks to 65535 and counts as
        // locked, 0 stays 0. Devices without this interface skip the unlocking and are removed
        // directly.
        if (lockable && (Get<VARIANT_BOOL>(lockable, &IDeviceNoExpansion::get_ManualLock) & 0xFFFF) != 0) {
          // A locked device closes its unit as it goes: seconds on a late one.
          const std::string name = NameOf(device);
          const auto lock = [&](VARIANT_BOOL locked) {
            Call(lockable, &IDeviceNoExpansion::put_ManualLock, locked);
          };
          // Given up: the device stays, locked as it was.
          if (!CallUnit("Deleting " + name, {{"Closing " + name + "...", [&] { lock(VARIANT_FALSE); },
                                              [&] { lock(VARIANT_TRUE); }}})) {
            return;
          }
        }
        Call(devices, &IDevices::RemoveByIndex, index);
        // The item goes only after the model has removed the device. Had RemoveByIndex failed, the
        // exception would have skipped this and the tree would still match the model.
        delete selected;
        MarkModified();
        // Deleting the item made the tree choose another current item; the document now follows
        // that one to its acquisition.
        SelectOwningAcquisition();
        SendScanListChanged();
        return;
      }
      case otAI:
        if (const CComPtr<IAnalogInput> input = object.As<IAnalogInput>()) {
          // RemoveFromDevice deletes the item, so `selected` must not be used after it, here or in
          // the cases below.
          RemoveFromDevice(input, &IDevice::get_AnalogInputs, selected);
        }
        return;
      case otAO:
        if (const CComPtr<IAnalogOutput> output = object.As<IAnalogOutput>()) {
          RemoveFromDevice(output, &IDevice::get_AnalogOutputs, selected);
        }
        return;
      case otDIO: {
        const CComPtr<IDigitalIO> card = object.As<IDigitalIO>();
        if (!card) return PlainBox("Invalid Digital I/O Pointer!");
        return RemoveFromDevice(card, &IDevice::get_DigitalIOs, selected);
      }
      case otTimerOutput: {
        const CComPtr<ITimerOutput> timer = object.As<ITimerOutput>();
        if (!timer) return PlainBox("Invalid Timer Pointer!");
        return RemoveFromDevice(timer, &IDevice::get_TimerOutputs, selected);
      }
      case otCounter: {
        const CComPtr<ICounter> counter = object.As<ICounter>();
        if (!counter) return PlainBox("Invalid Counter Pointer!");
        return RemoveFromDevice(counter, &IDevice::get_Counters, selected);
      }
      case otAcq: {
        CComPtr<IAcq> acq = object.As<IAcq>();
        if (!acq) return PlainBox("Invalid Acquisition Pointer Dude!!!");
        // Its readings and its run end while it still exists.
        seams_.doc.EndRunsOf(acq, [this](ViewHint hint) { seams_.documentLink.UpdateAllViews(hint); });
        // The box is emptied before the model changes, so it offers no entry for an acquisition
        // that is going. OnRefresh below fills the tree again from those that remain.
        seams_.acquisitionBox.ResetAcquisitions();
        Call(m_pSystem, &IVyxSystem::RemoveByIndex, Get<LONG>(acq, &IAcq::get_Index));
        delete selected;
        // With the box just emptied this selects the root item, which keeps the current item off
        // the nodes OnRefresh is about to delete.
        SelectComboAcquisition();
        OnRefresh();
        MarkModified();
        // It goes with its last reference, which waits for a run's release
        // still under way: off the window's thread.
        object.Release();
        // The name has to be read before the move below, which leaves `acq` empty.
        const std::string name = NameOf(acq);
        std::vector<CComPtr<IAcq>> going;
        going.push_back(std::move(acq));
        CBriselDoc::LetGoOffThread(std::move(going), "Deleting " + name);
        return;
      }
      default:
        return;
    }
  });
}

// Shared by the five expansion kinds. The member pointer picks the device's collection and fixes
// the Collection type: get_AnalogInputs, for example, makes it IAnalogInputs. The expansion's
// parent must be the device, and the item is deleted only once the model has removed the object,
// since a failure throws first.
template <class Expansion, class Collection>
void CLeftView::RemoveFromDevice(const CComPtr<Expansion>& expansion, HRESULT (IDevice::*collectionOf)(Collection**),
                                 QTreeWidgetItem* item) {
  const auto device = Get<CComPtr<IVyxBase>>(expansion, &Expansion::get_Parent).template As<IDevice>();
  Call(Get<CComPtr<Collection>>(device, collectionOf), &Collection::RemoveByIndex,
       Get<LONG>(expansion, &Expansion::get_Index));
  delete item;
  // The project no longer holds it: as a device's Delete, the change is the user's to save.
  MarkModified();
  // Unlike a device's Delete, this does not change the document's current acquisition.
  SendScanListChanged();
}

void CLeftView::SelectOwningAcquisition() {
  ui::CatchComError([&] {
    const CComPtr<IVyxBase> object = SelectedObject();
    if (!object) return;
    const ObjectType type = Get<ObjectType>(object, &IVyxBase::get_ObjectType);
    // Number of get_Parent steps from the object up to its acquisition; -1 means the type is not
    // followed, and the current acquisition then stays as it is. Collections do not count as a
    // step on the way up from a member: an input channel goes to its analog input, the device and
    // the acquisition, which makes 3.
    int links = -1;
    switch (type) {
      case otAcq:
        links = 0;
        break;
      case otDevice:
      case otConfig:
        links = 1;
        break;
      case otAI:
      case otAO:
      case otDIO:
      case otCounter:
      case otTimerOutput:
        links = 2;
        break;
      case otInputChannel:
      case otOutputChannel:
      case otPort:
        links = 3;
        break;
      case otCollection:
        // A collection reports its owner as parent: analog inputs lead to the device and then to
        // the acquisition, 2 steps, while stops and starts lead straight to the acquisition, 1
        // step.
        switch (Get<CollectionType>(object.As<IVyxColl>(), &IVyxColl::get_CollectionType)) {
          case ctAnalogInputs:
          case ctAnalogOutputs:
          case ctTimerOutputs:
          case ctCounters:
          case ctDigitalIOs:
            links = 2;
            break;
          case ctStops:
          case ctStarts:
            links = 1;
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
    if (links < 0) return;
    CComPtr<IVyxBase> owner = object;
    // With 0 links the loop does not run and the object itself is the acquisition. A new object
    // type needs the right count above, or the walk ends on something that is not an acquisition.
    for (int link = 0; link < links; ++link) owner = Get<CComPtr<IVyxBase>>(owner, &IVyxBase::get_Parent);
    const CComPtr<IAcq> acq = owner.As<IAcq>();
    seams_.doc.SetAcquisition(acq.Get());
    SendScanListChanged();
  });
}

void CLeftView::OnRefresh() {
  ui::CatchComError([&] {
    ConfigItem* root = RootItem();
    // takeChildren detaches the items before they are deleted, so the root is not left holding
    // pointers to them. Each item drops its model reference as it goes.
    if (root != nullptr) qDeleteAll(root->takeChildren());
    seams_.acquisitionBox.ResetAcquisitions();
    const LONG count = CountOf(m_pSystem);
    // The model counts from 1, so the last index equals the count: with two acquisitions the loop
    // asks for 1 and 2. A failure ends the rebuild with the nodes added so far.
    for (LONG index = 1; index <= count; ++index) AddAcquisitionNode(root, ItemOf(m_pSystem, index));
  });
}

void CLeftView::OnAddInstalledHardware() {
  ui::CatchComError([&] {
    const CComPtr<IDevices> devices = SelectedObject().As<IDevices>();
    // The Devices collection's parent is the acquisition that is to receive the device.
    const auto acq = Get<CComPtr<IVyxBase>>(devices, &IDevices::get_Parent).As<IAcq>();
    const AddDeviceResult result = seams_.dialogs.RunSystemDevices(m_pSystem.Get(), acq.Get());
    // OK alone is not enough: the dialog may close without having made a device, and no node is
    // added then.
    if (result.answer == ui::IDOK && result.newDevice) {
      AddDeviceNode(currentItem(), result.newDevice);
      MarkModified();
    }
  });
  MarkModified();
}

void CLeftView::OnAddSimulatedHardware() {
  ui::CatchComError([&] {
    // The acquisition whose Devices item was chosen, which need not be the current one.
    const CComPtr<IDevices> devices = SelectedObject().As<IDevices>();
    const auto target = Get<CComPtr<IVyxBase>>(devices, &IDevices::get_Parent).As<IAcq>();
    const AddDeviceResult result = seams_.dialogs.RunSimulatedDevice(target.Get());
    if (result.answer != ui::IDOK || !result.newDevice) return;
    const auto acq = Get<CComPtr<IVyxBase>>(result.newDevice, &IDevice::get_Parent).As<IAcq>();
    // The acquisition is switched to simulated mode before the node is built, so a failure here
    // leaves the tree without the new device. The acquisition comes from the device's own parent,
    // the one that really holds it.
    Call(Get<CComPtr<IConfig>>(acq, &IAcq::get_Config), &IConfig::put_SimulatedMode, VARIANT_TRUE);
    AddDeviceNode(currentItem(), result.newDevice);
    MarkModified();
  });
}

// The common course of the five Add commands: the selected collection gives the device, the dialog
// asks for a place on it, `addToCollection` creates the object in the model and `addNode` shows it
// under the selected item. Collection appears in no parameter, so callers must name it; the other
// two types are deduced.
template <class Collection, class AddToCollection, class AddNode>
void CLeftView::AddExpansion(ExpansionKind kind, AddToCollection addToCollection, AddNode addNode) {
  ui::CatchComError([&] {
    const CComPtr<Collection> collection = SelectedObject().template As<Collection>();
    const auto device = Get<CComPtr<IVyxBase>>(collection, &Collection::get_Parent).template As<IDevice>();
    const ExpansionLocation place = seams_.dialogs.RunExpansionLocations(kind, device.Get());
    // Cancel leaves before the model is touched, so nothing is created or marked.
    if (place.answer != ui::IDOK) return;
    (this->*addNode)(currentItem(), addToCollection(collection, place));
    MarkModified();
  });
}

void CLeftView::OnAddInput() {
  AddExpansion<IAnalogInputs>(
      ExpansionKind::AnalogInput,
      [](const CComPtr<IAnalogInputs>& inputs, const ExpansionLocation& place) {
        // The dialog's three numbers become the Add arguments: selType the kind of input, primary
        // its base channel, secondary the module position, which the model takes as a VARIANT.
        return Get<CComPtr<IAnalogInput>>(inputs, &IAnalogInputs::Add, static_cast<AnalogInputType>(place.selType),
                                          static_cast<DeviceBaseChannel>(place.primary), Position(place.secondary));
      },
      &CLeftView::AddAnalogInputNode);
}

void CLeftView::OnAddAnalogOutput() {
  AddExpansion<IAnalogOutputs>(
      ExpansionKind::AnalogOutput,
      [](const CComPtr<IAnalogOutputs>& outputs, const ExpansionLocation& place) {
        return Get<CComPtr<IAnalogOutput>>(outputs, &IAnalogOutputs::Add, static_cast<AnalogOutputType>(place.selType),
                                           static_cast<DeviceBaseChannel>(place.primary), Position(place.secondary));
      },
      &CLeftView::AddAnalogOutputNode);
}

void CLeftView::OnAddDigitalIO() {
  AddExpansion<IDigitalIOs>(
      ExpansionKind::DigitalIO,
      [](const CComPtr<IDigitalIOs>& cards, const ExpansionLocation& place) {
        // For a digital card the primary number is a base address, where analog expansions have a
        // base channel.
        return Get<CComPtr<IDigitalIO>>(cards, &IDigitalIOs::Add, static_cast<DigitalIOType>(place.selType),
                                        static_cast<DeviceBaseAddress>(place.primary), Position(place.secondary));
      },
      &CLeftView::AddDigitalIONode);
}

void CLeftView::OnAddCounter() {
  AddExpansion<ICounters>(
      ExpansionKind::Counter,
      [](const CComPtr<ICounters>& counters, const ExpansionLocation& place) {
        // Counters have no secondary position, so place.secondary is not used.
        return Get<CComPtr<ICounter>>(counters, &ICounters::Add, static_cast<DeviceCounterType>(place.selType),
                                      static_cast<DeviceCounterPosition>(place.primary));
      },
      &CLeftView::AddCounterNode);
}

void CLeftView::OnAddTimer() {
  AddExpansion<ITimerOutputs>(
      ExpansionKind::TimerOutput,
      [](const CComPtr<ITimerOutputs>& timers, const ExpansionLocation& place) {
        // The type is fixed for timers, so selType carries the position here, not the kind as in
        // the other Add commands.
        return Get<CComPtr<ITimerOutput>>(timers, &ITimerOutputs::Add, dttTimerOutput,
                                          static_cast<DeviceTimerPosition>(place.selType));
      },
      &CLeftView::AddTimerOutputNode);
}

void CLeftView::OnAddChannelToScanList() {
  ui::CatchComError([&] {
    const CComPtr<IScannable> channel = SelectedObject().As<IScannable>();
    // A selection that is not scannable ends quietly here; without this check the Get below would
    // throw E_POINTER.
    if (!channel.As<IVyxBase>()) return;
    if (Get<VARIANT_BOOL>(channel, &IScannable::get_Scannable)) {
      Call(channel, &IScannable::AddToScanList);
    } else {
      // Returning from here also skips the notice and the marking, as the scan list has not
      // changed.
      return PlainBox("Not a SCANABLE channel!");
    }
    SendScanListChanged();
    MarkModified();
  });
}

void CLeftView::OnAddExpansionToScanList() {
  ui::CatchComError([&] {
    // No Scannable question is asked first. A wrong selection gives an empty pointer, Call throws,
    // and neither the notice nor the marking below is reached; the port, device and counter
    // commands work the same way.
    Call(SelectedObject().As<IExpansion>(), &IExpansion::AddToScanList);
    SendScanListChanged();
    MarkModified();
  });
}

void CLeftView::OnAddPortToScanList() {
  ui::CatchComError([&] {
    Call(SelectedObject().As<IPort>(), &IPort::AddToScanList);
    SendScanListChanged();
    MarkModified();
  });
}

void CLeftView::OnAddCounterChannelToScanList() {
  ui::CatchComError([&] {
    const CComPtr<ICounterChannel> channel = SelectedObject().As<ICounterChannel>();
    // A selection that is no counter channel throws E_POINTER here; one that cannot be scanned
    // gets the box, and the scan list stays as it was.
    if (!Get<VARIANT_BOOL>(channel, &ICounterChannel::get_Scannable)) return PlainBox("Not a SCANABLE channel!");
    Call(channel, &ICounterChannel::AddToScanList);
    SendScanListChanged();
    MarkModified();
  });
}

void CLeftView::OnAddDeviceToScanList() {
  ui::CatchComError([&] {
    // The device is asked to add itself; which of its channels enter the list is the model's
    // decision.
    Call(SelectedObject().As<IDevice>(), &IDevice::AddToScanList);
    SendScanListChanged();
    MarkModified();
  });
}

void CLeftView::OnAddCounterToScanList() {
  ui::CatchComError([&] {
    Call(SelectedObject().As<ICounter>(), &ICounter::AddToScanList);
    SendScanListChanged();
    MarkModified();
  });
}

namespace {
// A timer's start and stop reach it on its device: a late unit takes seconds.
void OperateTimer(const CComPtr<ITimerOutput>& timer, const std::string& doing, HRESULT (ITimerChannel::*operation)()) {
  const std::string name = NameOf(timer);
  // The operation goes to the timer's first channel. Name and channel are fetched beforehand, so
  // the step given to CallUnit holds nothing but the start or stop itself.
  const auto channel = ItemOf(Get<CComPtr<ITimerChannels>>(timer, &ITimerOutput::get_Channels), 1);
  // For a timer named T1, "Starting" gives the title "Starting T1" and the step text "Starting
  // T1...". The step has no action for taking it back, and the answer is not used, since nothing
  // follows that depends on it.
  CallUnit(doing + " " + name, {{doing + " " + name + "...", [&] { Call(channel, operation); }}});
}
}  // namespace

void CLeftView::OnTimerStart() {
  // Starting and stopping operate the timer without marking the project or announcing a scan list
  // change.
  ui::CatchComError([&] { OperateTimer(SelectedObject().As<ITimerOutput>(), "Starting", &ITimerChannel::Start); });
}

void CLeftView::OnTimerStop() {
  ui::CatchComError([&] { OperateTimer(SelectedObject().As<ITimerOutput>(), "Stopping", &ITimerChannel::Stop); });
}

}  // namespace explorer::tree
