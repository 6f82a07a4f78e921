// A page that shows one setting of a card as a list of named values: the
// card settings page (current level, input mode, compensation, calibration
// switch, by the card's number) and the Pxm9's RTD type page.
#pragma once

#include <span>

#include "com/com_ptr.h"
#include "sheets/model_page.h"
#include "sheets/model_property.h"

class QComboBox;
class QGroupBox;
class QLabel;

namespace explorer::sheets {

struct ChoiceEntry {
  const char* text;
  LONG value;
};

struct ChoiceRow {
  int type;  // the page's type code that selects the row
  const char* label;
  std::span<const ChoiceEntry> entries;
  const char* help;  // null: no help
  PropertyReader read;
  PropertyWriter write;
  // A value outside the list is written back as this one on opening (-1: none).
  LONG correction;
};

class ChoicePage : public ModelPage {
 public:
  // The card settings page ("Settings") or the RTD type page ("RTD Type").
  static std::unique_ptr<ChoicePage> CardSettings();
  static std::unique_ptr<ChoicePage> RtdType();

  // The card object (asked for its card's interface where used).
  void SetObject(CComPtr<IUnknown> object) { object_ = std::move(object); }
  // The row whose type code the page has.
  const ChoiceRow* Row() const;
  int Selection() const;
  const QComboBox& List() const { return *list_; }

 protected:
  ChoicePage(std::string caption, const char* notes, const char* group, std::span<const ChoiceRow> rows,
             bool rowByType);

  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  std::span<const ChoiceRow> rows_;
  // The card settings page picks its row by type code; the RTD type page has
  // one row and takes the selection from the type code.
  bool rowByType_;
  CComPtr<IUnknown> object_;
  QLabel* label_;
  QComboBox* list_;
};

}  // namespace explorer::sheets
