// The Tremolux automatic configuration of the add-hardware dialog when the
// unit reports its modules: the model's Tremolux/516 over the recording
// hardware fake, which answers the unit's module and option codes, replaces
// the unit's sources with what the unit reports and the grid shows them.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "com/ccombstr.h"
#include "devices_test_support.h"
#include "grid/control_dialogs.h"
#include "grid/grid_control.h"
#include "grid/spreadsheet.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "testing/qt_offscreen.h"
#include "ui/testing/recording_services.h"

namespace grid_test {
namespace {

constexpr LONG kTremolux516Code = 12;
// What the unit answers: info 2 of a module position's first channel is the
// module's code, info 3 of channel 1 the unit's option card.
constexpr LONG kModuleCodeInfo = 2;
constexpr LONG kOptionCodeInfo = 3;
constexpr DWORD kTqm14Code = 11;
constexpr DWORD kTqm17Code = 25;

class TremoluxAutoConfigTest : public devices_test::AcqFixture {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    AcqFixture::SetUp();
    hardware_.devices = {{"Unit", kTremolux516Code}};
    Build();
    unit_ = AddDevice(dtTremolux516);
    ASSERT_NE(unit_, nullptr);
  }
  void TearDown() override {
    control_.reset();
    unit_.Release();
    SetErrorInfo(0, nullptr);
    AcqFixture::TearDown();
  }

  // The unit's analog inputs as (type, module position) pairs, in order.
  std::vector<std::pair<LONG, LONG>> Inputs() {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
    LONG count = 0;
    EXPECT_EQ(inputs->get_Count(&count), S_OK);
    std::vector<std::pair<LONG, LONG>> shown;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      EXPECT_EQ(inputs->get_Item(i, &input), S_OK);
      AnalogInputType type{};
      DeviceModulePosition position{};
      EXPECT_EQ(input->get_AnalogInputType(&type), S_OK);
      EXPECT_EQ(input->get_ModulePosition(&position), S_OK);
      shown.emplace_back(type, position);
    }
    return shown;
  }
  template <class Collection, auto Get>
  LONG CountOf() {
    CComPtr<Collection> collection;
    EXPECT_EQ((unit_.Get()->*Get)(&collection), S_OK);
    LONG count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
  }

  ui::testing::RecordingServices services_;
  CComPtr<IDevice> unit_;
  std::unique_ptr<lumetra::GridControl> control_;
};

TEST_F(TremoluxAutoConfigTest, TheReportedModulesReplaceTheUnitsSourcesAndTheGridShowsThem) {
  hardware_.infos = {
      {{1, kOptionCodeInfo}, 0},                  // no option card
      {{9, kModuleCodeInfo}, kTqm14Code},         // position 0
      {{17, kModuleCodeInfo}, kTqm17Code},        // position 1
      {{25, kModuleCodeInfo}, 0},                 // nothing from position 2 on
  };
  // A source the unit had before: a module that it does not report.
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> stale;
  ASSERT_EQ(inputs->Add(aitTqm16, dbcTremoluxExpansionPort, CComVariant(3L), &stale), S_OK)
      << devices_test::TakeErrorText();
  stale.Release();
  inputs.Release();

  control_ = std::make_unique<lumetra::GridControl>();
  ASSERT_TRUE(control_->Acquisition(acq_.Get()));
  const int rowsBefore = control_->Sheet().RowCount();
  QSignalSpy added(control_.get(), &lumetra::GridControl::OnAddSignalApply);
  ASSERT_TRUE(control_->AddSignals());
  QDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QStringLiteral("AddDialog") && window->isVisible()) dialog = qobject_cast<QDialog*>(window);
  ASSERT_NE(dialog, nullptr);
  auto* configure = dialog->findChild<QPushButton*>(QStringLiteral("TremoTree"));
  ASSERT_TRUE(configure->isVisible());
  configure->click();

  std::vector<std::string> boxes;
  for (const auto& box : services_.messageBox->shown) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  EXPECT_EQ(added.count(), 1);
  EXPECT_FALSE(dialog->isVisible());
  // The unit's own eight direct inputs, then its modules by position.
  std::vector<std::pair<LONG, LONG>> expected(8, {aitDirect, 0});
  expected.emplace_back(aitTqm14, 0);
  expected.emplace_back(aitTqm17, 1);
  EXPECT_EQ(Inputs(), expected);
  EXPECT_EQ((CountOf<IDigitalIOs, &IDevice::get_DigitalIOs>()), 1);
  EXPECT_EQ((CountOf<ICounters, &IDevice::get_Counters>()), 1);

  // The grid was rebuilt: its rows are bound to the new sources, among them
  // the first channel of the Tqm14 module.
  const int rows = control_->Sheet().RowCount();
  EXPECT_GT(rows, rowsBefore);
  int tqm14Rows = 0;
  for (int row = 1; row <= rows; ++row) {
    const CComPtr<IVyxBase> object = control_->GetRowObj(row);
    ASSERT_TRUE(object) << row;
    CComPtr<IVyxBase> parent;
    if (object->get_Parent(&parent) != S_OK || !parent) continue;
    if (const CComPtr<IAnalogInput> input = parent.As<IAnalogInput>()) {
      AnalogInputType type{};
      ASSERT_EQ(input->get_AnalogInputType(&type), S_OK);
      tqm14Rows += type == aitTqm14 ? 1 : 0;
    }
  }
  EXPECT_EQ(tqm14Rows, 8);
}

}  // namespace
}  // namespace grid_test
