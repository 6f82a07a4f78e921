/*
 * Carries a page's record from the store to the controls and back. OnInitDialog() copies the
 * current device into record_ and lets the derived page show it; leaving the page and applying
 * both run validate(), takeValues() and commit() in that order, and a failure on the way returns
 * false. The free functions at the end give the pages one common way to read names and combo
 * codes.
 */
#include "family_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "applet/notice.h"
#include "vorq/config_store/messages.h"

namespace applet::gui {

FamilyPage::FamilyPage(std::string caption, QSize templateSize, SheetContext context)
    : ui::PropertyPage(std::move(caption), templateSize), context_(context) {}

bool FamilyPage::OnInitDialog() {
  record_ = store().currentDevice();
  showRecord();
  return true;
}

bool FamilyPage::OnKillActive() {
  if (!validate()) return false;
  takeValues();
  return commit();
}

bool FamilyPage::OnApply() {
  if (!validate()) return false;
  takeValues();
  return commit();
}

bool FamilyPage::writeThrough() { return store().updateCurrentDevice(record_).ok(); }

bool FamilyPage::commit() {
  record_.aliasName = vorq::config_store::trimDeviceName(record_.aliasName);
  // The store checks the name before it writes: a clash leaves the store as
  // it was, so no two devices ever bear one name.
  const vorq::config_store::StoreResult result = store().updateCurrentDevice(record_);
  if (result.outcome == vorq::config_store::Outcome::NameClash) {
    const std::string text =
        std::string(context_.openedFromTree ? "*" : "") + std::string(vorq::config_store::kNameClashText);
    notify({text, kApplicationTitle, kBoxOk});
    return false;
  }
  if (!result.ok()) {
    notify({result.message, kApplicationTitle, kIconWarning});
    return false;
  }
  // Read back, so that record_ matches what the store now holds, including anything changed by the
  // write.
  record_ = store().currentDevice();
  return true;
}

void FamilyPage::setTabText(const std::string& text) {
  // Does nothing while the page is not inside a tab widget.
  for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
      tabs->setTabText(tabs->indexOf(this), QString::fromStdString(text));
      return;
    }
  }
}

bool FamilyPage::validateName(QLineEdit* nameEdit, const char* caption) {
  const std::string name = nameFromEdit(nameEdit);
  // setText() does not emit textEdited, so a page listening to that signal is not marked modified
  // by this.
  nameEdit->setText(QString::fromStdString(name));
  if (!name.empty()) return true;
  notify({"Invalid Device Name", caption, kBoxOk});
  return false;
}

std::string nameFromEdit(const QLineEdit* edit) {
  std::string name = edit->text().toStdString();
  // With blanks alone the search gives npos and the whole text goes. "  A " becomes "A ": trailing
  // blanks are left here.
  name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
  return name;
}

int currentCode(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

bool selectCode(QComboBox* combo, int code) {
  // A missing code leaves the selection as it was.
  const int index = combo->findData(code);
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  return true;
}

}  // namespace applet::gui
