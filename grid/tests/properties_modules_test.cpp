// The Tremolux module pages on the model's Tremolux/516 over the recording
// hardware fake (the default simulated machine has no Tremolux unit): what
// the Tqm10A, Tqm15 and Tqm16 pages show and what Apply Changes writes.
#include <QCheckBox>
#include <QTabBar>

#include <memory>
#include <string>
#include <vector>

#include "devices_test_support.h"
#include "grid/properties/properties_dialog.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "page_surface.h"
#include "properties_memory_settings.h"
#include "quendo/modules_tqm.h"
#include "testing/qt_offscreen.h"

namespace properties_test {
namespace {

using lumetra::PropertiesDialog;
using lumetra::properties::kChannelTab;
using lumetra::properties::kExpansionTab;

constexpr LONG kTremolux516Code = 12;

class ModulePagesTest : public devices_test::AcqFixture {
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
    dialog_.reset();
    unit_.Release();
    SetErrorInfo(0, nullptr);
    AcqFixture::TearDown();
  }
  CComPtr<IInputChannel> ChannelOf(AnalogInputType type, LONG position, LONG index) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> module;
    EXPECT_EQ(inputs->Add(type, dbcTremoluxExpansionPort, CComVariant(position), &module), S_OK)
        << devices_test::TakeErrorText();
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(module->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }
  PropertiesDialog& Open(IUnknown* object) {
    dialog_ = std::make_unique<PropertiesDialog>(std::make_unique<MemorySection>());
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogError,
                     [this](HRESULT, const QString& text) { errors_.push_back(text.toStdString()); });
    dialog_->LoadObject(object);
    dialog_->show();
    dialog_->Activate();
    return *dialog_;
  }
  std::string Value(int tab, int row) { return lumetra::properties::ValueText(dialog_->Grid(tab), row).toStdString(); }
  void Choose(int tab, int row, int item) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetComboSelected(item);
  }
  void Type(int tab, int row, const char* text) {
    lumetra::Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetText(QString::fromUtf8(text));
  }

  CComPtr<IDevice> unit_;
  std::unique_ptr<PropertiesDialog> dialog_;
  std::vector<std::string> errors_;
};

TEST_F(ModulePagesTest, ATqm10AChannelSetsItsFilterOnlyWithAFilterCard) {
  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm10A, 1, 3);
  PropertiesDialog& dialog = Open(channel);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" Channel 3")));
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm10A DIRECT");
  EXPECT_EQ(Value(kExpansionTab, 2), "Expansion Port");
  EXPECT_EQ(Value(kExpansionTab, 3), "1");
  EXPECT_EQ(dialog.ApplyAll().text().toStdString(), "Apply to all 8 channels");
  // The filter card first; the filter rows can be set from the next load on.
  Choose(kExpansionTab, 4, 3);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  EXPECT_TRUE(dialog.Tabs().isTabEnabled(kChannelTab));
  Choose(kChannelTab, 1, 1);
  Type(kChannelTab, 2, "1500");
  Choose(kChannelTab, 3, 1);
  Choose(kChannelTab, 4, 1);
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  const CComPtr<ITremoOptionChannel> filter = channel.As<ITremoOptionChannel>();
  VARIANT_BOOL on = VARIANT_TRUE;
  ASSERT_EQ(filter->get_FilterEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  FLOAT cutoff = 0;
  ASSERT_EQ(filter->get_PortFilterCutoff(&cutoff), S_OK);
  EXPECT_EQ(cutoff, 1500.0f);
  OptionFilterType type = oftElliptic;
  ASSERT_EQ(filter->get_PortFilterType(&type), S_OK);
  EXPECT_EQ(type, oftLinear);
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

TEST_F(ModulePagesTest, TheTqm15PageIdentifiesItsModuleAndTheTqm16PageWritesItsChannel) {
  PropertiesDialog& tqm15 = Open(ChannelOf(aitTqm15, 2, 1));
  EXPECT_FALSE(tqm15.Tabs().isTabEnabled(kChannelTab));
  EXPECT_EQ(Value(kExpansionTab, 1), "Tqm15 5B");
  EXPECT_EQ(Value(kExpansionTab, 3), "2");

  const CComPtr<IInputChannel> channel = ChannelOf(aitTqm16, 3, 2);
  PropertiesDialog& dialog = Open(channel);
  EXPECT_EQ(Value(kChannelTab, 1), "Full");
  Choose(kChannelTab, 1, 2);       // Quarter
  Choose(kChannelTab, 3, 5);       // 10.0 volts
  Type(kChannelTab, 4, "5");       // the model holds it to 3 V
  Choose(kChannelTab, 6, 2);       // Bypassed
  dialog.PressButton(PropertiesDialog::kApplyChanges);
  const CComPtr<ITqm16Channel> tqm16 = channel.As<ITqm16Channel>();
  Tqm16BridgeType bridge = wbtFullBridge;
  ASSERT_EQ(tqm16->get_BridgeTypeSetting(&bridge), S_OK);
  EXPECT_EQ(bridge, wbtQuarterBridge);
  Tqm16ExcitationVoltage excitation = wev0V;
  ASSERT_EQ(tqm16->get_ExcitationVoltageSetting(&excitation), S_OK);
  EXPECT_EQ(excitation, wev10V);
  FLOAT offset = 0;
  ASSERT_EQ(tqm16->get_OffsetVoltageSetting(&offset), S_OK);
  EXPECT_EQ(offset, 3.0f);
  Tqm16LPFMode lowPass = wlm10Hz;
  ASSERT_EQ(tqm16->get_LPFModeSetting(&lowPass), S_OK);
  EXPECT_EQ(lowPass, wlmBypassed);
  EXPECT_EQ(Value(kChannelTab, 4), "3");
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

}  // namespace
}  // namespace properties_test
