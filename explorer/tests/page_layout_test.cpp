// The pages are laid out on their templates' rectangles, converted through
// the dialog units of the font the page draws in: the controls the templates
// place exactly are where the templates put them, the module pages keep
// their controls in the area below the notes and left of the picture, and
// every group box a template draws frames the controls it names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <functional>
#include <memory>
#include <vector>

#include "sheets/config_page.h"
#include "sheets/data_store_page.h"
#include "sheets/module_channel_pages.h"
#include "sheets/module_pages.h"
#include "sheets/tqm18_module_page.h"
#include "testing/qt_offscreen.h"
#include "ui/dialog_units.h"

namespace sheets = explorer::sheets;

namespace {

// The control of `page` named `name`, else the button or label showing it.
QWidget* Control(const QWidget& page, const QString& name) {
  if (auto* named = page.findChild<QWidget*>(name)) return named;
  for (QWidget* child : page.findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->text() == name) return child;
    if (auto* label = qobject_cast<QLabel*>(child); label && label->text() == name) return child;
  }
  return nullptr;
}

QGroupBox* Group(const QWidget& page, const QString& title) {
  for (QGroupBox* group : page.findChildren<QGroupBox*>()) {
    if (group->title() == title) return group;
  }
  return nullptr;
}

QRect Pixels(const ui::PropertyPage& page, const QRect& dialogUnits) {
  return ui::MapDialogRect(dialogUnits, page.BaseUnits());
}

TEST(PageLayout, TheDialogUnitsAreThoseOfThePagesFont) {
  test_support::OffscreenApp();
  sheets::ConfigPage page;
  EXPECT_EQ(page.BaseUnits(), ui::BaseUnitsOf(QApplication::font()));
  EXPECT_EQ(page.BaseUnits(), (ui::DialogBaseUnits{7, 13}));  // 8-point DejaVu Sans
  EXPECT_EQ(page.size(), Pixels(page, QRect(0, 0, 350, 199)).size());
}

// The Config and DataStore pages' controls at their templates' rectangles.
TEST(PageLayout, TemplateControlsAreAtTheirRectangles) {
  test_support::OffscreenApp();
  struct Placed {
    const char* text;
    QRect dialogUnits;
  };
  struct Case {
    const char* page;
    std::function<std::unique_ptr<ui::PropertyPage>()> make;
    std::vector<Placed> controls;
  };
  const Case cases[] = {
      {"Config Properties", [] { return std::make_unique<sheets::ConfigPage>(); },
       {{"Enter Desired Rates", {7, 94, 211, 48}},
        {"between", {113, 111, 34, 9}},
        {"Simulation Mode", {7, 145, 95, 47}},
        // The original dialog template gave "Enable Simulation" 72 units and
        // "PreStart ScanCount:" 66: too narrow for their texts at the
        // platform's 9-point font (a check box's text also needs the box's
        // own width), so both grew to the right, into free space of the page.
        {"Enable Simulation", {19, 165, 76, 11}},
        {"PreStart ScanCount:", {106, 177, 72, 8}}}},
      {"DataStore", [] { return std::make_unique<sheets::DataStorePage>(); },
       {{"Ignore Buffer Over-runs", {15, 99, 95, 12}},
        {"Buffer Mode", {122, 100, 52, 8}},
        {"Write Data to Disk", {15, 114, 95, 12}},
        {"Path:", {15, 129, 45, 9}},
        {"File Name:", {14, 152, 45, 8}},
        {"Browse", {15, 175, 59, 12}}}},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<ui::PropertyPage> page = c.make();
    for (const Placed& placed : c.controls) {
      QWidget* control = Control(*page, QString::fromUtf8(placed.text));
      if (!control) control = Group(*page, QString::fromUtf8(placed.text));
      ASSERT_NE(control, nullptr) << c.page << ": " << placed.text;
      EXPECT_EQ(control->geometry(), Pixels(*page, placed.dialogUnits)) << c.page << ": " << placed.text;
    }
  }
}

