/*
 * Runs a tabbed dialog over pages that the caller owns. Choosing another tab, OK and Apply first
 * have the active page validate through OnKillActive, and a refusal stops them. A page is
 * initialised when first activated, and only initialised pages are applied or cancelled. The
 * pages' modified_ flags drive the Apply button, while applied_ records that something may have
 * been written.
 */
#include "ui/property_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/display_com_error.h"
#include "ui/services/services.h"

namespace ui {
namespace {

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  // Otherwise a button in a QDialog becomes the default on taking the focus, and Enter would press
  // it instead of OK.
  button->setAutoDefault(false);
  return button;
}

// A page's answer, with any exception reported and taken as a refusal.
template <class Call>
bool Ask(Call call) {
  bool answer = false;
  if (!GuardSlot([&] { answer = call(); })) return false;
  return answer;
}

}  // namespace

PropertySheet::PropertySheet(std::string caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(caption));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  ok_ = MakeButton(this, "OK", "IDOK");
  cancel_ = MakeButton(this, "Cancel", "IDCANCEL");
  apply_ = MakeButton(this, "&Apply", "ID_APPLY_NOW");
  help_ = MakeButton(this, "Help", "IDHELP");
  ok_->setDefault(true);
  apply_->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {ok_, cancel_, apply_, help_}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  // Ties the sheet to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::OnTabChosen);
  connect(ok_, &QPushButton::clicked, this, [this] { PressButton(Button::Ok); });
  connect(cancel_, &QPushButton::clicked, this, [this] { PressButton(Button::Cancel); });
  connect(apply_, &QPushButton::clicked, this, [this] { PressButton(Button::Apply); });
  connect(help_, &QPushButton::clicked, this, [this] { PressButton(Button::Help); });
}

PropertySheet::~PropertySheet() {
  // The pages are the caller's: take them out before Qt deletes the children.
  for (const QPointer<PropertyPage>& page : pages_) {
    // The QPointer is null if the caller destroyed the page first.
    if (!page) continue;
    // The page may live on, and SetModified and WroteAtOnce test this pointer before calling the
    // sheet.
    page->sheet_ = nullptr;
    page->setParent(nullptr);
  }
}

void PropertySheet::AddPage(PropertyPage& page) {
  page.sheet_ = this;
  pages_.emplace_back(&page);
  // The first tab added becomes current and would signal, starting its page before the sheet is
  // shown.
  const QSignalBlocker quiet(tabs_);  // adding is not choosing
  tabs_->addTab(&page, QString::fromStdString(page.Caption()));
  if (active_ >= 0) tabs_->setCurrentIndex(active_);
}

// Null for an index out of range and for a page already destroyed, so callers must test the
// result.
PropertyPage* PropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<std::size_t>(index)].data();
}

void PropertySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A negative active_ means that no page has been started yet; showing the sheet again starts
  // nothing twice.
  if (active_ < 0 && GetPageCount() > 0) Activate(0);
}

// Does not ask the page being left; SetActivePage does that beforehand.
void PropertySheet::Activate(int index) {
  PropertyPage* page = GetPage(index);
  if (!page) return;
  active_ = index;
  {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(index);
  }
  if (!page->initialized_) {
    // Set before the call, so a nested activation cannot initialise the page twice. A page whose
    // OnInitDialog fails still counts as initialised.
    page->initialized_ = true;
    Ask([page] { return page->OnInitDialog(); });
  }
  Ask([page] { return page->OnSetActive(); });
}

bool PropertySheet::SetActivePage(int index) {
  if (!GetPage(index)) return false;
  if (index == active_) return true;
  if (PropertyPage* leaving = GetActivePage(); leaving && !Ask([leaving] { return leaving->OnKillActive(); })) {
    return false;
  }
  Activate(index);
  return true;
}

void PropertySheet::OnTabChosen(int index) {
  if (!SetActivePage(index)) {
    // Qt has already switched tabs when the signal arrives, so a refusal has to switch back,
    // without a second signal.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(active_);
  }
}

void PropertySheet::OnPageModified() {
  bool any = false;
  for (const QPointer<PropertyPage>& page : pages_) any = any || (page && page->modified_);
  apply_->setEnabled(any);
}

// Validates the active page, then applies the initialised pages in order, modified or not, up to
// the first refusal. If the second of three refuses, the first stays applied and the third is not
// asked.
bool PropertySheet::ApplyPages() {
  if (PropertyPage* active = GetActivePage(); active && !Ask([active] { return active->OnKillActive(); })) {
    return false;
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    PropertyPage* page = GetPage(i);
    if (!page || !page->initialized_) continue;
    // Cleared for each attempt, so a flag left from an earlier one cannot hide writes made in this
    // one.
    page->refusedUnwritten_ = false;
    if (!Ask([page] { return page->OnApply(); })) {
      // Writes made before the refusal stay in the object: whatever ends
      // the sheet, its caller must count them.
      if (!page->refusedUnwritten_) applied_ = true;
      Activate(i);
      // Pages before the refusing one are no longer modified, so the Apply button may have to
      // change.
      OnPageModified();
      return false;
    }
    applied_ = true;
    page->modified_ = false;
  }
  OnPageModified();
  return true;
}

void PropertySheet::Ok() {
  if (ApplyPages()) QDialog::accept();
}

void PropertySheet::Apply() {
  // A disabled button stops clicks but not a direct call.
  if (!apply_->isEnabled()) return;
  ApplyPages();
}

// Escape and the window's close button also come through here, as QDialog calls reject for both.
// Only the active page can refuse, and an exception from it counts as a refusal.
void PropertySheet::reject() {
  if (PropertyPage* active = GetActivePage(); active && !Ask([active] { return active->OnQueryCancel(); })) return;
  for (const QPointer<PropertyPage>& page : pages_) {
    if (!page || !page->initialized_) continue;
    PropertyPage* shown = page.data();
    // The result is ignored: one page's failure keeps neither the others from hearing nor the
    // sheet from closing.
    GuardSlot([shown] { shown->OnCancel(); });
  }
  QDialog::reject();
}

void PropertySheet::Help() {
  if (PropertyPage* active = GetActivePage()) GuardSlot([active] { active->OnHelp(); });
}

void PropertySheet::PressButton(Button button) {
  switch (button) {
    case Button::Ok:
      Ok();
      break;
    case Button::Cancel:
      reject();
      break;
    case Button::Apply:
      Apply();
      break;
    case Button::Help:
      Help();
      break;
  }
}

QPushButton* PropertySheet::GetButton(Button button) const {
  switch (button) {
    case Button::Ok:
      return ok_;
    case Button::Cancel:
      return cancel_;
    case Button::Apply:
      return apply_;
    case Button::Help:
      return help_;
  }
  return nullptr;
}

// Goes through the current services, so a replaced dialogRunner decides how the sheet is run.
int PropertySheet::DoModal() { return CurrentServices().dialogRunner->Run(*this); }

}  // namespace ui
