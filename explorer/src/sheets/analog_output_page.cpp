/*
 * Shows an output channel's value on a slider and as text, and writes changes back to the channel
 * as they happen. ReadObject loads the bounds and value from the model into the member variables,
 * and DoDataExchange carries those to and from the widgets. A user's slider move goes the other
 * way: OnSliderMoved updates the members, refreshes the text and then writes the model. Refreshes
 * made by the code block the slider's signals, so they do not come back as writes.
 */
#include "sheets/analog_output_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cstdio>

#include "com/model_call.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes =
    "Using the generic AnalogOutput interface, the value of the analog output can be set without regard to the "
    "specific type of output. For example, the output can be from a built-in direct channel found on a Ostrane2000 "
    "or from a Pxm2 expansion card. For more information regarding the AnalogOuput interface press the Help Button. ";

// Slider steps per unit of the output.
constexpr float kStepsPerUnit = 1000.0f;

// The cast drops any fraction towards zero: 2.5 gives position 2500, and -0.0015 gives -1.
int PositionOf(float value) { return static_cast<int>(value * kStepsPerUnit); }

// Four decimals, so 2.5 becomes "2.5000". Even the largest float needs fewer than 50 characters in
// this form, so the buffer holds any value.
std::string ValueText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%2.4f", static_cast<double>(value));
  return text;
}

}  // namespace

AnalogOutputPage::AnalogOutputPage() : ModelPage("Dialog", kNotes) {
  Place(new QGroupBox(QStringLiteral("Analog Output")), QRect(7, 93, 210, 99));
  // Reaches further left than its right edge needs, so the text fits wider fonts.
  auto* caption = Place(new QLabel(QStringLiteral("Current Analog Output Value:")), QRect(14, 118, 119, 13));
  caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
  value_ = Place(new QLabel(QStringLiteral("Static")), QRect(136, 118, 40, 12));
  value_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  slider_ = Place(new QSlider(Qt::Horizontal), QRect(14, 138, 195, 26));
  slider_->setTickPosition(QSlider::TicksAbove);
  tenVolt_ = Place(new QCheckBox(QStringLiteral("10 volt range")), QRect(30, 170, 83, 10));
  tenVolt_->hide();
  update_ = Place(new QPushButton(QStringLiteral("Update Output")), QRect(150, 173, 58, 12));
  // valueChanged also fires when code moves the slider, unlike the clicked signals below; code
  // that sets the position or range therefore has to block signals first.
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) { OnSliderMoved(position); });
  QObject::connect(update_, &QPushButton::clicked, this, [this] { OnUpdateOutput(); });
  QObject::connect(tenVolt_, &QCheckBox::clicked, this, [this] { On10VoltRange(); });
}

void AnalogOutputPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Check(*tenVolt_, m_b10V);
  // When saving, only the slider position and the check box are taken from the widgets; the text
  // is derived from the value and is never read back.
  if (exchange.SaveAndValidate()) {
    m_nPos = slider_->value();
    return;
  }
  // Moving the slider from here is no user's scroll.
  const QSignalBlocker quiet(slider_);
  slider_->setValue(m_nPos);
  value_->setText(QString::fromStdString(m_strValue));
}

// A template because the page reads the same two properties through IOutputChannel on loading and
// through IPxm2Channel after a range change.
template <class Channel>
void AnalogOutputPage::SetSliderRange(const CComPtr<Channel>& channel) {
  FLOAT maximum = 0;
  FLOAT minimum = 0;
  MODEL_CALL(channel, get_Maximum(&maximum));
  MODEL_CALL(channel, get_Minimum(&minimum));
  const QSignalBlocker quiet(slider_);
  slider_->setRange(PositionOf(minimum), PositionOf(maximum));
  // One tick per whole output unit, which is 1000 slider steps.
  slider_->setTickInterval(static_cast<int>(kStepsPerUnit));
}

void AnalogOutputPage::ReadObject() {
  // The bounds come before the value because QSlider clamps a new position to its current range:
  // with the default maximum of 99, a value of 2.5 (position 2500) would be cut to 99.
  SetSliderRange(channel_);
  FLOAT value = 0;
  MODEL_CALL(channel_, get_OutputValue(&value));
  m_strValue = ValueText(value);
  m_nPos = PositionOf(value);
  UpdateData(false);
  CComPtr<IVyxBase> parent;
  MODEL_CALL(channel_, get_Parent(&parent));
  AnalogOutputType type{};
  MODEL_CALL(com::Query<IAnalogOutput>(parent), get_AnalogOutputType(&type));
  // Other output types leave here with the check box still hidden, so On10VoltRange and its
  // IPxm2Channel query are reached only for a Pxm2.
  if (type != aotPxm2) return;
  tenVolt_->show();
  OutputRangeJumper jumper = orjBipolar5;
  MODEL_CALL(com::Query<IPxm2Channel>(channel_), get_OutputRangeJumper(&jumper));
  m_b10V = jumper == orjBipolar10 ? 1 : 0;
}

void AnalogOutputPage::OnSliderMoved(int position) {
  const float value = static_cast<float>(position) / kStepsPerUnit;
  m_strValue = ValueText(value);
  m_nPos = position;
  // Sets the text and puts the slider where it already is; the signal blocker in DoDataExchange
  // keeps this from calling the slot again.
  UpdateData(false);
  ui::GuardSlot([&] {
    MODEL_CALL(channel_, put_OutputValue(value));
    WroteAtOnce();
  });
}

void AnalogOutputPage::OnUpdateOutput() {
  ui::GuardSlot([&] {
    // The update sets the output on the device: a late unit takes seconds.
    const std::string name = NameOf(channel_);
    CallUnit("Updating " + name, {{"Setting the output of " + name + "...", [&] { MODEL_CALL(channel_, Update()); }}});
  });
}

void AnalogOutputPage::On10VoltRange() {
  if (!UpdateData(true)) return;
  ui::GuardSlot([&] {
    const CComPtr<IPxm2Channel> channel = com::Query<IPxm2Channel>(channel_);
    // The jumper is written before the bounds are read again, since those come from the channel's
    // own Minimum and Maximum.
    MODEL_CALL(channel, put_OutputRangeJumper(m_b10V ? orjBipolar10 : orjBipolar5));
    WroteAtOnce();
    SetSliderRange(channel);
  });
}

std::optional<std::string> AnalogOutputPage::HelpTopic() const { return "/Reference/Objects/AnalogOutput.htm"; }

}  // namespace explorer::sheets
