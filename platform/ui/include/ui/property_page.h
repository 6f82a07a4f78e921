// A page of a property sheet, with the platform's rules: the page reads its
// object when it is first shown (OnInitDialog), validates its fields before
// it may be left (OnKillActive), writes its object when the sheet applies
// (OnApply), and marks itself modified on every user change (SetModified),
// which enables the sheet's Apply button. A control that writes its object
// the moment it is used, before and without Apply, reports the write
// (WroteAtOnce), so that the sheet counts it as applied.
#pragma once

#include <QSize>
#include <QWidget>

#include <string>

#include "ui/data_exchange.h"
#include "ui/dialog_units.h"

namespace ui {

class PropertySheet;

class PropertyPage : public QWidget {
 public:
  // `caption`: the tab's text; `templateSize`: the page's size in dialog
  // units, converted through the base units of the page's font.
  PropertyPage(std::string caption, QSize templateSize);
  ~PropertyPage() override;
  PropertyPage(const PropertyPage&) = delete;
  PropertyPage& operator=(const PropertyPage&) = delete;

  const std::string& Caption() const noexcept { return caption_; }
  // The page has been shown in its sheet (its window exists).
  bool IsInitialized() const noexcept { return initialized_; }
  bool IsModified() const noexcept { return modified_; }
  void SetModified(bool changed = true);
  // Exchanges the fields with the controls; false when a field was refused
  // (its message has been shown).
  bool UpdateData(bool saveAndValidate = true);

  // Places `control` on the page at a rectangle of template dialog units.
  template <class Control>
  Control* Place(Control* control, const QRect& dialogUnits) {
    control->setParent(this);
    control->setGeometry(MapDialogRect(dialogUnits, base_));
    return control;
  }
  // The base units the page's dialog units are converted with.
  DialogBaseUnits BaseUnits() const noexcept { return base_; }

 protected:
  virtual void DoDataExchange(DataExchange& exchange);
  // First showing: read the object; the default exchanges the fields into the controls.
  virtual bool OnInitDialog();
  virtual bool OnSetActive();
  // Leaving the page, or OK/Apply on it: false keeps the user on the page.
  // The default validates the fields (UpdateData(true)).
  virtual bool OnKillActive();
  // OK or Apply, for every page that has been shown: write the object.
  // false stops the apply and brings this page forward. A page refused
  // part-way keeps what it wrote before the refusal, so the sheet counts a
  // refused apply as applied unless the page said it wrote nothing
  // (RefusedBeforeWriting).
  virtual bool OnApply();
  // Cancel (the button, Escape, the close box), asked of the active page
  // first: false keeps the sheet open and cancels nothing.
  virtual bool OnQueryCancel();
  // Cancel, for every page that has been shown.
  virtual void OnCancel();
  // The sheet's Help button while this page is active.
  virtual void OnHelp();

  // A control of the page has just written to the object, at once: the
  // sheet ends as applied whichever button closes it (Cancel does not undo
  // such a write).
  void WroteAtOnce();
  // Called by an OnApply that is about to refuse before any write of its
  // own reached the object: the refusal leaves the object as it was.
  void RefusedBeforeWriting() noexcept { refusedUnwritten_ = true; }

 private:
  friend class PropertySheet;
  std::string caption_;
  DialogBaseUnits base_;
  PropertySheet* sheet_ = nullptr;
  bool initialized_ = false;
  bool modified_ = false;
  bool refusedUnwritten_ = false;
};

}  // namespace ui
