// Message boxes with a caption and an icon, asked for with the Win32 flags
// and answered with the Win32 button codes, as the GUI code is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wintypes/wintypes.h"

class QWidget;

namespace ui {

// Buttons (the low four bits of the flags).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONERROR;
inline constexpr UINT MB_ICONHAND = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
inline constexpr UINT MB_ICONMASK = 0xF0;
// Default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

// What a box answers: the button pressed.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  QWidget* owner = nullptr;  // null: a box of its own, without owner window
  std::string text;
  std::string caption;
  UINT flags = MB_OK;
};

// The buttons a box shows for its flags, left to right, with the one Enter
// presses and the answer of Escape (0 when Escape does nothing).
struct MessageBoxButtons {
  std::vector<int> buttons;
  int defaultButton;
  int escapeAnswer;
};
MessageBoxButtons ButtonsOf(UINT flags);
// The caption of a button ("OK", "&Yes", ...).
std::string_view ButtonText(int answer);

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // Shows the box modally and answers the button pressed (IDOK ... IDNO).
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// Through the current services.
int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT flags);
// The application's box: captioned with the application's name; an OK or
// OK/Cancel box without an icon gets the exclamation icon, a Yes/No one the
// question icon.
int AfxMessageBox(std::string_view text, UINT flags = MB_OK);
// The same with the text of a string-table entry (an unknown id shows an empty text).
int AfxMessageBox(UINT stringId, UINT flags = MB_OK);

}  // namespace ui
