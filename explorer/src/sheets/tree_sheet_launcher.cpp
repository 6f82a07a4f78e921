/*
 * Turns sheet requests of the tree into property sheets and carries the results back. Run serves
 * requests that list their pages: Build makes each page and gives it the object, the sheet is
 * shown modally, and the answers are written into the same request. DispatchObjectSheet serves the
 * commands whose sheets are put together by functions elsewhere, and passes on what they changed
 * to the document and its views.
 */
#include "sheets/tree_sheet_launcher.h"

#include <QTreeWidgetItem>

#include <memory>
#include <vector>

#include "com/model_call.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "sheets/channel_sheets.h"
#include "sheets/condition_page.h"
#include "sheets/config_page.h"
#include "sheets/counter_page.h"
#include "sheets/data_store_page.h"
#include "sheets/device_choice_page.h"
#include "sheets/device_options_page.h"
#include "sheets/name_page.h"
#include "sheets/object_sheets.h"
#include "sheets/output_port_sheets.h"
#include "sheets/scaling_page.h"
#include "sheets/timer_page.h"
#include "ui/display_com_error.h"
#include "ui/property_sheet.h"

namespace explorer::sheets {

namespace {

using explorer::tree::SheetPage;
using explorer::tree::SheetPageSetup;
using explorer::tree::SheetRequest;

// The tree's commands of the object sheets.
constexpr UINT kChannelProperties = 32795;
constexpr UINT kOutputChannelProperties = 32845;
constexpr UINT kPortProperties = 32850;
constexpr UINT kExpansionProperties = 32855;

// One page of a request, made and given its object; the choice pages are
// kept apart so that their selection can be preset and read back.
struct BuiltPage {
  // Owns the page. The choice and name pointers below refer to this same page and are null for
  // other kinds, so they are valid only as long as it lives.
  std::unique_ptr<ModelPage> page;
  DeviceChoicePage* choice = nullptr;
  bool polarity = false;
  NamePage* name = nullptr;
};

// Hands ownership to built but returns the pointer in its own type, so the caller can still use
// setters that ModelPage does not have.
template <class Page>
Page* Adopt(BuiltPage& built, std::unique_ptr<Page> page) {
  Page* raw = page.get();
  built.page = std::move(page);
  return raw;
}

BuiltPage Build(const SheetPageSetup& setup, SheetRequest& request) {
  const CComPtr<IUnknown>& object = request.object;
  BuiltPage built;
  switch (setup.page) {
    case SheetPage::Name: {
      NamePage* page = Adopt(built, std::make_unique<NamePage>());
      page->SetName(request.name);
      if (setup.type != explorer::tree::kNoPageType) page->SetObject(setup.type, com::Query<IVyxBase>(object));
      built.name = page;
      break;
    }
    case SheetPage::Scaling: {
      ScalingPage* page = Adopt(built, std::make_unique<ScalingPage>());
      page->SetChannel(com::Query<IScannable>(object));
      // The page gets the object in both roles; its type code later selects which of the two it
      // works on.
      page->SetCounterChannel(com::Query<IScannable>(object));
      break;
    }
    case SheetPage::Stops:
    case SheetPage::Starts: {
      // The two page classes are set up alike, so a generic lambda serves both. The same object is
      // queried for its channel and its acquisition interface.
      const auto configure = [&](auto* page) {
        page->SetChannel(com::Query<IScannable>(object));
        page->SetAcquisition(com::Query<IAcq>(object));
      };
      if (setup.page == SheetPage::Stops) {
        configure(Adopt(built, std::make_unique<StopsPage>()));
      } else {
        configure(Adopt(built, std::make_unique<StartsPage>()));
      }
      break;
    }
    case SheetPage::ConfigProperties:
      Adopt(built, std::make_unique<ConfigPage>())->SetConfig(com::Query<IConfig>(object));
      break;
    case SheetPage::InputStyle:
    case SheetPage::InputPolarity: {
      built.polarity = setup.page == SheetPage::InputPolarity;
      DeviceChoicePage* page =
          Adopt(built, built.polarity ? DeviceChoicePage::InputPolarity() : DeviceChoicePage::InputStyle());
      page->SetSelection(built.polarity ? request.inputPolaritySelection : request.inputStyleSelection);
      built.choice = page;
      break;
    }
    case SheetPage::Timer:
      Adopt(built, std::make_unique<TimerPage>())->SetTimerOutput(com::Query<ITimerOutput>(object));
      break;
    case SheetPage::TremoluxOptions:
      Adopt(built, DeviceOptionsPage::TremoluxOptions())->SetObject(object);
      break;
    case SheetPage::DeviceOptions:
      Adopt(built, DeviceOptionsPage::Options())->SetObject(object);
      break;
    case SheetPage::CounterChannelOptions:
      Adopt(built, std::make_unique<CounterPage>())->SetObject(object);
      break;
    case SheetPage::DataStore:
      Adopt(built, std::make_unique<DataStorePage>())->SetObject(com::Query<IDataStore>(object));
      break;
  }
  // These settings are optional in the request: the type, the prompt id 0 and the empty prompt
  // text each have a value that means leave the page as it is.
  if (setup.type != explorer::tree::kNoPageType) built.page->SetType(setup.type);
  if (setup.promptId != 0) built.page->SetPrompt(setup.promptId);
  if (!setup.promptText.empty()) built.page->SetPromptText(setup.promptText);
  return built;
}

}  // namespace

int TreeSheetLauncher::Run(SheetRequest& request) {
  ui::PropertySheet sheet(request.caption);
  // Declared after the sheet, so the pages are destroyed before it. The vector may move its
  // entries as it grows, but the pages stay where they are on the heap.
  std::vector<BuiltPage> pages;
  for (const SheetPageSetup& setup : request.pages) pages.push_back(Build(setup, request));
  for (BuiltPage& built : pages) sheet.AddPage(*built.page);
  const int answer = sheet.DoModal();
  // Taken before the answer is looked at: a user may press Apply and then Cancel, and the caller
  // must still learn that something was applied.
  request.applied = sheet.Applied();
  if (answer != ui::IDOK) return answer;
  // Names and selections go back only after OK. A choice page's selection becomes a flag: 0 gives
  // false, any other value true.
  for (const BuiltPage& built : pages) {
    if (built.name) request.name = built.name->Name();
    if (built.choice) (built.polarity ? request.inputPolaritySelection : request.inputStyleSelection) =
        built.choice->GetSelection() != 0;
  }
  return answer;
}

void TreeSheetLauncher::DispatchObjectSheet(UINT command, IVyxBase* object, QTreeWidgetItem* item) {
  // Holds a reference to the object while its sheet is open.
  const CComPtr<IVyxBase> selected(object);
  // Puts a new name in the tree's first column; without an item there is nothing to update.
  const RenameItem rename = [item](const std::string& name) {
    if (item) item->setText(0, QString::fromStdString(name));
  };
  switch (command) {
    case kChannelProperties:
      if (OnChannelProperties(selected, rename).applied) document_.SetModifiedFlag(true);
      // The views are refreshed even when nothing was applied; only the modified flag depends on
      // the outcome.
      document_.UpdateAllViews(explorer::HINT_SCANLIST_CHANGED);
      break;
    case kOutputChannelProperties:
      if (OnOutputChannelProperties(selected, rename).applied) document_.SetModifiedFlag(true);
      break;
    case kPortProperties: {
      // A port's sheet reports the two effects separately, so the views are refreshed only when
      // the scan list has changed.
      const PortSheetOutcome outcome = OnPortProperties(selected, rename);
      if (outcome.modified) document_.SetModifiedFlag(true);
      if (outcome.scanListChanged) document_.UpdateAllViews(explorer::HINT_SCANLIST_CHANGED);
      break;
    }
    case kExpansionProperties:
      if (OnExpansionProperties(selected, rename)) document_.SetModifiedFlag(true);
      // The scan list names each entry's card: it shows a new name at once,
      // as after a device's or a port's sheet.
      document_.UpdateAllViews(explorer::HINT_SCANLIST_CHANGED);
      break;
    default:
      break;
  }
}

}  // namespace explorer::sheets
