// What every family page of the device sheet shares: the page record copied
// from the store's current device, write-through to the store, the tab that
// shows the selected model, and the commit that checks the name when the
// page is left and when the sheet applies.
#pragma once

#include <QSize>

#include <string>

#include "ui/property_page.h"
#include "vorq/config_store/device_record.h"
#include "vorq/config_store/device_store.h"

class QComboBox;
class QLineEdit;

namespace applet::gui {

struct SheetContext {
  vorq::config_store::DeviceStore& store;
  bool openedFromTree;  // a change of an existing device, not an add
};

class FamilyPage : public ui::PropertyPage {
 public:
  FamilyPage(std::string caption, QSize templateSize, SheetContext context);

  const vorq::config_store::DeviceRecord& record() const { return record_; }

 protected:
  // Controls -> record_ (no store access).
  virtual void takeValues() = 0;
  // The page's own checks when it is left; false after showing why.
  virtual bool validate() = 0;

  bool OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;

  // What OnInitDialog shows after record_ has been copied.
  virtual void showRecord() = 0;

  // Writes record_ through to the store now; false when the store refused
  // (a name another device bears, a bad record), nothing written then.
  bool writeThrough();
  // Trims the name and writes; a name clash is shown.
  bool commit();
  // The tab reads the model name.
  void setTabText(const std::string& text);
  // "Invalid Device Name" when the edit holds only blanks.
  bool validateName(QLineEdit* nameEdit, const char* caption);

  vorq::config_store::DeviceStore& store() { return context_.store; }

  vorq::config_store::DeviceRecord record_;

 private:
  SheetContext context_;
};

// Leading blanks removed, as every page takes a name.
std::string nameFromEdit(const QLineEdit* edit);
// The combo's current entry's data as an int (-1: none).
int currentCode(const QComboBox* combo);
// Selects the entry whose data is `code`; false when none has it.
bool selectCode(QComboBox* combo, int code);

}  // namespace applet::gui
