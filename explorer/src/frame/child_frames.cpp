#include "frame/child_frames.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QSplitter>

#include <filesystem>
#include <stdexcept>


#include "frame/command_ids.h"
#include "ui/bitmap_resources.h"

namespace explorer {

namespace {

ProjectPane MakePane(const PaneFactory& factory, ProjectContext& context, QWidget* parent) {
  ProjectPane pane = factory ? factory(context, parent) : ProjectPane{};
  if (!pane.widget) throw std::runtime_error("a view of the project could not be created");
  return pane;
}

// The project's file name, and which of its two windows this is.
QString FrameTitle(const ProjectContext& context, int window) {
  return QStringLiteral("%1:%2").arg(QString::fromStdString(context.document.GetTitle())).arg(window);
}

}  // namespace

QIcon DocumentIcon() {
  const auto picture = ui::LoadBitmap(IDR_BRISELTYPE, false);
  return picture ? QIcon(QPixmap::fromImage(*picture)) : QIcon();
}

CChildDataFrame::CChildDataFrame(ProjectContext& context, const PaneFactory& dataView) : context_(context) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  view_ = MakePane(dataView, context, this);
  setWidget(view_.widget);
  UpdateTitle();
  setWindowIcon(DocumentIcon());
}

void CChildDataFrame::UpdateTitle() { setWindowTitle(FrameTitle(context_, 1)); }

void CChildDataFrame::closeEvent(QCloseEvent* event) { event->ignore(); }

CChildFrame::CChildFrame(ProjectContext& context, const PaneFactory& treeView, const PaneFactory& scanListView)
    : context_(context) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  // The right pane first, as the splitter is built, then the left one before it.
  right_ = MakePane(scanListView, context, splitter_);
  left_ = MakePane(treeView, context, splitter_);
  splitter_->insertWidget(0, left_.widget);
  splitter_->insertWidget(1, right_.widget);
  splitter_->setSizes({kLeftPaneWidth, kRightPaneWidth});
  // The tree keeps its width; the scan list takes what the window gains.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  setWindowIcon(DocumentIcon());
  setWidget(splitter_);
  UpdateTitle();
}

void CChildFrame::UpdateTitle() { setWindowTitle(FrameTitle(context_, 2)); }

void CChildFrame::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace explorer
