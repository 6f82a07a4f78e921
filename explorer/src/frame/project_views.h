// What the window shell needs of the views of one project: each view is a
// widget that a factory makes for the project's document, with the
// document's update hints, its initial update and the commands it answers.
// The tree, scan-list and data views plug in here.
#pragma once

#include <QWidget>

#include <functional>

#include "document/brisel_doc.h"
#include "wintypes/wintypes.h"

namespace explorer {

class CMainFrame;

struct ProjectPane {
  QWidget* widget = nullptr;
  // The document's update hints (every view gets every hint).
  std::function<void(ViewHint)> onUpdate;
  // After the frame is built, before it shows.
  std::function<void()> onInitialUpdate;
  // A menu or toolbar command; true when the view answered it.
  std::function<bool(UINT command)> onCommand;
};

// What a view is made for.
struct ProjectContext {
  CBriselDoc& document;
  CMainFrame& frame;
  // True while File New opens the project: the listed acquisition files are not loaded.
  bool newProject;
  // Sends a hint to every view of the project.
  CBriselDoc::SendHint sendToAllViews;
};

using PaneFactory = std::function<ProjectPane(ProjectContext& context, QWidget* parent)>;

struct ProjectViews {
  PaneFactory dataView;      // the data window
  PaneFactory treeView;      // left of the tree window
  PaneFactory scanListView;  // right of the tree window
};

}  // namespace explorer
