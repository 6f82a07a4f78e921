/*
 * Builds and runs the property sheet of an input channel from a table with one row per analog
 * input kind. OnChannelProperties asks the channel's parent for its kind, finds the row and passes
 * it to ShowChannelSheet, which sets up five common pages, appends the kind's own and runs the
 * sheet. Model calls are made inside a guard, so a failure while the pages are being prepared ends
 * the work before the sheet appears. After the sheet closes, some kinds have their range set once
 * more, and a sheet that wrote anything passes the object's current name to the tree.
 */
#include "sheets/channel_sheets.h"

#include <memory>
#include <vector>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/channels.h"
#include "quendo/devices.h"
#include "quendo/direct_inputs.h"
#include "quendo/kelthorn.h"
#include "quendo/modules_tqm.h"
#include "sheets/condition_page.h"
#include "sheets/gain_switch_page.h"
#include "sheets/model_property.h"
#include "sheets/module_channel_pages.h"
#include "sheets/name_page.h"
#include "sheets/port_page.h"
#include "sheets/pxm15_settings_page.h"
#include "sheets/pxm4_settings_page.h"
#include "sheets/range_page.h"
#include "sheets/scaling_page.h"
#include "sheets/sheet_strings.h"
#include "sheets/signal_page.h"
#include "ui/display_com_error.h"
#include "ui/property_sheet.h"
#include "ui/string_table.h"

