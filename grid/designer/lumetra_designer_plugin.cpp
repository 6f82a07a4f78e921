/*
 * Describes the grid control to Qt Designer and builds instances of it on request, with no state
 * beyond a flag that records initialization.
 */
#include "lumetra_designer_plugin.h"

#include <QIcon>

#include "grid/grid_control.h"

namespace lumetra {

LumetraDesignerPlugin::LumetraDesignerPlugin(QObject* parent) : QObject(parent) {}

// Must equal the class attribute in domXml(), since Designer matches the widget by this class
// name.
QString LumetraDesignerPlugin::name() const { return QStringLiteral("lumetra::GridControl"); }
QString LumetraDesignerPlugin::group() const { return QStringLiteral("Quendo"); }
QString LumetraDesignerPlugin::toolTip() const { return QStringLiteral("Lumetra acquisition grid"); }
QString LumetraDesignerPlugin::whatsThis() const {
  return QStringLiteral("Shows an acquisition as a configuration tree beside one row per channel.");
}
// Goes into the form file, so that code generated by uic includes the control through this path.
QString LumetraDesignerPlugin::includeFile() const { return QStringLiteral("grid/grid_control.h"); }
QIcon LumetraDesignerPlugin::icon() const { return {}; }
bool LumetraDesignerPlugin::isContainer() const { return false; }

QWidget* LumetraDesignerPlugin::createWidget(QWidget* parent) { return new GridControl(parent); }

bool LumetraDesignerPlugin::isInitialized() const { return initialized_; }
void LumetraDesignerPlugin::initialize(QDesignerFormEditorInterface*) { initialized_ = true; }

// A control dropped on a form starts at 640 by 320 with the object name "lumetra".
QString LumetraDesignerPlugin::domXml() const {
  return QStringLiteral(
      "<ui language=\"c++\">\n"
      " <widget class=\"lumetra::GridControl\" name=\"lumetra\">\n"
      "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>640</width><height>320</height></rect></property>\n"
      " </widget>\n"
      "</ui>\n");
}

}  // namespace lumetra
