/*
 * Builds the three panes of a project window, each a widget plus callbacks through which the shell
 * passes hints, and for the tree also commands and the first update. What the tree and the data
 * view reach by reference is made before them and then tied to the widget, so it outlives them.
 * The frame and the document are used long after these functions return and must outlive the
 * panes.
 */
#include "wiring/explorer_views.h"

#include <memory>

#include "sheets/tree_sheet_launcher.h"
#include "tree/left_view.h"
#include "tree/tree_images.h"
#include "views/data_view.h"
#include "views/scan_list_view.h"
#include "wiring/frame_links.h"

namespace explorer {

namespace {

// Keeps a pane's links alive as long as its widget: a child object, so they
// go after the view's own destructor has run.
class LinksKeeper final : public QObject {
 public:
  LinksKeeper(std::shared_ptr<void> links, QObject* owner) : QObject(owner), links_(std::move(links)) {}

 private:
  // A shared_ptr to void still runs the deleter of the type it was made from, so one keeper class
  // serves both TreeLinks and FrameLink.
  std::shared_ptr<void> links_;
};

// Nothing deletes the keeper here: the widget owns it as its parent.
void KeepWith(QWidget& widget, std::shared_ptr<void> links) { new LinksKeeper(std::move(links), &widget); }

struct TreeLinks {
  explicit TreeLinks(ProjectContext& context, QWidget* parent)
      : document(context), box(context.frame.ToolBar().AcquisitionCombo()), dialogs(parent), sheets(document) {}
  // Must stay declared before sheets, which is constructed from it; members are built in this
  // order and destroyed in reverse.
  DocumentLinkOf document;
  ToolbarAcquisitionBox box;
  ShellTreeDialogs dialogs;
  sheets::TreeSheetLauncher sheets;
};

ProjectPane TreePane(ProjectContext& context, QWidget* parent) {
  auto links = std::make_shared<TreeLinks>(context, parent);
  auto* view = new tree::CLeftView({context.document, links->document, links->box, links->dialogs, links->sheets},
                                   parent);
  KeepWith(*view, links);
  // Copied out because the callback below runs later and should not reach back into the context.
  const bool newProject = context.newProject;
  ProjectPane pane;
  pane.widget = view;
  pane.onUpdate = [view](ViewHint hint) { view->OnUpdate(hint); };
  pane.onInitialUpdate = [view, newProject] { view->OnInitialUpdate(newProject); };
  pane.onCommand = [view](UINT command) { return view->OnCommand(command); };
  return pane;
}

ProjectPane ScanListPane(ProjectContext& context, QWidget* parent) {
  // The rows show the tree's pictures, and this pane is made before the tree.
  tree::AddTreeBitmaps();
  auto* view = new CBriselView(context.document, context.sendToAllViews, parent);
  ProjectPane pane;
  pane.widget = view;
  pane.onUpdate = [view](ViewHint hint) { view->OnUpdate(hint); };
  return pane;
}

ProjectPane DataPane(ProjectContext& context, QWidget* parent) {
  auto frame = std::make_shared<FrameLink>(context.frame);
  auto* view = new CDataView(context.document, context.sendToAllViews, *frame, parent);
  KeepWith(*view, frame);
  ProjectPane pane;
  pane.widget = view;
  pane.onUpdate = [view](ViewHint hint) { view->OnUpdate(hint); };
  return pane;
}

}  // namespace

// The three functions share one signature, so a swapped order would still compile; it has to
// follow the fields of ProjectViews.
ProjectViews ExplorerViews() { return {DataPane, TreePane, ScanListPane}; }

}  // namespace explorer
