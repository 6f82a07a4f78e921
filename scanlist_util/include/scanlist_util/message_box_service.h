// The one modal thing the scan-list utility library shows: a message box
// with no owner window and only an OK button. The GUI implements the service
// (over its own message boxes) and hands it to the library once it has loaded
// it; a test hands it a recorder. Without one, a box is written to standard
// error as "caption: text" and the call goes on, as nobody could close it.
#pragma once

#include <string>

namespace ui {

enum class MessageBoxIcon { None, Exclamation, Stop };

class MessageBoxService {
 public:
  // Shows the box and returns when the user has closed it (UTF-8 texts).
  virtual void ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon) = 0;

 protected:
  ~MessageBoxService() = default;
};

}  // namespace ui

extern "C" {

// Installs `service` for every later box of the library (null: standard
// error again) and answers the one it replaces. The service must outlive its
// use; the library never deletes it.
ui::MessageBoxService* SetMessageBoxService(ui::MessageBoxService* service);

}  // extern "C"

namespace scanlist_util {
using SetMessageBoxServiceFn = ui::MessageBoxService* (*)(ui::MessageBoxService*);
}  // namespace scanlist_util
