// The two child windows of an open project: the data window and the tree
// window (a splitter of the tree view on the left and the scan-list view on
// the right). The user cannot close either; they go when the project is
// replaced or the program ends.
#pragma once

#include <QMdiSubWindow>

#include "frame/project_views.h"

class QSplitter;

namespace explorer {

// The picture of a project's windows (and of the program).
QIcon DocumentIcon();

class CChildDataFrame : public QMdiSubWindow {
 public:
  CChildDataFrame(ProjectContext& context, const PaneFactory& dataView);
  ProjectPane& View() { return view_; }
  // The title names the project's file as the document now holds it.
  void UpdateTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  const ProjectContext& context_;
  ProjectPane view_;
};

class CChildFrame : public QMdiSubWindow {
 public:
  // The panes' initial widths, in pixels.
  static constexpr int kLeftPaneWidth = 300;
  static constexpr int kRightPaneWidth = 100;

  CChildFrame(ProjectContext& context, const PaneFactory& treeView, const PaneFactory& scanListView);
  ProjectPane& Left() { return left_; }
  ProjectPane& Right() { return right_; }
  QSplitter& Splitter() const { return *splitter_; }
  // The title names the project's file as the document now holds it.
  void UpdateTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  const ProjectContext& context_;
  QSplitter* splitter_;
  ProjectPane left_;
  ProjectPane right_;
};

}  // namespace explorer
