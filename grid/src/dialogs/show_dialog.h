#pragma once

class QDialog;

namespace lumetra {

// A modal dialog runs through the services' dialog runner and this returns
// when it has closed; a modeless one is shown and this returns at once.
void ShowDialog(QDialog& dialog, bool modal);

}  // namespace lumetra
