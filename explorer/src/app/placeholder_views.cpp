/*
 * Makes three pane factories, each building a centred label that shows its view's name.
 */
#include "app/placeholder_views.h"

#include <QLabel>

namespace explorer {

namespace {

PaneFactory Placeholder(const char* name) {
  // Keeps the pointer, not the text, so `name` must outlive the factory, as a literal does.
  return [name](ProjectContext&, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(name), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Base);
    ProjectPane pane;
    pane.widget = label;
    return pane;
  };
}

}  // namespace

ProjectViews PlaceholderViews() {
  return {Placeholder("Data view"), Placeholder("Configuration tree"), Placeholder("Scan list")};
}

}  // namespace explorer
