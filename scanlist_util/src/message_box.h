// The library's message boxes, shown through the client's service.
#pragma once

#include <string>

#include "scanlist_util/message_box_service.h"

namespace scanlist_util {

// A box with no owner window and an OK button; returns once it is closed.
void ShowMessageBox(const std::string& text, const std::string& caption,
                    ui::MessageBoxIcon icon = ui::MessageBoxIcon::None);

// Installs the client's service (null: standard error); answers the previous one.
ui::MessageBoxService* InstallMessageBoxService(ui::MessageBoxService* service);

}  // namespace scanlist_util
