/*
 * Gives a property page its default behaviour: fill the controls on OnInitDialog, validate them on
 * OnKillActive, and agree to the rest. Derived pages supply DoDataExchange, which UpdateData runs
 * in either direction. A page may have no sheet, so calls to it are guarded.
 */
#include "ui/property_page.h"

#include "ui/property_sheet.h"

namespace ui {

PropertyPage::PropertyPage(std::string caption, QSize templateSize)
    : caption_(std::move(caption)), base_(BaseUnitsOf(*this)) {
  setFixedSize(MapDialogSize(templateSize, base_));
}

PropertyPage::~PropertyPage() = default;

void PropertyPage::SetModified(bool changed) {
  modified_ = changed;
  if (sheet_) sheet_->OnPageModified();
}

void PropertyPage::WroteAtOnce() {
  if (sheet_) sheet_->applied_ = true;
}

// Only a failed check becomes false; other exceptions pass on to the caller.
bool PropertyPage::UpdateData(bool saveAndValidate) {
  DataExchange exchange(saveAndValidate);
  try {
    DoDataExchange(exchange);
    return true;
  } catch (const DataExchangeFailed&) {
    return false;
  }
}

void PropertyPage::DoDataExchange(DataExchange&) {}
bool PropertyPage::OnInitDialog() { return UpdateData(false); }
bool PropertyPage::OnSetActive() { return true; }
bool PropertyPage::OnKillActive() { return UpdateData(true); }
bool PropertyPage::OnApply() { return true; }
bool PropertyPage::OnQueryCancel() { return true; }
void PropertyPage::OnCancel() {}
void PropertyPage::OnHelp() {}

}  // namespace ui
