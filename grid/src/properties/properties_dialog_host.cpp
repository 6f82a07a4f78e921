#include "grid/properties/properties_dialog_host.h"

#include "com/error_info.h"
#include "com/report_error.h"
#include "dialogs/show_dialog.h"
#include "grid/properties/properties_dialog.h"
#include "quendo/channels.h"

namespace lumetra {

namespace {

// One PropertiesDialog as the grid control holds it.
class HostedDialog final : public PropertyDialog {
 public:
  HostedDialog(QWidget* parent, Events events) : dialog_(std::make_unique<PropertiesDialog>(parent)) {
    PropertiesDialog* dialog = dialog_.get();
    if (events.apply) QObject::connect(dialog, &PropertiesDialog::OnPropertyDialogApply, dialog, events.apply);
    if (events.afterInput)
      QObject::connect(dialog, &PropertiesDialog::OnPropertyDialogAfterAI, dialog, events.afterInput);
    if (events.close) QObject::connect(dialog, &PropertiesDialog::OnPropertyDialogClose, dialog, events.close);
    if (events.error) {
      // The control reads the error from the thread, where the failure left it.
      QObject::connect(dialog, &PropertiesDialog::OnPropertyDialogError, dialog,
                       [error = events.error](HRESULT number, const QString& description) {
                         com::ReportError(number, GUID{}, GUID{}, description.toStdString());
                         CComPtr<IErrorInfo> info;
                         GetErrorInfo(0, &info);
                         SetErrorInfo(0, info.Get());
                         error(info.Get());
                       });
    }
  }

  // A dialog still open when the control lets it go is closed first, so
  // that its close step runs.
  ~HostedDialog() override {
    if (dialog_->isVisible()) dialog_->close();
  }

  void LoadObject(IUnknown* object) override { dialog_->LoadObject(object); }
  bool Ready() const override { return dialog_->Ready(); }
  void SetFont(const QFont& font) override { dialog_->SetPFont(font); }
  void ShowModal() override { ShowDialog(*dialog_, true); }
  void ShowModeless() override {
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
  }

 private:
  std::unique_ptr<PropertiesDialog> dialog_;
};

}  // namespace

std::unique_ptr<PropertyDialog> PropertiesDialogHost::Create(PropertyDialog::Events events) {
  return std::make_unique<HostedDialog>(parent_, std::move(events));
}

}  // namespace lumetra
