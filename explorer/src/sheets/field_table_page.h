// A page whose controls are rows of a table, each bound to one property of
// the page's object: a list or a group of radio buttons of named values, a
// check box, or a number with its limits. The module and option-card pages
// are such tables; a page adds only what is its own (a button, a step after
// the writes).
//
// A field is written on OK or Apply only when its value is known: read from
// the object, or set by the user. A field whose reading failed, or whose
// value none of its entries holds (shown with nothing chosen), keeps the
// object's value.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/com_ptr.h"
#include "sheets/model_page.h"
#include "sheets/model_property.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace explorer::sheets {

struct FieldEntry {
  const char* text;
  LONG value;
};

enum class FieldKind { kList, kRadios, kCheck, kNumber };

struct Field {
  FieldKind kind;
  const char* label;
  std::span<const FieldEntry> entries = {};  // a list's or radio group's values, in display order
  PropertyReader read = nullptr;             // lists, radios and checks
  PropertyWriter write = nullptr;
  NumberReader readNumber = nullptr;  // numbers
  NumberWriter writeNumber = nullptr;
  float minimum = 0;  // a number's limits, checked whenever the fields are taken;
  float maximum = 0;  // equal limits: none
  bool changeMarksModified = true;
  const char* group = nullptr;  // the title of a group box framing this field and the next ones of that group
};

// `field` framed, with its neighbours of the same title, by the group box `title`.
constexpr Field InGroup(Field field, const char* title) {
  field.group = title;
  return field;
}

class FieldTablePage : public ModelPage {
 public:
  // `ownRows`: rows kept free below the fields for the page's own controls.
  FieldTablePage(std::string caption, std::string notes, std::span<const Field> fields, const char* help = nullptr,
                 int ownRows = 0);

  void SetObject(CComPtr<IUnknown> object) { object_ = std::move(object); }
  const CComPtr<IUnknown>& Object() const noexcept { return object_; }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

  // Before the first write (may refuse with PageRefusal) and after the last.
  virtual void BeforeWrites() {}
  virtual void AfterWrites() {}
  // The position of the entry chosen in field `index` (a list or radio group), -1 for none.
  int ChosenPosition(std::size_t index) const;
  // The value of the entry chosen in field `index` (a check box: 1 or 0); nullopt when none is chosen.
  std::optional<LONG> ChosenValue(std::size_t index) const;
  float Number(std::size_t index) const { return numbers_[index]; }
  // The first dialog-unit row below the fields, for a page's own controls.
  int NextRow() const noexcept { return nextRow_; }
  int RowPitch() const noexcept { return pitch_; }

 private:
  struct Control {
    QComboBox* list = nullptr;
    QButtonGroup* radios = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* number = nullptr;
  };
  void Show(std::size_t index, LONG value);
  void Changed(std::size_t index);

  std::span<const Field> fields_;
  const char* help_;
  CComPtr<IUnknown> object_;
  std::vector<Control> controls_;
  std::vector<float> numbers_;
  std::vector<bool> known_;  // read from the object or set by the user
  int nextRow_ = 0;
  int pitch_ = 0;
};

}  // namespace explorer::sheets
