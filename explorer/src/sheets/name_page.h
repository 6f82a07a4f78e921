// The Name page: the user's name of any model object, read when the page
// opens and written on apply through the object's Name.
#pragma once

#include <map>

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"
#include "sheets/model_page.h"

class QLineEdit;

namespace explorer::sheets {

class NamePage : public ModelPage {
 public:
  NamePage();

  // The object of a kind (ObjectKind); a port shares the input channel's place.
  void SetObject(int kind, CComPtr<IVyxBase> object);
  template <class I>
  void SetChannel(const CComPtr<I>& channel) {
    SetObject(kInputChannel, CComPtr<IVyxBase>(channel.Get()));
  }
  // The acquisition's own sheet presets the name and writes it itself.
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Name() const noexcept { return name_; }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  CComPtr<IVyxBase> Object() const;

  std::map<int, CComPtr<IVyxBase>> objects_;
  std::string name_;
  QLineEdit* edit_;
};

}  // namespace explorer::sheets
