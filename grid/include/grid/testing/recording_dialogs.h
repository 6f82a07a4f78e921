// For tests: the grid control's dialogs as recording doubles. Each dialog the
// control creates is kept with what the control did to it; the test says
// whether it is ready and may play its events.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "grid/property_dialog_host.h"

namespace lumetra::testing {

class RecordingPropertyDialog final : public PropertyDialog {
 public:
  explicit RecordingPropertyDialog(Events events, bool ready) : events(std::move(events)), ready_(ready) {}
  void LoadObject(IUnknown* object) override { loaded = CComPtr<IUnknown>(object); }
  bool Ready() const override { return ready_ && loaded; }
  void SetFont(const QFont& value) override { font = value; }
  void ShowModal() override { shown.push_back(true); }
  void ShowModeless() override { shown.push_back(false); }

  Events events;
  CComPtr<IUnknown> loaded;
  std::optional<QFont> font;
  std::vector<bool> shown;  // true: modal

 private:
  bool ready_;
};

class RecordingPropertyDialogHost final : public PropertyDialogHost {
 public:
  std::unique_ptr<PropertyDialog> Create(PropertyDialog::Events events) override {
    auto dialog = std::make_unique<RecordingPropertyDialog>(std::move(events), ready);
    created.push_back(dialog.get());
    return dialog;
  }
  bool ready = true;  // ready once an object is loaded
  std::vector<RecordingPropertyDialog*> created;  // owned by the control; valid while it holds them
};

class RecordingControlDialog final : public ControlDialog {
 public:
  RecordingControlDialog(ControlDialogKind kind, ControlDialogEvents events, bool ready)
      : kind(kind), events(std::move(events)), ready_(ready) {}
  void SetInput(IUnknown* value) override { input = CComPtr<IUnknown>(value); }
  bool Ready() const override { return ready_; }
  void SetSignalKind(SignalKind value) override { signalKind = value; }
  void Show(bool modal) override { shown.push_back(modal); }

  ControlDialogKind kind;
  ControlDialogEvents events;
  CComPtr<IUnknown> input;
  std::optional<SignalKind> signalKind;
  std::vector<bool> shown;

 private:
  bool ready_;
};

class RecordingControlDialogFactory final : public ControlDialogFactory {
 public:
  std::unique_ptr<ControlDialog> Create(ControlDialogKind kind, ControlDialogEvents events) override {
    auto dialog = std::make_unique<RecordingControlDialog>(kind, std::move(events), ready);
    created.push_back(dialog.get());
    return dialog;
  }
  bool ready = true;
  std::vector<RecordingControlDialog*> created;
};

}  // namespace lumetra::testing
