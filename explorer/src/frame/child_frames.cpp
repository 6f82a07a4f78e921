#include "frame/child_frames.h"

#include <QCloseEvent>
#include <QSplitter>
#include <stdexcept>

#include "ui/string_table.h"
#include "frame/command_ids.h"

namespace explorer {

namespace {

ProjectPane MakePane(const PaneFactory& factory, ProjectContext& context, QWidget* parent) {
  ProjectPane pane = factory ? factory(context, parent) : ProjectPane{};
  if (!pane.widget) throw std::runtime_error("a view of the project could not be created");
  return pane;
}

QString DocumentTitle() {
  const std::string strings = ui::LoadString(IDR_BRISELTYPE).value_or("");
  return QString::fromStdString(strings.substr(0, strings.find('\n')));
}

}  // namespace

CChildDataFrame::CChildDataFrame(ProjectContext& context, const PaneFactory& dataView) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  view_ = MakePane(dataView, context, this);
  setWidget(view_.widget);
  setWindowTitle(DocumentTitle());
}

void CChildDataFrame::closeEvent(QCloseEvent* event) { event->ignore(); }

CChildFrame::CChildFrame(ProjectContext& context, const PaneFactory& treeView, const PaneFactory& scanListView) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  // The right pane first, as the splitter is built, then the left one before it.
  right_ = MakePane(scanListView, context, splitter_);
  left_ = MakePane(treeView, context, splitter_);
  splitter_->insertWidget(0, left_.widget);
  splitter_->insertWidget(1, right_.widget);
  splitter_->setSizes({kLeftPaneWidth, kRightPaneWidth});
  setWidget(splitter_);
  setWindowTitle(DocumentTitle());
}

void CChildFrame::MoveToOtherPane() {
  QWidget* focus = focusWidget();
  const bool inLeft = focus != nullptr && (left_.widget == focus || left_.widget->isAncestorOf(focus));
  (inLeft ? right_.widget : left_.widget)->setFocus(Qt::OtherFocusReason);
}

void CChildFrame::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace explorer
