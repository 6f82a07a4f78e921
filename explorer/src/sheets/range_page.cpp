/*
 * Shows the ranges of a channel and writes the chosen one back, with extra handling for kinds that
 * have an input mode or an attenuation jumper. The page's type code m_nType steers both
 * directions: ReadObject picks the controls to reveal and fills them, and WriteObject finds the
 * interface for the code in kKinds and sends the choice through it. m_nSel, the zero-based list
 * position, links FillRanges, the user's pick and the write. Mode and attenuation have no such
 * member; their radio buttons are read when needed. The channel must be set before either step.
 */
#include "sheets/range_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <array>
#include <initializer_list>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"
#include "quendo/kelthorn.h"
#include "quendo/modules_tqm.h"
#include "quendo/range_types.h"
#include "ui/services/message_box.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes =
    "Quendo intelligently manages device gains through Range collections. These collections can be conveniently "
    "displayed in drop lists controls when creating GUIs. Some devices such as the Pxm8, due to unique hardware, use "
    "properties to set input conditions. Dialogs for these devices will vary slightly. For more information regarding "
    "the Range collection and associated properties press the Help button to bring up Quendo help for this object.";
constexpr const char* kAttenuationOutOfRange = "Attenuation setting out of range!";

// The codes that ReadObject or WriteObject treat specially; they must agree with the code column
// of kKinds.
enum RangeCode : int { kDirect = 0, kPxm8 = 8, kPxm53 = 53, kTqm18 = 201 };

// The interface through which the page writes a channel of each kind.
struct KindInterface {
  // Compared with the page's m_nType.
  int code;
  std::initializer_list<IID> interfaces;  // the first the channel answers is used
};
// A code without a row can still be displayed through the default case of ReadObject, but
// WriteObject then writes nothing, so a new kind needs its row here. Where a row lists several
// interfaces, their order is the order of trial.
const KindInterface kKinds[] = {
    {0, {IDirectAIChannel::iid}},     {4, {IPxm4Channel::iid}},        {7, {IPxm7Channel::iid}},
    {8, {IPxm8Channel::iid}},         {9, {IPxm9Channel::iid}},        {12, {IPxm12Channel::iid}},
    {13, {IPxm13Channel::iid}},       {14, {ITqm14Channel::iid}},      {15, {IPxm15Channel::iid}},
    {16, {IPxm16Channel::iid}},       {17, {IPxm17Channel::iid}},      {18, {IPxm18Channel::iid}},
    // The Kelthorn channel sheets pass the Pxm19's code; their channels are
    // written through their own interfaces.
    {19, {IPxm19Channel::iid, IKthAnalogSEChannel::iid, IKthAnalogDEChannel::iid}},
    {42, {IPxm42Channel::iid}},       {43, {IPxm43Channel::iid}},      {44, {IPxm44Channel::iid}},
    {45, {IPxm45Channel::iid}},       {50, {IPxm50Channel::iid}},      {51, {IPxm51Channel::iid}},
    {52, {IPxm52Channel::iid}},       {53, {IPxm53Channel::iid}},      {54, {IPxm54Channel::iid}},
    {70, {IPxm70Channel::iid}},       {80, {IPxm80Channel::iid}},      {81, {IPxm81Channel::iid}},
    {82, {IPxm82Channel::iid}},       {83, {IPxm83Channel::iid}},      {84, {IPxm84Channel::iid}},
    {102, {ITqm15Channel::iid}},      {103, {ITqm16Channel::iid}},     {108, {IPxm207Channel::iid}},
    {112, {ITqm10Channel::iid}},      {113, {ITqm10AChannel::iid}},    {114, {ITqm10HChannel::iid}},
    {200, {ITqm17Channel::iid}},      {201, {ITqm18Channel::iid}},     {216, {IPxm90Channel::iid}},
};

