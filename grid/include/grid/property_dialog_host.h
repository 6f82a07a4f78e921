// The grid's extended-properties dialog as the grid control sees it: the
// control asks the host for a fresh dialog at every use (the spreadsheet's
// and the tree's "Properties", the "More" button, ShowProperties), loads the
// chosen model object into it, and shows it only when the dialog says it is
// ready for that object. What the dialog did reaches the control through the
// events it was created with.
#pragma once

#include <QFont>

#include <functional>
#include <memory>

#include "com/unknown.h"

struct IErrorInfo;
struct IInputChannel;

namespace lumetra {

class PropertyDialog {
 public:
  // What the dialog tells its owner; any of them may be left empty.
  struct Events {
    std::function<void()> apply;                       // changes written to the model
    std::function<void(IInputChannel*)> afterInput;    // one input channel's settings written
    std::function<void()> close;                       // the dialog unloaded
    std::function<void(IErrorInfo*)> error;            // a step failed; the error is still current
  };

  virtual ~PropertyDialog() = default;
  // Keeps the object and makes the dialog ready when it can show its kind
  // (input, output, port, counter channel, configuration, timer output).
  virtual void LoadObject(IUnknown* object) = 0;
  virtual bool Ready() const = 0;
  virtual void SetFont(const QFont& font) = 0;
  virtual void ShowModal() = 0;
  virtual void ShowModeless() = 0;
};

class PropertyDialogHost {
 public:
  virtual ~PropertyDialogHost() = default;
  virtual std::unique_ptr<PropertyDialog> Create(PropertyDialog::Events events) = 0;
};

}  // namespace lumetra
