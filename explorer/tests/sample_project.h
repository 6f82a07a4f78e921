// What the whole-program tests share about the sample project: written by
// brisel_sample into a folder of its own, the bytes of a folder's files
// (to tell what a run wrote), and the tree item that holds a model object.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "testing/command_run.h"
#include "tree/config_item.h"

namespace explorer_test {

// The sample project, as brisel_sample writes it, in `folder`; answers the project file.
inline std::filesystem::path MakeSample(const std::filesystem::path& folder) {
  const test_support::CommandRun made =
      test_support::RunCommand(std::string(BRISEL_SAMPLE) + " '" + folder.string() + "' 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
  return folder / "Sample.qvx";
}

// Every file of a folder with its bytes.
inline std::map<std::filesystem::path, std::string> FilesOf(const std::filesystem::path& folder) {
  std::map<std::filesystem::path, std::string> files;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The tree item that holds `object`, or null.
inline QTreeWidgetItem* ItemHolding(QTreeWidget& tree, IUnknown* object) {
  for (QTreeWidgetItemIterator item(&tree); *item; ++item) {
    if (explorer::tree::ObjectOf(*item).IsEqualObject(object)) return *item;
  }
  return nullptr;
}

}  // namespace explorer_test
