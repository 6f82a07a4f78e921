// The Stops and Starts pages: one of the stop (start) conditions of a
// channel, port, counter channel or acquisition, its one or two parameters,
// and whether it becomes the acquisition's stop (start) event. The two pages
// differ only in the texts and the model calls of their kind.
#pragma once

#include <vector>

#include "com/com_ptr.h"
#include "quendo/acquisition.h"
#include "quendo/channels.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "sheets/model_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace explorer::sheets {

// What a stop and a start condition do differently on the page.
struct StopKind {
  using Condition = IStop;
  using Collection = IStops;
  static constexpr const char* kCaption = "Stops";
  static constexpr const char* kGroup = "Available Stop Events:";
  static constexpr const char* kPrompt = "Available Stops";
  static constexpr const char* kNotes = "Stop events are available through the Acquisition object and the Channel object.";
  static constexpr const char* kHelp = "Reference/Objects/Stop.htm";
  template <class Object>
  static HRESULT Conditions(Object& object, IStops** out) { return object.get_Stops(out); }
  static HRESULT Selected(IConfig& config, IStop** out) { return config.get_SelectedStop(out); }
  static HRESULT UseAsAcquisitions(IStop& condition) { return condition.UseAsAcqStop(); }
};

struct StartKind {
  using Condition = IStart;
  using Collection = IStarts;
  static constexpr const char* kCaption = "Starts";
  static constexpr const char* kGroup = "Available Start Events:";
  static constexpr const char* kPrompt = "Available Starts";
  static constexpr const char* kNotes = "Start events are available through the Acquisition object and the Channel object";
  static constexpr const char* kHelp = "Reference/Objects/Start.htm";
  template <class Object>
  static HRESULT Conditions(Object& object, IStarts** out) { return object.get_Starts(out); }
  static HRESULT Selected(IConfig& config, IStart** out) { return config.get_SelectedStart(out); }
  static HRESULT UseAsAcquisitions(IStart& condition) { return condition.UseAsAcqStart(); }
};


template <class Kind>
class ConditionPage : public ModelPage {
 public:
  ConditionPage();

  // The channel (code 0), port (code 2) or counter channel (code 3).
  void SetChannel(CComPtr<IScannable> object) { object_ = std::move(object); }
  void SetPort(CComPtr<IScannable> port) { object_ = std::move(port); }
  void SetCounterChannel(CComPtr<IScannable> channel) { object_ = std::move(channel); }
  void SetAcquisition(CComPtr<IAcq> acquisition) { acquisition_ = std::move(acquisition); }

  int Selection() const noexcept { return m_nSel; }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  using Condition = typename Kind::Condition;
  using Collection = typename Kind::Collection;

  // The conditions the type code selects and the acquisition's current one;
  // no collection for a code that selects no object.
  CComPtr<Collection> Conditions() const;
  CComPtr<Condition> Current() const;
  void OnConditionSelected();
  void ShowParameters(LONG count);

  CComPtr<IScannable> object_;
  CComPtr<IAcq> acquisition_;
  int m_nSel = 0;
  int use_ = 0;
  std::string levelName_, hysteresisName_, levelUnits_, hysteresisUnits_;
  float level_ = 0, hysteresis_ = 0;
  std::vector<CComPtr<IParameters>> parameters_;  // per list entry
  QComboBox* list_;
  QCheckBox* useBox_;
  QLabel* levelLabel_;
  QLineEdit* levelEdit_;
  QLabel* levelUnitsLabel_;
  QLabel* hysteresisLabel_;
  QLineEdit* hysteresisEdit_;
  QLabel* hysteresisUnitsLabel_;
};

using StopsPage = ConditionPage<StopKind>;
using StartsPage = ConditionPage<StartKind>;

}  // namespace explorer::sheets
