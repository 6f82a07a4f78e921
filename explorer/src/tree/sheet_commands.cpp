// The tree commands that open the property sheets of devices,
// acquisitions, the scan rate, stop and start conditions, timer outputs,
// counter channels and the data store; and the route of the channel, port
// and expansion sheets to their dispatcher.
#include <cstdio>

#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "tree/device_sheets.h"
#include "tree/left_view.h"
#include "model_calls.h"
#include "tree/tree_commands.h"
#include "ui/display_com_error.h"

namespace explorer::tree {
namespace {

using PelmoraInputs = IPelmora;
using PelmoraPolarity = quendo::device_members::BipolarJumperSetting<IPelmora>;

// The object as the interface `iid` (whose layout is I's); empty when it refuses.
template <class I>
CComPtr<I> QueryAs(IUnknown* object, REFIID iid) {
  // A refusal is not reported here: the result stays empty, and the first Get or Call made through
  // it throws a ComError with E_POINTER.
  CComPtr<I> result;
  if (object != nullptr) object->QueryInterface(iid, reinterpret_cast<void**>(&result));
  return result;
}

// An item without children is left as it is, so a value that has no child item to show it does not
// fail the command.
void SetFirstChildText(QTreeWidgetItem* item, const std::string& text) {
  if (item != nullptr && item->childCount() > 0) item->child(0)->setText(0, QString::fromStdString(text));
}

// Once the sheet has written to `object` (OK, or an Apply that Cancel
// keeps), `item` shows its Name as the model now holds it.
template <class Object>
void ShowAppliedName(QTreeWidgetItem* item, const SheetRequest& request, const CComPtr<Object>& object) {
  // The text is read back from the model, not from request.name, because the pages write to the
  // object directly and the model may hold something else than was typed. `item` must not be null
  // once the sheet has applied anything.
  if (request.applied) item->setText(0, QString::fromStdString(NameOf(object)));
}

}  // namespace

// Does not mark the project. A caller that writes to the model itself after OK has to call
// MarkModified, as OnAcquisitionProperties does.
int CLeftView::RunSheet(SheetRequest& request) { return seams_.sheets.Run(request); }

// Marking follows `applied`, not the answer: Apply followed by Cancel returns IDCANCEL, yet the
// object has changed and the project must be marked.
int CLeftView::RunSheetAndMark(SheetRequest& request) {
  const int answer = RunSheet(request);
  if (request.applied) MarkModified();
  return answer;
}

void CLeftView::OnDeviceProperties() {
  ui::CatchComError([&] {
    const CComPtr<IDevice> device = com::Require<IDevice>(SelectedObject());
    const DeviceType type = Get<DeviceType>(device, &IDevice::get_DeviceType);
    // A device type without a sheet opens nothing and goes straight to the scan list notice at the
    // end.
    if (const std::optional<DeviceSheet> sheet = DeviceSheetOf(type)) {
      SheetRequest request;
      request.caption = sheet->caption;
      request.object = device.As<IUnknown>();
      for (SheetPage page : sheet->pages) {
        SheetPageSetup setup{page};
        if (page == SheetPage::Name) setup.type = 106;
        // These two pages get the device type as their page type, in place of a fixed number.
        if (page == SheetPage::InputStyle || page == SheetPage::InputPolarity) setup.type = type;
        request.pages.push_back(setup);
      }
      const bool hasStyle = sheet->HasPage(SheetPage::InputStyle);
      const bool hasPolarity = sheet->HasPage(SheetPage::InputPolarity);
      // The interface id comes from the sheet's description, while the calls go through IPelmora's
      // layout, so an interface listed there must have the same layout. A sheet with either input
      // page must also name its inputInterface, which is dereferenced unchecked.
      const auto inputs = hasStyle ? QueryAs<PelmoraInputs>(device.Get(), *sheet->inputInterface) : nullptr;
      const auto polarity = hasPolarity ? QueryAs<PelmoraPolarity>(device.Get(), *sheet->inputInterface) : nullptr;
      // Read before the sheet runs, as the page's preset. If the device refused the interface,
      // this throws and the command ends before a sheet opens.
      if (hasStyle) request.inputStyleSelection = Get<VARIANT_BOOL>(inputs, &PelmoraInputs::get_DifferentialMode) != 0;
      if (hasPolarity) {
        request.inputPolaritySelection = Get<VARIANT_BOOL>(polarity, &PelmoraPolarity::get_BipolarJumperSetting) != 0;
      }
      const int answer = RunSheetAndMark(request);
      ShowAppliedName(currentItem(), request, device);
      // The pages only hand the two input selections back in the request, so they are written here
      // and only after OK. An Apply followed by Cancel keeps what the pages wrote themselves, but
      // not these.
      if (answer == ui::IDOK) {
        if (hasStyle) {
          // The explicit choice matters: VARIANT_TRUE is -1, whereas a plain bool would convert to
          // 1.
          Call(inputs, &PelmoraInputs::put_DifferentialMode, request.inputStyleSelection ? VARIANT_TRUE : VARIANT_FALSE);
        }
        if (hasPolarity) {
          Call(polarity, &PelmoraPolarity::put_BipolarJumperSetting,
               request.inputPolaritySelection ? VARIANT_TRUE : VARIANT_FALSE);
        }
        // Needed besides the marking in RunSheetAndMark, since `applied` does not cover the two
        // values written just above.
        MarkModified();
      }
    }
    // Sent after Cancel too, but skipped when a model call above threw, because it stands inside
    // the guarded block.
    SendScanListChanged();
  });
}

void CLeftView::OnSelectedAcquisitionProperties() {
  // OnAcquisitionProperties works on the tree's selection, so the box's acquisition must be
  // selected first.
  SelectBoxAcquisitionItem();
  OnAcquisitionProperties();
}

void CLeftView::OnAcquisitionProperties() {
  ui::CatchComError([&] {
    // For a selection that is no acquisition the pointer is empty, and NameOf below throws
    // E_POINTER before the sheet opens.
    const CComPtr<IAcq> acq = SelectedObject().As<IAcq>();
    SheetRequest request;
    request.caption = "Acquisition Properties";
    request.pages.push_back({SheetPage::Name});
    request.name = NameOf(acq);
    // Its Name page only hands the name back: nothing is written before OK.
    if (RunSheet(request) != ui::IDOK) return;
    Call(acq, &IAcq::put_Name, CComBSTR::FromUtf8(request.name).Get());
    // The name is read again after the write, so the tree item and the box entry both show what
    // the model holds. The box is told which entry to rename by the acquisition's index.
    const std::string name = NameOf(acq);
    currentItem()->setText(0, QString::fromStdString(name));
    seams_.acquisitionBox.RenameAcquisition(name, Get<LONG>(acq, &IAcq::get_Index));
    MarkModified();
  });
  // Outside the guarded block, so it is also sent after Cancel, whose return leaves only the
  // lambda.
  SendScanListChanged();
}

void CLeftView::OnRateProperties() {
  ui::CatchComError([&] {
    const CComPtr<IConfig> config = com::Require<IConfig>(SelectedObject());
    SheetRequest request;
    request.caption = "Acquisition Configuration Properties";
    request.pages.push_back({SheetPage::ConfigProperties, kNoPageType, 57411});
    request.object = config.As<IUnknown>();
    RunSheetAndMark(request);
    if (!request.applied) return;  // what a refused OK wrote is shown too
    char text[64];
    // Always four decimals: a rate of 1000 shows as "Scan Rate: 1000.0000 Hz". Even the largest
    // FLOAT, with 39 digits before the point, fits the 64 characters.
    std::snprintf(text, sizeof text, "Scan Rate: %6.4f Hz", static_cast<double>(Get<FLOAT>(config, &IConfig::get_ScanRate)));
    SetFirstChildText(currentItem(), text);
  });
}

void CLeftView::OnChangeStopEvent() {
  const CComPtr<IStops> stops = SelectedObject().As<IStops>();
  // Checked before the guarded block, so a wrong selection gets this box instead of an E_POINTER
  // error.
  if (!stops) return PlainBox("Bogus Stops Pointer Dude!!");
  ui::CatchComError([&] {
    // The page is given the acquisition that owns the collection, not the collection itself.
    const auto acq = Get<CComPtr<IVyxBase>>(stops, &IStops::get_Parent).As<IAcq>();
    SheetRequest request;
    request.caption = "Acquisition Stops";
    request.pages.push_back({SheetPage::Stops, 99, 0, "Select Stop:"});
    request.object = acq.As<IUnknown>();
    RunSheetAndMark(request);
    if (!request.applied) return;  // what a refused OK wrote is shown too
    // The chosen stop is kept by the acquisition's configuration, so the child's text comes from
    // there and not from the Stops collection.
    const auto config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
    SetFirstChildText(currentItem(), NameOf(Get<CComPtr<IStop>>(config, &IConfig::get_SelectedStop)));
  });
}

void CLeftView::OnChangeStartEvent() {
  const CComPtr<IStarts> starts = SelectedObject().As<IStarts>();
  if (!starts) return PlainBox("Bogus Starts Pointer Dude!!");
  ui::CatchComError([&] {
    const auto acq = Get<CComPtr<IVyxBase>>(starts, &IStarts::get_Parent).As<IAcq>();
    SheetRequest request;
    request.caption = "Acquisition Starts";
    request.pages.push_back({SheetPage::Starts, 99, 0, "Select Start:"});
    request.object = acq.As<IUnknown>();
    RunSheetAndMark(request);
    if (!request.applied) return;  // what a refused OK wrote is shown too
    // As with the stops, the chosen start is read from the configuration, after the page has
    // written it.
    const auto config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
    SetFirstChildText(currentItem(), NameOf(Get<CComPtr<IStart>>(config, &IConfig::get_SelectedStart)));
  });
}

void CLeftView::OnTimerProperties() {
  ui::CatchComError([&] {
    const CComPtr<ITimerOutput> timer = com::Require<ITimerOutput>(SelectedObject());
    SheetRequest request;
    request.caption = "Timer Properties";
    request.pages = {{SheetPage::Timer}, {SheetPage::Name, 4}};
    request.object = timer.As<IUnknown>();
    RunSheetAndMark(request);
    ShowAppliedName(currentItem(), request, timer);
  });
}

void CLeftView::OnCounterChannelProperties() {
  ui::CatchComError([&] {
    const CComPtr<ICounterChannel> channel = com::Require<ICounterChannel>(SelectedObject());
    SheetRequest request;
    request.caption = "Counter Properties";
    request.pages = {{SheetPage::CounterChannelOptions}, {SheetPage::Scaling, 3}, {SheetPage::Stops, 3},
                     {SheetPage::Starts, 3}, {SheetPage::Name, 3}};
    request.object = channel.As<IUnknown>();
    RunSheetAndMark(request);
    ShowAppliedName(currentItem(), request, channel);
  });
  // Sent whatever the sheet answered, and after a failed call as well.
  SendScanListChanged();
}

void CLeftView::OnDataStoreProperties() {
  ui::CatchComError([&] {
    const CComPtr<IDataStore> store = com::Require<IDataStore>(SelectedObject());
    SheetRequest request;
    request.caption = "Data Store Properties";
    request.pages.push_back({SheetPage::DataStore});
    request.object = store.As<IUnknown>();
    // No item text is refreshed afterwards; marking the project is all that follows an applied
    // change.
    RunSheetAndMark(request);
  });
}

void CLeftView::OnChannelProperties() { DispatchObjectSheet(cmd::kChannelProperties); }
void CLeftView::OnOutputChannelProperties() { DispatchObjectSheet(cmd::kOutputChannelProperties); }
void CLeftView::OnPortProperties() { DispatchObjectSheet(cmd::kPortProperties); }
void CLeftView::OnExpansionProperties() { DispatchObjectSheet(cmd::kExpansionProperties); }

void CLeftView::DispatchObjectSheet(UINT command) {
  // The temporary returned by SelectedObject lives until the end of this statement, so the object
  // stays referenced while the modal sheet runs. Nothing is marked or caught here: both are left
  // to the dispatcher, which may also be handed a null object.
  seams_.sheets.DispatchObjectSheet(command, SelectedObject().Get(), currentItem());
}

}  // namespace explorer::tree
