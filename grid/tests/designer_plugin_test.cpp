// The Qt Designer plugin as Designer loads it: by QPluginLoader from its file,
// asked for the custom-widget interface, and its widget made for a form.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QTreeWidget>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

#include "grid/grid_control.h"
#include "grid/spreadsheet.h"
#include "testing/qt_offscreen.h"

namespace {

TEST(DesignerPluginTest, LoadsAndItsWidgetShowsTheSampleAcquisition) {
  test_support::OffscreenApp();
  QPluginLoader loader(QStringLiteral(LUMETRA_DESIGNER_PLUGIN));
  QObject* instance = loader.instance();
  ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
  auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->name(), "lumetra::GridControl");
  EXPECT_EQ(plugin->includeFile(), "grid/grid_control.h");
  EXPECT_TRUE(plugin->domXml().contains("class=\"lumetra::GridControl\""));

  std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
  auto* control = qobject_cast<lumetra::GridControl*>(widget.get());
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->Tree().topLevelItemCount(), 1);
  EXPECT_EQ(control->Tree().topLevelItem(0)->text(0), "Simulated Acquisition Object (NOT REAL)");
  EXPECT_EQ(control->Sheet().RowCount(), 33);
  // Designer edits the control's settings as properties.
  EXPECT_TRUE(control->setProperty("Titles", true));
  EXPECT_TRUE(control->Titles());
  EXPECT_EQ(control->property("Splitter").toInt(), control->Splitter());
}

}  // namespace