// The module pages: the notes group and the picture where every page has
// them, the page's own controls in the area left free for them, and the
// group boxes of the templates around the controls they frame.
TEST(PageLayout, ModulePagesKeepTheirControlsInTheirAreaAndFrameTheirGroups) {
  test_support::OffscreenApp();
  struct Framed {
    const char* title;
    std::vector<const char*> controls;
  };
  struct Case {
    const char* page;
    std::function<std::unique_ptr<ui::PropertyPage>()> make;
    bool notes;
    std::vector<Framed> groups;
  };
  const Case cases[] = {
      {"Tqm14 Settings", sheets::Tqm14SettingsPage, true, {{"Low Pass Filter", {"LPF Mode"}}}},
      {"Tqm14 Excitation", sheets::Tqm14ExcitationPage, true,
       {{"Excitation Settings", {"Waveform", "Amplitude", "Offset", "Frequency"}}}},
      {"Tqm16 Bridge Type", sheets::Tqm16BridgeTypePage, true,
       {{"Bridge Type", {"Full Bridge Configuration", "Half Bridge Configuration", "Quater Bridge Configuration"}}}},
      {"Tqm16 Filtering", sheets::Tqm16FilteringPage, true,
       {{"Coupling", {"AC Coupling", "DC Coupling"}}, {"Filter Mode", {"10 KHz Mode", "1 KHz Mode", "Bypassed"}}}},
      {"Tqm16 Excitation", sheets::Tqm16ExcitationPage, true, {}},
      {"Tqm17 counter", sheets::Tqm17CounterOptionsPage, false, {}},
      {"Tqm17 voltage", sheets::Tqm17VoltageOptionsPage, false, {}},
      {"Tqm18 channel", sheets::Tqm18ChannelOptionsPage, false, {}},
      {"Tqm18 module", [] { return std::make_unique<sheets::Tqm18ModulePage>(); }, false, {}},
      {"Tqm10 option card", [] { return sheets::ModuleOptionCardPage(112); }, true,
       {{"Installed Option Card",
         {"None", "Programmable Gate Array (PGA) card", "Tqm11 SSH card", "Tqm12 LPF card",
          "Tqm13 LPF with SSH card"}}}},
      {"option filter", sheets::OptionFilterPage, true, {}},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<ui::PropertyPage> page = c.make();
    ASSERT_NE(page, nullptr) << c.page;
    QGroupBox* notes = Group(*page, QStringLiteral("Notes:"));
    // The picture: the label right of the controls' area, on every page.
    QWidget* picture = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->geometry() == Pixels(*page, QRect(223, 7, 120, 185))) picture = label;
    }
    EXPECT_NE(picture, nullptr) << c.page;
    ASSERT_NE(notes, nullptr) << c.page;
    EXPECT_EQ(notes->isVisibleTo(page.get()), c.notes) << c.page;
    if (c.notes) {
      EXPECT_EQ(notes->geometry(), Pixels(*page, QRect(7, 7, 210, 82))) << c.page;
    }

    // Below the notes (or from the top of a page without them) down to the
    // bottom margin, left of the picture.
    const QRect area = Pixels(*page, c.notes ? QRect(7, 89, 210, 103) : QRect(7, 7, 210, 185));
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == picture || !control->isVisibleTo(page.get()) || control == notes) continue;
      if (control->geometry() == Pixels(*page, sheets::kNotesText)) continue;
      EXPECT_TRUE(area.contains(control->geometry())) << c.page << ": " << control->metaObject()->className() << " "
                                                      << control->objectName().toStdString();
    }
    for (const Framed& framed : c.groups) {
      QGroupBox* group = Group(*page, QString::fromUtf8(framed.title));
      ASSERT_NE(group, nullptr) << c.page << ": no group " << framed.title;
      for (const char* name : framed.controls) {
        QWidget* control = Control(*page, QString::fromUtf8(name));
        ASSERT_NE(control, nullptr) << c.page << ": " << name;
        EXPECT_TRUE(group->geometry().contains(control->geometry())) << c.page << ": " << name;
      }
    }
  }
}

}  // namespace
