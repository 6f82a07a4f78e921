// What the tree view does through its document besides the current
// acquisition: sending update hints to all views and marking the project
// modified.
#pragma once

#include "document/view_hints.h"

namespace explorer::tree {

class DocumentLink {
 public:
  // UpdateAllViews with no sender view and no object.
  virtual void UpdateAllViews(ViewHint hint) = 0;
  virtual void SetModifiedFlag(bool modified) = 0;

 protected:
  ~DocumentLink() = default;
};

}  // namespace explorer::tree