const KindInterface* KindOf(int code) {
  for (const KindInterface& kind : kKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

// The channel through its kind's interface (every one of them is an input
// channel); empty when it answers none of them.
CComPtr<IInputChannel> ChannelOfKind(const CComPtr<IScannable>& channel, const KindInterface& kind) {
  CComPtr<IInputChannel> result;
  if (!channel) return result;
  for (const IID& iid : kind.interfaces) {
    // The pointer is stored as an IInputChannel whatever iid was asked for, so an interface may be
    // listed in kKinds only if it derives from IInputChannel. QueryInterface has already added the
    // reference that result now owns.
    if (SUCCEEDED(channel->QueryInterface(iid, reinterpret_cast<void**>(&result)))) return result;
  }
  return nullptr;
}

CComPtr<IRange> RangeAt(const CComPtr<IInputChannel>& channel, int position) {
  CComPtr<IRanges> ranges;
  MODEL_CALL(channel, get_Ranges(&ranges));
  CComPtr<IRange> range;
  // List positions start at 0 and the collection's items at 1: position 2 fetches item 3.
  MODEL_CALL(ranges, get_Item(position + 1, &range));
  return range;
}

// The button starts hidden; ReadObject reveals it for the kinds that use it.
QRadioButton* PlaceRadio(ModelPage& page, const char* text, const QRect& place) {
  auto* button = page.Place(new QRadioButton(QString::fromUtf8(text)), place);
  button->hide();
  return button;
}

}  // namespace

RangePage::RangePage() : ModelPage("Range", kNotes, QRect(14, 17, 198, 75), QRect(7, 7, 210, 90)) {
  ranges_ = Place(new QComboBox, QRect(33, 114, 120, 14));
  PlacePrompt(QRect(31, 98, 109, 11), "Select TC Type:");
  modeGroup_ = Place(new QGroupBox(QStringLiteral("MODE")), QRect(33, 139, 120, 53));
  modeGroup_->hide();
  singleEnded_ = PlaceRadio(*this, "Single-Ended Input", QRect(43, 153, 105, 11));
  differential_ = PlaceRadio(*this, "Differential Input", QRect(43, 169, 105, 11));
  inputGroup_ = Place(new QGroupBox(QStringLiteral("Input ")), QRect(33, 98, 120, 64));
  inputGroup_->hide();
  const char* attenuations[] = {"10 Volt Range", "50 Volt Range", "100 Volt Range"};
  // Button i stands for attenuation setting i, which SetAttenuation and GetAttenuation rely on.
  // The rows lie at 111, 127 and 143.
  for (int i = 0; i < 3; ++i) attenuation_[i] = PlaceRadio(*this, attenuations[i], QRect(41, 111 + 16 * i, 105, 11));
  // A later sibling lies above earlier ones in Qt. inputGroup_ was made after the mode buttons and
  // spans 98 to 162, overlapping singleEnded_ at 153, so the buttons are lifted above the boxes.
  singleEnded_->raise();
  differential_->raise();
  for (QRadioButton* button : attenuation_) button->raise();

  // Each choice keeps its own buttons exclusive.
  modeButtons_ = new QButtonGroup(this);
  modeButtons_->addButton(singleEnded_);
  modeButtons_->addButton(differential_);
  attenuationButtons_ = new QButtonGroup(this);
  for (QRadioButton* button : attenuation_) attenuationButtons_->addButton(button);
  // With one button checked per group from the start, GetInputMode and GetAttenuation have an
  // answer even before a read.
  differential_->setChecked(true);
  attenuation_[0]->setChecked(true);

  // activated fires for the user's picks and not for setCurrentIndex, so FillRanges sets m_nSel
  // itself and does not mark the page as changed.
  QObject::connect(ranges_, &QComboBox::activated, this, [this](int index) {
    m_nSel = index;
    UserChanged();
  });
  for (QButtonGroup* group : {modeButtons_, attenuationButtons_}) {
    QObject::connect(group, &QButtonGroup::buttonClicked, this, [this] { UserChanged(); });
  }
}

// modeButtons_ is exclusive, so checking one button clears the other. This works on hidden buttons
// too.
void RangePage::SetInputMode(BOOL differential) {
  (differential ? differential_ : singleEnded_)->setChecked(true);
}

int RangePage::GetInputMode() const { return singleEnded_->isChecked() ? 0 : 1; }

void RangePage::SetAttenuation(int setting) {
  // The setting becomes an array index below, so the bounds must be tested first; a refused value
  // leaves the checked button alone.
  if (setting < das10V || setting > das100V) {
    ui::AfxMessageBox(kAttenuationOutOfRange);
    return;
  }
  attenuation_[setting]->setChecked(true);
}

int RangePage::GetAttenuation() const {
  for (int i = 0; i < 3; ++i) {
    if (attenuation_[i]->isChecked()) return i;
  }
  ui::AfxMessageBox(kAttenuationOutOfRange);
  return -1;
}

// ReadObject uses this test to reveal the mode buttons of a direct channel and WriteObject to
// decide whether to write the mode. Keeping one test for both means a mode the user could not see
// is not written.
bool RangePage::IsModeSelectableDevice(const CComPtr<IDevice>& device) {
  DeviceType type = dtUnknown;
  MODEL_CALL(device, get_DeviceType(&type));
  return type == dtOstrane2000 || type == dtOstrane2001 || type == dtOstrane2005;
}

// Climbs two levels, from the channel to its analog input and from there to the device. get_Parent
// yields a plain IVyxBase, so each level has to be queried for the interface the next step needs.
CComPtr<IDevice> RangePage::DeviceOf(const CComPtr<IScannable>& channel) const {
  CComPtr<IVyxBase> input;
  MODEL_CALL(channel, get_Parent(&input));
  CComPtr<IVyxBase> device;
  MODEL_CALL(com::Query<IAnalogInput>(input), get_Parent(&device));
  return com::Query<IDevice>(device);
}

void RangePage::ShowModeChoice() {
  modeGroup_->show();
  singleEnded_->show();
  differential_->show();
}

void RangePage::ReadObject() {
  ranges_->clear();
  switch (m_nType) {
    case kDirect: {
      const CComPtr<IDirectAIChannel> channel = com::Query<IDirectAIChannel>(m_pChannel);
      const CComPtr<IDevice> device = DeviceOf(CComPtr<IScannable>(channel.Get()));
      VARIANT_BOOL differential = VARIANT_FALSE;
      MODEL_CALL(channel, get_DifferentialMode(&differential));
      // The buttons take the channel's mode on any board, but stay hidden unless the next test
      // reveals them.
      SetInputMode(differential != VARIANT_FALSE);
      if (IsModeSelectableDevice(device)) ShowModeChoice();
      FillRanges(CComPtr<IInputChannel>(channel.Get()));
      break;
    }
    case kPxm8: {
      const CComPtr<IPxm8Channel> channel = com::Query<IPxm8Channel>(m_pChannel);
      Pxm8AttenuationSetting setting = das10V;
      MODEL_CALL(channel, get_AttenuationJumper(&setting));
      SetAttenuation(setting);
      // The attenuation buttons take the place of the list and its prompt. FillRanges is not
      // called, so m_nSel has no part in this kind.
      ranges_->hide();
      PromptLabel()->hide();
      inputGroup_->show();
      for (QRadioButton* button : attenuation_) button->show();
      break;
    }
    case kPxm53: {
      const CComPtr<IPxm53Channel> channel = com::Query<IPxm53Channel>(m_pChannel);
      SignalInputMode mode = simDifferential;
      MODEL_CALL(channel, get_InputModeSwitch(&mode));
      // Any mode other than simSingleEnded is shown as differential.
      SetInputMode(mode != simSingleEnded);
      ShowModeChoice();
      FillRanges(CComPtr<IInputChannel>(channel.Get()));
      break;
    }
    default:
      FillRanges(com::Query<IInputChannel>(m_pChannel));
      break;
  }
}

// Fills the list and finds the current range by comparing range types, not interface pointers. The
// caller must have emptied the list, as ReadObject does, because entries are appended.
void RangePage::FillRanges(const CComPtr<IInputChannel>& channel) {
  CComPtr<IRange> selected;
  MODEL_CALL(channel, get_SelectedRange(&selected));
  RangeType current = rtUnknown;
  MODEL_CALL(selected, get_RangeType(&current));
  CComPtr<IRanges> ranges;
  MODEL_CALL(channel, get_Ranges(&ranges));
  LONG count = 0;
  MODEL_CALL(ranges, get_Count(&count));
  // count is one past the last position and means "not found yet". The test in the loop therefore
  // keeps the first match: for types A, B, B with B current, m_nSel becomes 1 and the third entry
  // does not replace it.
  m_nSel = count;
  std::vector<CComPtr<IRange>> entries;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IRange> range;
    MODEL_CALL(ranges, get_Item(i + 1, &range));
    RangeType type = rtUnknown;
    MODEL_CALL(range, get_RangeType(&type));
    if (type == current && m_nSel == count) m_nSel = i;
    entries.push_back(range);
  }
  for (const CComPtr<IRange>& range : entries) {
    CComBSTR name;
    MODEL_CALL(range, get_Name(&name));
    ranges_->addItem(QString::fromStdString(name.ToUtf8()));
  }
  // Without a match the selection is removed with -1; otherwise Qt would leave the first entry
  // selected, as if it were the current range.
  ranges_->setCurrentIndex(m_nSel < count ? m_nSel : -1);
}

