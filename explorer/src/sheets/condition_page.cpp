/*
 * Runs the dialog logic shared by the stop and start pages, with the texts and model calls that
 * differ supplied by Kind. ReadObject fetches the conditions for the page's type code, fills the
 * list and keeps the parameter collection of each entry in parameters_. OnConditionSelected loads
 * the chosen entry's names and values into members, and DoDataExchange moves them between members
 * and controls. WriteObject works from the members and m_nSel, fetching the condition anew from
 * the model, so the controls must have been saved into the members first.
 */
#include "sheets/condition_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/config.h"
#include "ui/display_com_error.h"
#include "ui/services/message_box.h"

namespace explorer::sheets {

namespace {
constexpr const char* kEmpty = "Empty";
constexpr const char* kInvalidParameters = "Invalid Parameters Pointer!";

// Ends the listing early, nothing more to read (the list says why).
struct EmptyList {};

// The acquisition a channel, port or counter channel belongs to: its third ancestor.
CComPtr<IAcq> AcquisitionOf(const CComPtr<IScannable>& object) {
  // Each round asks the current ancestor for its parent and then replaces it, so three rounds
  // climb three levels before the query for IAcq.
  CComPtr<IVyxBase> ancestor(object.Get());
  for (int generation = 0; generation < 3; ++generation) {
    CComPtr<IVyxBase> parent;
    MODEL_CALL(ancestor, get_Parent(&parent));
    ancestor = parent;
  }
  return com::Query<IAcq>(ancestor);
}

// Positions count from 1: callers ask for 1 to get the level and 2 to get the hysteresis.
CComPtr<IParameter> ParameterAt(const CComPtr<IParameters>& parameters, LONG position) {
  CComPtr<IParameter> parameter;
  MODEL_CALL(parameters, get_Item(position, &parameter));
  return parameter;
}
}  // namespace

template <class Kind>
ConditionPage<Kind>::ConditionPage() : ModelPage(Kind::kCaption, Kind::kNotes) {
  Place(new QGroupBox(QString::fromUtf8(Kind::kGroup)), QRect(7, 91, 211, 42));
  PlacePrompt(QRect(15, 103, 107, 9), Kind::kPrompt);
  list_ = Place(new QComboBox, QRect(12, 113, 120, 14));
  useBox_ = Place(new QCheckBox(QStringLiteral("Use this event")), QRect(138, 113, 78, 13));
  Place(new QGroupBox(QStringLiteral("Parameters")), QRect(7, 136, 212, 56));
  levelLabel_ = Place(new QLabel(QStringLiteral("Level")), QRect(18, 153, 44, 9));
  levelEdit_ = Place(new QLineEdit, QRect(18, 164, 40, 14));
  levelUnitsLabel_ = Place(new QLabel, QRect(61, 170, 50, 9));
  hysteresisLabel_ = Place(new QLabel(QStringLiteral("Hysteresis")), QRect(120, 153, 44, 9));
  hysteresisEdit_ = Place(new QLineEdit, QRect(121, 164, 40, 14));
  hysteresisUnitsLabel_ = Place(new QLabel, QRect(164, 170, 50, 9));

  // Qt emits activated only for a choice made by the user, so filling the list in ReadObject does
  // not mark the page as changed. The guard is needed because loading the parameters calls the
  // model, which can fail inside a slot.
  QObject::connect(list_, &QComboBox::activated, this, [this] {
    ui::GuardSlot([this] { OnConditionSelected(); });
    UserChanged();
  });
  for (QLineEdit* edit : {levelEdit_, hysteresisEdit_}) {
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  QObject::connect(useBox_, &QCheckBox::clicked, this, [this] { UserChanged(); });
}

template <class Kind>
std::optional<std::string> ConditionPage<Kind>::HelpTopic() const {
  return Kind::kHelp;
}

template <class Kind>
void ConditionPage<Kind>::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Check(*useBox_, use_);
  exchange.Text(*levelEdit_, level_);
  exchange.Text(*hysteresisEdit_, hysteresis_);
  // Names and units travel only towards the screen. A parameter without a name, or none read yet,
  // falls back to the fixed text.
  if (!exchange.SaveAndValidate()) {
    levelLabel_->setText(QString::fromStdString(levelName_.empty() ? "Level" : levelName_));
    hysteresisLabel_->setText(QString::fromStdString(hysteresisName_.empty() ? "Hysteresis" : hysteresisName_));
    levelUnitsLabel_->setText(QString::fromStdString(levelUnits_));
    hysteresisUnitsLabel_->setText(QString::fromStdString(hysteresisUnits_));
  }
}

template <class Kind>
auto ConditionPage<Kind>::Conditions() const -> CComPtr<Collection> {
  CComPtr<Collection> conditions;
  if (m_nType == kAcquisition) {
    com::ThrowIfFailed(Kind::Conditions(*com::Use(acquisition_), &conditions), acquisition_);
  } else if (m_nType == kInputChannel || m_nType == kPort || m_nType == kCounterChannel) {
    com::ThrowIfFailed(Kind::Conditions(*com::Use(object_), &conditions), object_);
  }
  // For other type codes this is still null, which ReadObject takes as nothing to list rather than
  // as a failure.
  return conditions;
}

template <class Kind>
auto ConditionPage<Kind>::Current() const -> CComPtr<Condition> {
  // A channel, port or counter channel offers its own conditions, but the selected one is held by
  // the configuration of the acquisition above it.
  const CComPtr<IAcq> acquisition = m_nType == kAcquisition ? acquisition_ : AcquisitionOf(object_);
  CComPtr<IConfig> config;
  MODEL_CALL(acquisition, get_Config(&config));
  CComPtr<Condition> current;
  com::ThrowIfFailed(Kind::Selected(*com::Use(config), &current), config);
  return current;
}

template <class Kind>
void ConditionPage<Kind>::ReadObject() {
  m_nSel = 0;
  use_ = 0;
  list_->clear();
  parameters_.clear();
  // An earlier read that found no conditions may have left these controls disabled.
  for (QWidget* control : std::initializer_list<QWidget*>{list_, useBox_, levelEdit_, hysteresisEdit_}) {
    control->setEnabled(true);
  }
  bool listed = true;
  try {
    // EmptyList is caught outside this call, so throwing it skips both the failure mark and the
    // selection step below.
    listed = ui::CatchComError([this] {
    const CComPtr<Collection> conditions = Conditions();
    if (!conditions) return;
    const CComPtr<Condition> current = Current();
    if (m_nType != kAcquisition) {
      CComBSTR units;
      MODEL_CALL(object_, get_UnitsLabel(&units));
      levelUnits_ = hysteresisUnits_ = units.ToUtf8();
    }
    LONG count = 0;
    MODEL_CALL(conditions, get_Count(&count));
    if (count < 1) {
      list_->addItem(QString::fromUtf8(kEmpty));
      list_->setCurrentIndex(0);
      for (QWidget* control : std::initializer_list<QWidget*>{list_, levelEdit_, hysteresisEdit_, useBox_}) {
        control->setEnabled(false);
      }
      throw EmptyList{};
    }
    std::vector<CComPtr<Condition>> items;
    for (LONG i = 0; i < count; ++i) {
      CComPtr<Condition> condition;
      // The model counts items from 1, while items, parameters_ and the list count from 0: the
      // third condition is get_Item(3) here and position 2 afterwards.
      MODEL_CALL(conditions, get_Item(i + 1, &condition));
      items.push_back(condition);
    }
    // Matches by object identity, not by name. Without a match use_ and m_nSel both stay 0, so the
    // first entry is shown with the box unticked.
    for (LONG i = 0; i < count; ++i) {
      if (items[i].IsEqualObject(current.Get())) {
        use_ = 1;
        m_nSel = static_cast<int>(i);
        break;
      }
    }
    for (const CComPtr<Condition>& condition : items) {
      CComPtr<IParameters> parameters;
      MODEL_CALL(condition, get_Parameters(&parameters));
      CComBSTR name;
      MODEL_CALL(condition, get_Name(&name));
      list_->addItem(QString::fromStdString(name.ToUtf8()));
      if (!com::Query<IVyxBase>(parameters)) {
        ui::AfxMessageBox(kInvalidParameters);
        throw EmptyList{};
      }
      // Added in the order of the list's names, because OnConditionSelected uses the list position
      // as the index into parameters_.
      parameters_.push_back(parameters);
    }
    });
  } catch (const EmptyList&) {
    return;
  }
  if (!listed) MarkReadFailed();
  // A listing cut short can hold fewer entries than m_nSel needs, for example one entry with
  // m_nSel at 2; then nothing is selected. Setting the index does not emit activated, hence the
  // explicit call that follows.
  list_->setCurrentIndex(m_nSel < list_->count() ? m_nSel : -1);
  OnConditionSelected();
}

template <class Kind>
void ConditionPage<Kind>::OnConditionSelected() {
  // Position -1, or one without stored parameters, gives a null collection and a count of 0, which
  // disables both fields.
  const int position = list_->currentIndex();
  const CComPtr<IParameters> parameters =
      position >= 0 && position < static_cast<int>(parameters_.size()) ? parameters_[position] : nullptr;
  LONG count = 0;
  if (parameters) MODEL_CALL(parameters, get_Count(&count));
  // With a count other than 1 or 2 the members keep their earlier names and values, and only the
  // enabled state of the fields changes.
  if (count == 1 || count == 2) {
    const CComPtr<IParameter> level = ParameterAt(parameters, 1);
    CComBSTR name;
    MODEL_CALL(level, get_Name(&name));
    levelName_ = name.ToUtf8();
    MODEL_CALL(level, get_Value(&level_));
  }
  if (count == 2) {
    const CComPtr<IParameter> hysteresis = ParameterAt(parameters, 2);
    CComBSTR name;
    MODEL_CALL(hysteresis, get_Name(&name));
    hysteresisName_ = name.ToUtf8();
    MODEL_CALL(hysteresis, get_Value(&hysteresis_));
  }
  const bool levelOn = count == 1 || count == 2;
  levelEdit_->setEnabled(levelOn);
  levelLabel_->setEnabled(levelOn);
  hysteresisEdit_->setEnabled(count == 2);
  hysteresisLabel_->setEnabled(count == 2);
  m_nSel = position;
  UpdateData(false);
}

template <class Kind>
void ConditionPage<Kind>::WriteObject() {
  // No parameters were stored by the last read, so there is no condition to write to.
  if (parameters_.empty()) return;
  const CComPtr<Collection> conditions = Conditions();
  LONG count = 0;
  MODEL_CALL(conditions, get_Count(&count));
  if (count == 0) return;
  CComPtr<Condition> condition;
  MODEL_CALL(conditions, get_Item(m_nSel + 1, &condition));
  CComPtr<IParameters> parameters;
  MODEL_CALL(condition, get_Parameters(&parameters));
  LONG values = 0;
  MODEL_CALL(parameters, get_Count(&values));
  // The values go in before the condition is made the acquisition's event. A condition with one
  // parameter gets only the level.
  if (values == 1 || values == 2) MODEL_CALL(ParameterAt(parameters, 1), put_Value(level_));
  if (values == 2) MODEL_CALL(ParameterAt(parameters, 2), put_Value(hysteresis_));
  // An unticked box makes no call at all, so clearing it does not deselect an event the
  // acquisition already uses.
  if (use_) com::ThrowIfFailed(Kind::UseAsAcquisitions(*com::Use(condition)), condition);
}

// The member templates are defined in this source file, so other sources can link only against the
// kinds instantiated here. A further kind needs its own line.
template class ConditionPage<StopKind>;
template class ConditionPage<StartKind>;

}  // namespace explorer::sheets
