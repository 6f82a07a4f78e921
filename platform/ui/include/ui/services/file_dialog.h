// The Open and Save As file dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace ui {

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QWidget* owner = nullptr;
  std::string title;             // empty: "Open" or "Save As"
  std::string fileName;          // the name or path first shown
  std::string filter;            // pairs "text|patterns|", ending with "|", e.g. "Brisel Files (*.qvx)|*.qvx||"
  std::string defaultExtension;  // without the dot; added to a saved name that has none
};

// The filter in the dialog's own form: one "text (patterns)" entry per pair,
// separated by ";;". A pattern list "*.a;*.b" becomes "*.a *.b".
std::string DialogFilterOf(std::string_view pairs);
// `path` with "." and the extension added when its file name has no extension.
std::string WithDefaultExtension(std::string path, std::string_view extension);

class IFileDialog {
 public:
  virtual ~IFileDialog() = default;
  // The chosen path, or nullopt when the user cancelled.
  virtual std::optional<std::string> Run(const FileDialogRequest& request) = 0;
};

}  // namespace ui