// Refusals and early returns come before the range is written, so in those cases the channel keeps
// its selected range.
void RangePage::WriteObject() {
  const KindInterface* kind = KindOf(m_nType);
  if (!kind) return;
  const CComPtr<IInputChannel> channel = ChannelOfKind(m_pChannel, *kind);
  switch (m_nType) {
    case kPxm8: {
      const int setting = GetAttenuation();
      // GetAttenuation has already told the user, so nothing more is shown here.
      if (setting < 0) return;
      MODEL_CALL(com::Query<IPxm8Channel>(channel), put_AttenuationJumper(static_cast<Pxm8AttenuationSetting>(setting)));
      return;
    }
    case kTqm18: {
      RangeType type = rtUnknown;
      // The range looked at is the one chosen in the list, not the one the channel still has.
      MODEL_CALL(RangeAt(channel, m_nSel), get_RangeType(&type));
      Tqm18HPFfilterCutoff cutoff = tqm18fcDC;
      MODEL_CALL(com::Query<ITqm18Channel>(channel), get_FilterHPCutoff(&cutoff));
      if (type == rtBipolar25 && cutoff != tqm18fcDC) {
        ui::MessageBox(nullptr, "High Pass Filter must be set to DC for the current range!", "Error", ui::MB_OK);
        // Thrown before put_SelectedRange, so the conflicting range does not reach the channel.
        throw PageRefusal{};
      }
      break;
    }
    default:
      break;
  }
  MODEL_CALL(channel, put_SelectedRange(RangeAt(channel, m_nSel)));
  if (m_nType == kDirect) {
    // The device is looked up again here because the result of the test in ReadObject is not kept.
    if (IsModeSelectableDevice(DeviceOf(CComPtr<IScannable>(channel.Get())))) {
      const VARIANT_BOOL differential = GetInputMode() == 0 ? VARIANT_FALSE : VARIANT_TRUE;
      MODEL_CALL(com::Query<IDirectAIChannel>(channel), put_DifferentialMode(differential));
    }
  } else if (m_nType == kPxm53) {
    const SignalInputMode mode = GetInputMode() == 0 ? simSingleEnded : simDifferential;
    MODEL_CALL(com::Query<IPxm53Channel>(channel), put_InputModeSwitch(mode));
  }
}

std::optional<std::string> RangePage::HelpTopic() const { return "Reference/Objects/Range.htm"; }

}  // namespace explorer::sheets
