/*
 * Shows and sets one number, the frequency of a timer output, by way of the output's channel
 * collection. Reading and writing both go through Channel(), which fetches the channel anew each
 * time, so the page keeps only the output and the number. The output must be set before the page
 * reads or writes.
 */
#include "sheets/timer_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "com/model_call.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "Timers produce TTL compatible square wave output signals. Setting the Frequency property specifies the output "
    "frequency. For more information press the Help button.";
constexpr float kLowestFrequency = 15;
constexpr float kHighestFrequency = 1000000;
}  // namespace

TimerPage::TimerPage() : ModelPage("Timer", kNotes) {
  Place(new QGroupBox(QStringLiteral("Frequency Property")), QRect(7, 96, 214, 96));
  Place(new QLabel(QStringLiteral("Enter New Output Frequency::")), QRect(29, 160, 109, 11));
  edit_ = Place(new QLineEdit, QRect(141, 156, 60, 15));
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this] { UserChanged(); });
}

// The collection is asked for item 1, so further channels of the output are not touched by this
// page.
CComPtr<ITimerChannel> TimerPage::Channel() const {
  CComPtr<ITimerChannels> channels;
  MODEL_CALL(timer_, get_Channels(&channels));
  CComPtr<ITimerChannel> channel;
  MODEL_CALL(channels, get_Item(1, &channel));
  return channel;
}

void TimerPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*edit_, frequency_);
  // Runs on the value just exchanged, and holds it to 15 through 1000000.
  exchange.MinMax(frequency_, kLowestFrequency, kHighestFrequency);
}

void TimerPage::ReadObject() { MODEL_CALL(Channel(), get_Frequency(&frequency_)); }

void TimerPage::WriteObject() { MODEL_CALL(Channel(), put_Frequency(frequency_)); }

}  // namespace explorer::sheets
