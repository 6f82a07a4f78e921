// The buttons of each kind of box, and the calls that go through the current
// message-box service.
#include <QCoreApplication>

#include <array>

#include "ui/services/services.h"
#include "ui/string_table.h"

namespace ui {
namespace {

// What one kind of box offers. The order of the buttons matters, since the default button is
// chosen by its index. An escapeAnswer of 0 marks the kinds that have no answer for Escape.
struct ButtonRow {
  UINT type;
  std::vector<int> buttons;
  int escapeAnswer;
};

const std::array<ButtonRow, 6>& ButtonTable() {
  static const std::array<ButtonRow, 6> table{{
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 0},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO, {IDYES, IDNO}, 0},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
  }};
  return table;
}

struct TextRow {
  int answer;
  std::string_view text;
};

// An ampersand marks the letter that serves as the button's shortcut.
constexpr std::array kButtonTexts{
    TextRow{IDOK, "OK"},       TextRow{IDCANCEL, "Cancel"}, TextRow{IDABORT, "&Abort"}, TextRow{IDRETRY, "&Retry"},
    TextRow{IDIGNORE, "&Ignore"}, TextRow{IDYES, "&Yes"},   TextRow{IDNO, "&No"},
};

}  // namespace

// Splits the flags into the kind of box and the index of its default button. MB_YESNO with
// MB_DEFBUTTON2 (0x100) gives index 1 and so IDNO. An index past the last button, such as
// MB_DEFBUTTON3 on the same box, falls back to the first.
MessageBoxButtons ButtonsOf(UINT flags) {
  const UINT type = flags & MB_TYPEMASK;
  const ButtonRow* row = &ButtonTable()[0];  // an unknown kind shows OK, as the system does
  for (const ButtonRow& candidate : ButtonTable()) {
    if (candidate.type == type) row = &candidate;
  }
  const std::size_t index = (flags & MB_DEFMASK) >> 8;
  const int defaultButton = index < row->buttons.size() ? row->buttons[index] : row->buttons[0];
  return {row->buttons, defaultButton, row->escapeAnswer};
}

// Gives an empty view for an answer that has no button.
std::string_view ButtonText(int answer) {
  for (const TextRow& row : kButtonTexts) {
    if (row.answer == answer) return row.text;
  }
  return {};
}

int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT flags) {
  // The service is looked up on each call, so a replaced one is used from the next box on. The
  // texts are copied into the request, which thus does not depend on the caller's views.
  return CurrentServices().messageBox->Show({owner, std::string(text), std::string(caption), flags});
}

int AfxMessageBox(std::string_view text, UINT flags) {
  // An icon is added only where the caller chose none: an exclamation mark for OK and OK/Cancel, a
  // question mark for the Yes/No kinds. Retry kinds stay without one.
  if ((flags & MB_ICONMASK) == 0) {
    switch (flags & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL:
        flags |= MB_ICONEXCLAMATION;
        break;
      case MB_YESNO:
      case MB_YESNOCANCEL:
        flags |= MB_ICONQUESTION;
        break;
      default:
        break;
    }
  }
  // The box has no owner and takes the application's name as its caption.
  return MessageBox(nullptr, text, QCoreApplication::applicationName().toStdString(), flags);
}

int AfxMessageBox(UINT stringId, UINT flags) { return AfxMessageBox(LoadString(stringId).value_or(""), flags); }

}  // namespace ui
