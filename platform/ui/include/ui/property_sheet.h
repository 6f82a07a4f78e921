// A modal property sheet: tabs of property pages above the buttons "OK",
// "Cancel", "&Apply" and "Help". OK and Apply validate the active page and
// then apply every page that has been shown, in the order they were added;
// OK then closes. Apply is greyed until a page is modified, and again after
// an apply. Cancel closes without applying; what earlier Applies wrote stays,
// and so does what a page's control wrote at once and what a page wrote
// before its apply was refused, so whether the pages wrote to their objects
// is asked of the sheet (Applied), not told by the button that closed it.
// The pages belong to the caller (they usually live beside the sheet on the
// caller's stack); the sheet never deletes them.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

#include "ui/property_page.h"

class QPushButton;
class QTabWidget;

namespace ui {

class PropertySheet : public QDialog {
 public:
  explicit PropertySheet(std::string caption, QWidget* parent = nullptr);
  ~PropertySheet() override;

  void AddPage(PropertyPage& page);
  int GetPageCount() const noexcept { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetActiveIndex() const noexcept { return active_; }
  PropertyPage* GetActivePage() const { return GetPage(active_); }
  // Brings a page forward (showing it for the first time reads its object);
  // false when the active page refuses to be left or the index is out of range.
  bool SetActivePage(int index);

  // Runs the sheet modally through the current dialog runner: IDOK or IDCANCEL.
  int DoModal();
  // Whether a page has written to its object, by OK, by an Apply before
  // either button, by a control that writes at once or by an apply refused
  // after its first writes: the caller's object changed even when Cancel
  // closed.
  bool Applied() const noexcept { return applied_; }

  enum class Button { Ok, Cancel, Apply, Help };
  // What a click on the button does.
  void PressButton(Button button);
  QPushButton* GetButton(Button button) const;

  void reject() override;  // Escape and the close box: Cancel

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class PropertyPage;
  void OnPageModified();
  void OnTabChosen(int index);
  void Activate(int index);
  bool ApplyPages();
  void Ok();
  void Apply();
  void Help();

  std::vector<QPointer<PropertyPage>> pages_;
  int active_ = -1;
  bool applied_ = false;
  QTabWidget* tabs_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* apply_;
  QPushButton* help_;
};

}  // namespace ui
