// Add Installed Hardware as its user gives it: the tree's command on the
// selected Devices item, the device chosen by name in the dialog, OK.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/testing/recording_services.h"

namespace explorer_test {

inline void AddInstalledHardware(explorer::tree::CLeftView& tree, ui::testing::ScriptedDialogRunner& dialogs,
                                 const std::string& name) {
  dialogs.script = [name](QDialog& dialog) {
    auto* devices = dialog.findChild<QTreeWidget*>(QStringLiteral("1030"));
    ASSERT_NE(devices, nullptr);
    const auto items = devices->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1) << name << " is not installed";
    devices->setCurrentItem(items.front());
    dialog.findChild<QPushButton*>(QStringLiteral("1154"))->click();
  };
  EXPECT_TRUE(tree.OnCommand(explorer::tree::cmd::kAddInstalledHardware));
  dialogs.script = nullptr;
}

}  // namespace explorer_test
