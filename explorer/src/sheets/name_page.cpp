/*
 * Reads a model object's name, lets the user edit it and writes it back. The type code set on the
 * page picks the object out of a map, decides through the topic table whether the model is touched
 * at all, and selects the help topic. An object therefore has to be filed under the kind that the
 * type code resolves to before the page reads or writes. With a code outside the table the name
 * stays as the caller preset it.
 */
#include "sheets/name_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "com/ccombstr.h"
#include "com/model_call.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "Quendo persists all user-defined names. Names can be modified using the Name property. Giving objects names can "
    "convey more information to your user. For example, Pump#1 is much more informative than Channel00.  For more "
    "information, press the Help button.";
constexpr int kLongestName = 64;

struct KindTopic {
  int kind;
  const char* topic;  // null: no help
};
// A kind has to be listed here for its name to be read and written; a null topic, as for output
// channels, takes away the help alone.
constexpr KindTopic kTopics[] = {
    {kInputChannel, "/Reference/Objects/InputChannel.htm"},
    {kOutputChannel, nullptr},
    {kPort, "/Reference/Objects/DigitalIO.htm"},
    {kCounterChannel, "/Reference/Objects/counter.htm"},
    {kTimerChannel, "/Reference/Objects/TimerChannel.htm"},
    {kAcquisition, "/Reference/Objects/acq.htm"},
    {kDevice, "/Reference/Objects/device.htm"},
    {kAnalogInputObject, "/Reference/Objects/analoginput.htm"},
    {kDigitalIOObject, "/Reference/Objects/digitalio.htm"},
    {kAnalogOutputObject, "/Reference/Objects/outputchannel.htm"},
    {kCounterObject, nullptr},
};

const KindTopic* KindOf(int code) {
  for (const KindTopic& kind : kTopics) {
    if (kind.kind == code) return &kind;
  }
  return nullptr;
}
}  // namespace

NamePage::NamePage() : ModelPage("Name", kNotes, QRect(14, 17, 199, 68), QRect(7, 7, 211, 82)) {
  Place(new QGroupBox(QStringLiteral("Current Channel Name")), QRect(7, 91, 211, 101));
  PlacePrompt(QRect(41, 135, 109, 11), "Enter Channel Name:");
  edit_ = Place(new QLineEdit, QRect(43, 148, 120, 15));
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
}

void NamePage::SetObject(int kind, CComPtr<IVyxBase> object) {
  // A port is filed as an input channel, and Object() folds the code the same way, so SetChannel
  // also serves a page of type kPort. Setting a kind again replaces its earlier object.
  objects_[kind == kPort ? kInputChannel : kind] = std::move(object);
}

CComPtr<IVyxBase> NamePage::Object() const {
  const auto found = objects_.find(m_nType == kPort ? kInputChannel : m_nType);
  return found == objects_.end() ? nullptr : found->second;
}

void NamePage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*edit_, name_);
  exchange.MaxChars(name_, kLongestName);
}

void NamePage::ReadObject() {
  if (!KindOf(m_nType)) return;  // keeps the preset name
  CComBSTR name;
  MODEL_CALL(Object(), get_Name(&name));
  name_ = name.ToUtf8();
}

void NamePage::WriteObject() {
  if (!KindOf(m_nType)) return;
  MODEL_CALL(Object(), put_Name(CComBSTR::FromUtf8(name_)));
}

std::optional<std::string> NamePage::HelpTopic() const {
  const KindTopic* kind = KindOf(m_nType);
  if (!kind || !kind->topic) return std::nullopt;
  return kind->topic;
}

}  // namespace explorer::sheets
