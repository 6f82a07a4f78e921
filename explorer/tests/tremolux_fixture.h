// What the Tremolux page tests share: the default machine's Tremolux/516
// added to the acquisition beside the board, its modules added on the
// expansion port as the explorer's add-expansion command adds them (in the
// banks the machine fits them to), the simulated unit, and lookups of a
// page's controls by their label.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "quendo/modules_tqm.h"
#include "sheet_fixture.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "tremolux_banks.h"
#include "sim/tremolux.h"
#include "testing/text_fits.h"

namespace sheets_test {

// The simulated Tremolux unit of this process's machine (on its second port).
inline sim::Tremolux& TremoluxUnit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }

class TremoluxSheetTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(devices_->Add(dtTremolux516, Missing(), &unit_), S_OK);
  }
  void TearDown() override {
    unit_.Release();
    SheetTest::TearDown();
  }

  CComPtr<IAnalogInputs> Inputs() {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(unit_->get_AnalogInputs(&inputs), S_OK);
    return inputs;
  }
  // A module on the expansion port at `position` (bank - 1).
  CComPtr<IAnalogInput> AddModule(AnalogInputType type, LONG position) {
    CComPtr<IAnalogInput> module;
    EXPECT_EQ(Inputs()->Add(type, dbcTremoluxExpansionPort, CComVariant(position), &module), S_OK);
    return module;
  }
  // The position of the bank the default machine fits a module of `identification` to.
  static LONG FittedPosition(std::uint32_t identification) {
    return explorer_test::FittedModulePosition(identification);
  }
  CComPtr<IInputChannel> ChannelOf(const CComPtr<IAnalogInput>& input, LONG index) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }
  CComPtr<IInputChannel> DirectChannel(DeviceBaseChannel base) {
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(Inputs()->Add(aitDirect, base, Missing(), &input), S_OK);
    return ChannelOf(input, 1);
  }
  bool Locked() {
    VARIANT_BOOL locked = VARIANT_FALSE;
    EXPECT_EQ(unit_->get_ManualLock(&locked), S_OK);
    return locked != VARIANT_FALSE;
  }

  CComPtr<IDevice> unit_;
};

inline void Shot(ui::PropertySheet& sheet, const char* name) {
  test_support::SaveScreenshot(sheet, QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + QString::fromUtf8(name));
  test_support::ExpectTextFits(sheet, QString::fromUtf8(name));
}

// The control of page `page` whose object name or text is `name`.
template <class Control>
Control* Named(ui::PropertySheet& sheet, int page, const char* name) {
  const auto controls = sheet.GetPage(page)->findChildren<Control*>();
  for (Control* control : controls) {
    if (control->objectName() == name) return control;
  }
  if constexpr (std::is_base_of_v<QAbstractButton, Control> || std::is_same_v<Control, QLabel>) {
    for (Control* control : controls) {
      if (control->text() == name) return control;
    }
  }
  ADD_FAILURE() << "no control " << name << " on page " << page;
  return nullptr;
}

inline void Choose(QComboBox* list, const char* text) {
  const int position = list->findText(QString::fromUtf8(text));
  ASSERT_GE(position, 0) << text;
  list->setCurrentIndex(position);
  emit list->activated(position);
}

inline void Type(QLineEdit* edit, const char* text) {
  edit->setText(QString::fromUtf8(text));
  emit edit->textEdited(QString::fromUtf8(text));
}

inline std::vector<std::string> Items(QComboBox* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

}  // namespace sheets_test
