// What a properties page works on: the dialog's three grids and the few
// controls a page sets (title, selectable tabs, "Apply to all", the stepping
// buttons), the help texts, and the error event.
#pragma once

#include <QString>

#include "com/com_error.h"
#include "help_texts.h"

namespace lumetra {
class Spreadsheet;
}

namespace lumetra::properties {

inline constexpr int kChannelTab = 0;
inline constexpr int kExpansionTab = 1;
inline constexpr int kMainUnitTab = 2;
inline constexpr int kLastRow = 20;

class PageSurface {
 public:
  virtual ~PageSurface() = default;
  virtual Spreadsheet& Grid(int tab) = 0;
  virtual void SetTitle(const QString& title) = 0;
  virtual void SetTabSelectable(int tab, bool selectable) = 0;
  virtual void ShowApplyAll(const QString& caption) = 0;
  virtual void ShowStepping() = 0;
  virtual HelpTexts& Help() = 0;
  // OnPropertyDialogError with the failure's number and description.
  virtual void RaiseError(const com::ComError& error) = 0;
  // A message box with the failure's description, OK only.
  virtual void ShowError(const com::ComError& error) = 0;
};

}  // namespace lumetra::properties
