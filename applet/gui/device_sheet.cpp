/*
 * Chooses and runs the property sheet for the store's current device. planSheet() maps the
 * device's type code to a page kind through a table, makeFamilyPage() builds the matching page,
 * and runDeviceSheet() adds it together with the test page where the plan has one. The family page
 * holds a reference to the store and writes the current device itself, so the sheet's result says
 * just how it was closed, not whether anything was written.
 */
#include "device_sheet.h"

#include <QPushButton>

#include <cstdio>
#include <memory>

#include "applet/notice.h"
#include "applet_pictures.h"
#include "board_page.h"
#include "isa_board_page.h"
#include "network_unit_page.h"
#include "parallel_unit_page.h"
#include "pc_card_page.h"
#include "test_page.h"
#include "ui/property_sheet.h"
#include "ui/services/message_box.h"
#include "vorq/config_store/device_types.h"

namespace applet::gui {
namespace {

struct CodeRange {
  std::int32_t first, last;
  FamilyPageKind family;
  bool testPage;
};

// Both ends of a range are included and the ranges do not overlap, so their order is free. Code
// 4127 gets its page without the test page; codes in the gaps, such as 14, have no plan.
constexpr CodeRange kPlans[] = {
    {0, 4, FamilyPageKind::Pelmora, true},          {23, 23, FamilyPageKind::Pelmora, true},
    {32, 33, FamilyPageKind::Pelmora, true},        {4119, 4119, FamilyPageKind::Pelmora2000E, true},
    {5, 8, FamilyPageKind::IsaBoard, true},         {9, 10, FamilyPageKind::PcCard, true},
    {11, 12, FamilyPageKind::Tremolux, true},       {16, 16, FamilyPageKind::Tremolux, true},
    {29, 30, FamilyPageKind::Tremolux, true},       {4126, 4126, FamilyPageKind::Tremolux516E, true},
    {4127, 4127, FamilyPageKind::Tremolux516E, false}, {31, 31, FamilyPageKind::Tremolux516E, true},
    {13, 13, FamilyPageKind::Kelthorn, true},       {17, 22, FamilyPageKind::Ostrane2000, true},
    {256, 256, FamilyPageKind::Vyxtherm, true},     {512, 512, FamilyPageKind::Vyxtherm, true},
    {1024, 1024, FamilyPageKind::Vyxtherm, true},   {2048, 2048, FamilyPageKind::Vyxtherm, true},
};

std::unique_ptr<FamilyPage> makeFamilyPage(FamilyPageKind kind, SheetContext context, std::int32_t vyxthermCode) {
  switch (kind) {
    case FamilyPageKind::Pelmora:
      return std::make_unique<ParallelUnitPage>(ParallelPageKind::Pelmora, context);
    case FamilyPageKind::Tremolux:
      return std::make_unique<ParallelUnitPage>(ParallelPageKind::Tremolux, context);
    case FamilyPageKind::Kelthorn:
      return std::make_unique<ParallelUnitPage>(ParallelPageKind::Kelthorn, context);
    case FamilyPageKind::Pelmora2000E:
      return std::make_unique<NetworkUnitPage>(NetworkPageKind::Pelmora2000E, context);
    case FamilyPageKind::Tremolux516E:
      return std::make_unique<NetworkUnitPage>(NetworkPageKind::Tremolux516E, context);
    case FamilyPageKind::IsaBoard:
      return std::make_unique<IsaBoardPage>(context);
    case FamilyPageKind::PcCard:
      return std::make_unique<PcCardPage>(context);
    case FamilyPageKind::Ostrane2000:
      return std::make_unique<BoardPage>(BoardPageKind::Ostrane2000, context, 0);
    case FamilyPageKind::Vyxtherm:
      return std::make_unique<BoardPage>(BoardPageKind::Vyxtherm, context, vyxthermCode);
    case FamilyPageKind::None:
      break;
  }
  return nullptr;
}

}  // namespace

SheetPlan planSheet(const vorq::config_store::DeviceStore& store) {
  const vorq::config_store::DeviceRecord& device = store.currentDevice();
  std::int32_t code = device.deviceType;
  // A Vyxtherm board keeps the code of the board it sits on, so 17 to 22 alone cannot tell the two
  // apart. Code 18 with interruptLevel 2048 is looked up as 256 and gets the Vyxtherm page; with
  // interruptLevel 0 and vyxthermCreated() false it stays 18.
  if (code >= 17 && code <= 22 && (device.interruptLevel >= 256 || store.vyxthermCreated())) code = 256;
  for (const CodeRange& range : kPlans) {
    if (code >= range.first && code <= range.last) return {range.family, range.testPage};
  }
  return {FamilyPageKind::None, false};
}

bool runDeviceSheet(vorq::config_store::DeviceStore& store, bool openedFromTree, QWidget* owner) {
  ui::PropertySheet sheet("Vyx* Configuration", owner);
  sheet.setWindowIcon(appletIcon());
  sheet.GetButton(ui::PropertySheet::Button::Help)->hide();
  const SheetPlan plan = planSheet(store);
  const std::int32_t code = store.currentDevice().deviceType;
  std::int32_t vyxthermCode = store.vyxthermCreated() ? store.vyxthermCode() : 0;
  // A code read from the record itself takes precedence over the one the store holds for a created
  // Vyxtherm board.
  if (const auto fromBoard = vorq::config_store::vyxthermCodeOf(store.currentDevice())) vyxthermCode = *fromBoard;
  // The unique_ptrs own the pages and, declared after the sheet, destroy them before it.
  std::unique_ptr<FamilyPage> family = makeFamilyPage(plan.family, {store, openedFromTree}, vyxthermCode);
  std::unique_ptr<TestPage> test = plan.testPage ? std::make_unique<TestPage>(store) : nullptr;
  if (!family) {
    char text[64];
    // The code is shown in hexadecimal: 14 appears as e.
    std::snprintf(text, sizeof text, "Error:No Device Type Available %x!", static_cast<unsigned>(code));
    notify({text, "", kBoxOk});
  } else {
    sheet.AddPage(*family);
    if (test) sheet.AddPage(*test);
  }
  // A device just created enables Apply and gets its key now.
  if (store.isConfigurationChanged() && family) family->SetModified();
  store.saveCurrentDevice();
  return sheet.DoModal() == ui::IDOK;
}

}  // namespace applet::gui