namespace explorer::sheets {

namespace {

// Short names for the step flags, so that each row below fits on a line.
constexpr unsigned CardOfUnit = kOptionCardOfDevice;
constexpr unsigned CardOfModule = kOptionCardOfModule;
constexpr unsigned RangeAgain = kRangeAgainAfterOk;

// Columns follow ChannelSheetRow: kind, caption id, caption, interface, Range page code, steps and
// page. The search stops at the first match, so a kind belongs in one row only. The range code is
// not always the card's number (Pxm207 uses 108, Pxm90 uses 216), but rows with kGainSwitch must
// keep the number there, because TypePageOf hands it to that page as well.
const ChannelSheetRow kRows[] = {
    {aitDirect, 57385, "Direct Channel Properties", IDirectAIChannel::iid, 0, CardOfUnit},
    {aitPxm4, 57419, "Pxm4 Properties", IPxm4Channel::iid, 4, kNoStep, ChannelPage::kPxm4Settings},
    {aitPxm7, 57387, "Pxm7 Properties", IPxm7Channel::iid, 7, kNoStep, ChannelPage::kSignal},
    {aitPxm8, 57394, "Pxm8 Properties", IPxm8Channel::iid, 8, kNoStep},
    {aitPxm9, 57366, "Pxm9 Properties", IPxm9Channel::iid, 9, kNoStep},
    {aitPxm12, 57346, "Pxm12 Properties", IPxm12Channel::iid, 12, kNoStep},
    {aitPxm13, 57608, "Pxm13 Properties", IPxm13Channel::iid, 13, kNoStep},
    {aitPxm15, 57359, "Pxm15 Properties", IPxm15Channel::iid, 15, kNoStep, ChannelPage::kPxm15Settings},
    {aitPxm16, 57655, "Pxm16 Properties", IPxm16Channel::iid, 16, kNoStep},
    {aitPxm17, 57662, "Pxm17 Properties", IPxm17Channel::iid, 17, kNoStep, ChannelPage::kGainSwitch},
    {aitPxm18, 57671, "Pxm18 Properties", IPxm18Channel::iid, 18, kNoStep, ChannelPage::kGainSwitch},
    {aitPxm19, 57372, "Pxm19 Properties", IPxm19Channel::iid, 19, kNoStep},
    {aitPxm42, 57461, "Pxm42 Properties", IPxm42Channel::iid, 42, kNoStep},
    {aitPxm43, 57678, "Pxm43 Properties", IPxm43Channel::iid, 43, kNoStep},
    {aitPxm44, 57462, "Pxm44 Properties", IPxm44Channel::iid, 44, kNoStep},
    {aitPxm45, 57463, "Pxm45 Properties", IPxm45Channel::iid, 45, kNoStep, ChannelPage::kGainSwitch},
    {aitPxm50, 57426, "Pxm50 Properties", IPxm50Channel::iid, 50, kNoStep},
    {aitPxm51, 57433, "Pxm51 Properties", IPxm51Channel::iid, 51, kNoStep},
    {aitPxm52, 32813, "Pxm52 Properties", IPxm52Channel::iid, 52, kNoStep},
    {aitPxm53, 32857, "Pxm53 Properties", IPxm53Channel::iid, 53, kNoStep},
    {aitPxm54, 32859, "Pxm54 Properties", IPxm54Channel::iid, 54, kNoStep},
    {aitPxm70, 32861, "Pxm70 Properties", IPxm70Channel::iid, 70, kNoStep},
    {aitPxm207, 57464, "Pxm207 Properties", IPxm207Channel::iid, 108, kNoStep},
    {aitPxm80, 0, "Pxm80 Properties", IPxm80Channel::iid, 80, RangeAgain},
    {aitPxm81, 0, "Pxm81 Properties", IPxm81Channel::iid, 81, RangeAgain},
    {aitPxm82, 0, "Pxm82 Properties", IPxm82Channel::iid, 82, kNoStep},
    {aitPxm83, 0, "Pxm83 Properties", IPxm83Channel::iid, 83, kNoStep},
    {aitPxm84, 0, "Pxm84 Properties", IPxm84Channel::iid, 84, kNoStep},
    {aitPxm90, 0, "Pxm90 Properties", IPxm90Channel::iid, 216, kNoStep},
    {aitTqm10, 57459, "Tqm10 Properties", ITqm10Channel::iid, 112, CardOfModule | RangeAgain},
    {aitTqm10H, 57459, "Tqm10 Properties", ITqm10HChannel::iid, 114, CardOfModule},
    {aitTqm14, 57440, "Tqm14 Properties", ITqm14Channel::iid, 14, kNoStep, ChannelPage::kTqm14Settings},
    {aitTqm15, 57457, "Tqm15 Properties", ITqm15Channel::iid, 102, kNoStep},
    {aitTqm16, 57458, "Tqm16 Properties", ITqm16Channel::iid, 103, kNoStep, ChannelPage::kTqm16Pages},
    {aitTqm10A, 57459, "Tqm10 Properties", ITqm10AChannel::iid, 113, CardOfModule},
    {aitTqm17, 0, "Tqm17 Properties", ITqm17Channel::iid, 200, kNoStep, ChannelPage::kTqm17Face},
    {aitKthAnalogSE, 0, "Kelthorn Channel", IKthAnalogSEChannel::iid, 19, RangeAgain},
    {aitKthAnalogDE, 0, "Kelthorn Channel", IKthAnalogDEChannel::iid, 19, RangeAgain},
    {aitTqm18, 57469, "Tqm18 Properties", ITqm18Channel::iid, 201, kNoStep, ChannelPage::kTqm18Options},
};

// The channel through the row's interface (an input channel); empty when it
// does not answer it, which surfaces as E_POINTER at its first use.
CComPtr<IInputChannel> ChannelOfRow(const CComPtr<IVyxBase>& object, const ChannelSheetRow& row) {
  CComPtr<IInputChannel> channel;
  // The result is stored as an IInputChannel pointer without conversion, so a row may only name an
  // interface that derives from IInputChannel. The reference that QueryInterface adds is released
  // by the smart pointer.
  if (object) object->QueryInterface(row.channelInterface, reinterpret_cast<void**>(&channel));
  return channel;
}

// The range at the Range page's position becomes the channel's range.
void SetRangeAgain(const CComPtr<IInputChannel>& channel, int position) {
  CComPtr<IRanges> ranges;
  MODEL_CALL(channel, get_Ranges(&ranges));
  CComPtr<IRange> range;
  // The page counts positions from 0 and the collection counts items from 1: position 2 fetches
  // item 3.
  MODEL_CALL(ranges, get_Item(position + 1, &range));
  MODEL_CALL(channel, put_SelectedRange(range));
}

// The channel's hardware carries a Tqm12 or Tqm13 filter card: the
// Tremolux unit's own (its direct channels) or its module's.
using TremoluxOptionOf = LONG (*)(IUnknown* object);
// One table serves both device types and analog input types. The lookup compares plain numbers and
// takes the first match, so if two entries shared a number, the earlier one's reader would be
// used.
struct OptionHolder {
  LONG type;  // the device type or the module's analog input type
  TremoluxOptionOf option;
};
const OptionHolder kOptionHolders[] = {
    {dtTremolux516, Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>::Read},
    {dtTremolux512H, Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>::Read},
    {dtTremolux512, Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>::Read},
    {dtTremolux512A, Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>::Read},
    {dtTremolux516A, Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>::Read},
    {aitTqm10, Property<ITqm10, &ITqm10::get_Option, &ITqm10::put_Option>::Read},
    {aitTqm10A, Property<ITqm10A, &ITqm10A::get_Option, &ITqm10A::put_Option>::Read},
    {aitTqm10H, Property<ITqm10H, &ITqm10H::get_Option, &ITqm10H::put_Option>::Read},
};

// Answers whether the Options page belongs on the sheet. It finds the object that holds the option
// card, picks the matching reader by type and compares the option with the two filter cards. Call
// it only for rows with one of the option card steps.
bool CarriesFilterCard(const ChannelSheetRow& row, const CComPtr<IInputChannel>& channel) {
  CComPtr<IVyxBase> holder;
  MODEL_CALL(channel, get_Parent(&holder));
  // For a module, the channel's parent is already the holder and the row's kind identifies it: a
  // Tqm10 channel is looked up as aitTqm10.
  LONG type = row.type;
  // A direct channel's parent is the analog input, so the holder is one level further up. Its
  // device type replaces the row's kind, which is aitDirect for every such unit and says nothing
  // about the model.
  if (row.steps & kOptionCardOfDevice) {
    // A second pointer receives the parent because `holder` is the object being called; it is
    // replaced once the call has returned.
    CComPtr<IVyxBase> device;
    MODEL_CALL(holder, get_Parent(&device));
    holder = device;
    DeviceType deviceType = dtUnknown;
    MODEL_CALL(com::Query<IDevice>(holder), get_DeviceType(&deviceType));
    type = deviceType;
  }
  for (const OptionHolder& known : kOptionHolders) {
    if (known.type != type) continue;
    const LONG option = known.option(CComPtr<IUnknown>(holder.Get()));
    return option == trxoTqm12 || option == trxoTqm13;
  }
  // A unit or module not in the table counts as having no filter card, and no option is asked of
  // it.
  return false;
}

// The page of the Tqm17 channel's kind, none for its detection byte.
std::unique_ptr<ModelPage> Tqm17FacePage(const CComPtr<IInputChannel>& channel) {
  // The page depends on the individual channel, not on the module, so the type has to be asked of
  // the channel itself. A type without a case below gives null, which TypePagesOf leaves out.
  Tqm17ChannelType type = wctDetectionByte;
  MODEL_CALL(com::Query<ITqm17Channel>(channel), get_ChannelType(&type));
  const CComPtr<IUnknown> object(channel.Get());
  switch (type) {
    case wctVoltage: {
      auto page = Tqm17VoltageOptionsPage();
      page->SetObject(object);
      return page;
    }
    case wctCounter: {
      auto page = Tqm17CounterOptionsPage();
      page->SetObject(object);
      return page;
    }
    case wctDigitalOut: {
      auto page = std::make_unique<PortPage>();
      page->SetType(kTqm17DigitalOutput);
      page->SetObject(object);
      return page;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// The pointer leads into the static table, so it stays valid for the whole run and the caller must
// not free it.
const ChannelSheetRow* ChannelSheetOf(AnalogInputType type) {
  for (const ChannelSheetRow& row : kRows) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// The row's one page of the Pxm cards, given the channel; null for none.
std::unique_ptr<ModelPage> TypePageOf(const ChannelSheetRow& row, const CComPtr<IInputChannel>& channel) {
  // Handles only the kinds whose single page needs its own setup. The Tqm kinds are built in
  // TypePagesOf and would give null here, as kNone does.
  switch (row.page) {
    case ChannelPage::kSignal: {
      auto page = std::make_unique<SignalPage>();
      page->SetType(SignalPage::kPxm7);
      page->SetChannel(com::Query<IScannable>(channel));
      return page;
    }
    case ChannelPage::kPxm4Settings: {
      auto page = std::make_unique<Pxm4SettingsPage>();
      page->SetChannel(com::Query<IPxm4Channel>(channel));
      return page;
    }
    case ChannelPage::kPxm15Settings: {
      auto page = std::make_unique<Pxm15SettingsPage>();
      page->SetChannel(com::Query<IPxm15Channel>(channel));
      // Has to follow SetChannel, because the preset values are taken from that channel.
      page->PresetFromChannel();
      return page;
    }
    case ChannelPage::kGainSwitch: {
      auto page = std::make_unique<GainSwitchPage>();
      page->SetType(row.rangeCode);  // the card's number
      page->SetChannel(com::Query<IUnknown>(channel));
      return page;
    }
    default:
      break;
  }
  return nullptr;
}

// The row's own pages after the Name page, given the channel.
std::vector<std::unique_ptr<ModelPage>> TypePagesOf(const ChannelSheetRow& row,
                                                    const CComPtr<IInputChannel>& channel) {
  std::vector<std::unique_ptr<ModelPage>> pages;
  // Gives a page the channel and then moves it into the list, so a page built through here is
  // never listed without its object.
  const auto withChannel = [&](std::unique_ptr<FieldTablePage> page) {
    page->SetObject(CComPtr<IUnknown>(channel.Get()));
    pages.push_back(std::move(page));
  };
  switch (row.page) {
    case ChannelPage::kTqm14Settings:
      withChannel(Tqm14SettingsPage());
      break;
    case ChannelPage::kTqm16Pages:
      withChannel(Tqm16BridgeTypePage());
      withChannel(Tqm16FilteringPage());
      withChannel(Tqm16ExcitationPage());
      break;
    case ChannelPage::kTqm18Options:
      withChannel(Tqm18ChannelOptionsPage());
      break;
    case ChannelPage::kTqm17Face:
      if (std::unique_ptr<ModelPage> page = Tqm17FacePage(channel)) pages.push_back(std::move(page));
      break;
    // Rows with kNone come through here too; TypePageOf returns null for them and nothing is
    // added.
    default:
      if (std::unique_ptr<ModelPage> page = TypePageOf(row, channel)) pages.push_back(std::move(page));
      break;
  }
  // Tested apart from the switch because the Options page comes in addition to a kind's own pages
  // and after them. The flag is checked first, so kinds without an option card make no model calls
  // for it.
  if ((row.steps & (kOptionCardOfDevice | kOptionCardOfModule)) && CarriesFilterCard(row, channel)) {
    withChannel(OptionFilterPage());
  }
  return pages;
}

SheetEnd ShowChannelSheet(const ChannelSheetRow& row, const CComPtr<IVyxBase>& object, const RenameItem& renameItem) {
  AddSheetStrings();
  // The answer when a model call fails before the sheet has run. A failure after DoModal keeps the
  // real answer, since `end` has been assigned by then.
  SheetEnd end{ui::IDCANCEL, false};
  ui::CatchComError([&] {
    // A caption id missing from the string table falls back to the row's literal, as does id 0.
    ui::PropertySheet sheet(row.captionId ? ui::LoadString(row.captionId).value_or(row.caption) : row.caption);
    // The common pages live on this stack frame and the kind's own are owned by `typePages`; the
    // sheet gets references to them, so both must last until DoModal and the reads after it are
    // done.
    RangePage range;
    ScalingPage scaling;
    StopsPage stops;
    StartsPage starts;
    NamePage name;
    range.SetPrompt(kSelectRangePrompt);
    scaling.SetPrompt(kUnitsPrompt);
    stops.SetPrompt(kSelectStopPrompt);
    starts.SetPrompt(kSelectStartPrompt);
    name.SetPrompt(kChannelNamePrompt);
    // Only the Range page varies with the kind; the other four are told just that they serve an
    // input channel.
    range.SetType(row.rangeCode);
    for (ModelPage* page : std::initializer_list<ModelPage*>{&scaling, &stops, &starts, &name}) {
      page->SetType(kInputChannel);
    }
    const CComPtr<IInputChannel> channel = ChannelOfRow(object, row);
    const auto scannable = [&channel] { return com::Query<IScannable>(channel); };
    range.SetChannel(scannable());
    scaling.SetChannel(scannable());
    stops.SetChannel(scannable());
    starts.SetChannel(scannable());
    name.SetChannel(scannable());
    // Done before the sheet runs because choosing these pages can itself call the model, for a
    // Tqm17 channel's type or an option card.
    const std::vector<std::unique_ptr<ModelPage>> typePages = TypePagesOf(row, channel);
    // The order of these calls is the order of the pages: Range, Scaling, Stops, Starts, Name,
    // then the kind's own.
    for (ModelPage* page : std::initializer_list<ModelPage*>{&range, &scaling, &stops, &starts, &name}) {
      sheet.AddPage(*page);
    }
    for (const std::unique_ptr<ModelPage>& page : typePages) sheet.AddPage(*page);
    // Members in braces are evaluated left to right, so Applied is asked only after DoModal has
    // returned.
    end = {sheet.DoModal(), sheet.Applied()};
    // Cancel skips this step even if an Apply came before it. The Range page still exists here, so
    // its selection can be read after the sheet has closed.
    if (end.answer == ui::IDOK && (row.steps & kRangeAgainAfterOk)) SetRangeAgain(channel, range.Selection());
    ShowAppliedName(end, CComPtr<IVyxBase>(channel.Get()), renameItem);
  });
  return end;
}

void ShowAppliedName(const SheetEnd& end, const CComPtr<IVyxBase>& named, const RenameItem& renameItem) {
  // Tests `applied` and not the answer: Apply followed by Cancel gives IDCANCEL with `applied`
  // true, and the tree still has to be updated. `renameItem` must hold a function whenever this
  // test passes, as calling an empty one throws.
  if (!end.applied) return;
  CComBSTR text;
  MODEL_CALL(named, get_Name(&text));
  renameItem(text.ToUtf8());
}

SheetEnd OnChannelProperties(const CComPtr<IVyxBase>& object, const RenameItem& renameItem) {
  // Stays null when the kind has no row, which the last line turns into a cancelled result without
  // showing a sheet.
  const ChannelSheetRow* row = nullptr;
  // The kind belongs to the analog input, not to the channel, so the parent is fetched first and
  // asked for its type.
  if (!ui::CatchComError([&] {
        CComPtr<IVyxBase> parent;
        MODEL_CALL(com::Query<IScannable>(object), get_Parent(&parent));
        AnalogInputType type = aitUnknown;
        MODEL_CALL(com::Query<IAnalogInput>(parent), get_AnalogInputType(&type));
        row = ChannelSheetOf(type);
      })) {
    return {ui::IDCANCEL, false};
  }
  return row ? ShowChannelSheet(*row, object, renameItem) : SheetEnd{ui::IDCANCEL, false};
}

}  // namespace explorer::sheets
