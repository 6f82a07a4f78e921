/*
 * Edits the options of a Tqm18 module and runs its excitation. Values pass from the edits to the
 * members in DoDataExchange and from there to the module, either in WriteObject or directly in
 * OnStart. Calls that write to the module or read its status run as steps of CallUnit, so they
 * take their values from members and local copies, not from widgets. During a sweep the steps
 * store the position in atomic members, and a timer on the window's side draws them on the bar.
 */
#include "sheets/tqm18_module_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "com/model_call.h"
#include "ui/display_com_error.h"
#include "model_calls.h"
#include "ui/services/message_box.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

// The position is the Tqm18Amplitude value: "0.5 volts" stands at index 4 and is sent as 4.
// Reordering the texts would set a different voltage from the one shown.
constexpr const char* kAmplitudes[] = {"10.0 volts", "5.0 volts", "2.0 volts", "1.0 volts",
                                       "0.5 volts",  "0.2 volts", "0.1 volts", "0.0 volts"};
struct ModeEntry {
  const char* text;
  Tqm18ExcitationMode mode;
};
// Sine() looks the mode up here by list position, but ReadObject selects position 0 for sine and 1
// for swept, so the order must stay.
constexpr ModeEntry kModes[] = {{"Sine", tqm18esSine}, {"Swept", tqm18esSwept}};

struct StatusRow {
  const char* label;
  HRESULT (ITqm18::*read)(LONG*);
};
// Each row pairs a label with the getter that OnStatus calls for it. The page has an array of
// three value labels, which must grow with this table.
constexpr StatusRow kStatusRows[] = {
    {"Positive Over-Range Status", &ITqm18::get_PositiveOverRangeStatus},
    {"Negative Over-Range Status", &ITqm18::get_NegativeOverRangeStatus},
    {"Open Sensor Status", &ITqm18::get_OpenSensorStatus},
};

constexpr int kSweepPollMs = 20;
// How long past its duration a sweep may take before the page stops following it.
constexpr qint64 kSweepGraceMs = 10000;

constexpr int kLabelLeft = 12;
constexpr int kEditLeft = 165;

}  // namespace

Tqm18ModulePage::Tqm18ModulePage() : ModelPage("Options", "") {
  HideNotes();
  const auto label = [this](const char* text, int y) {
    return Place(new QLabel(QString::fromUtf8(text)), QRect(kLabelLeft, y + 2, 152, 9));
  };
  const auto edit = [this](const char* name, int y) {
    auto* line = Place(new QLineEdit, QRect(kEditLeft, y, 50, 12));
    line->setObjectName(QString::fromUtf8(name));
    return line;
  };
  label("Amplitude", 8);
  amplitude_ = Place(new QComboBox, QRect(kEditLeft - 15, 8, 65, 12));
  amplitude_->setObjectName(QStringLiteral("Amplitude"));
  for (const char* text : kAmplitudes) amplitude_->addItem(QString::fromUtf8(text));
  label("Excitation Mode", 22);
  mode_ = Place(new QComboBox, QRect(kEditLeft - 15, 22, 65, 12));
  mode_->setObjectName(QStringLiteral("Excitation Mode"));
  for (const ModeEntry& entry : kModes) mode_->addItem(QString::fromUtf8(entry.text));
  startLabel_ = label("Start Frequency", 36);
  startEdit_ = edit("Start Frequency", 36);
  QLabel* endLabel = label("End Frequency", 50);
  endEdit_ = edit("End Frequency", 50);
  QLabel* durationLabel = label("Duration time (sec)", 64);
  durationEdit_ = edit("Duration time (sec)", 64);
  QLabel* bufferLabel = label("Buffer Size", 78);
  bufferEdit_ = edit("Buffer Size", 78);
  // These controls have a meaning only for a sweep; ShowMode hides and shows them together.
  sweepControls_ = {endLabel, endEdit_, durationLabel, durationEdit_, bufferLabel, bufferEdit_};
  label("Over-Range Level (%)", 92);
  levelEdit_ = edit("Over-Range Level (%)", 92);
  label("Mod. Lev. ICP Control (0-255 bit mask)", 106);
  maskEdit_ = edit("Mod. Lev. ICP Control", 106);
  for (std::size_t i = 0; i < std::size(kStatusRows); ++i) {
    // Rows are 10 units apart: the three start at 122, 132 and 142.
    const int y = 122 + 10 * static_cast<int>(i);
    Place(new QLabel(QString::fromUtf8(kStatusRows[i].label)), QRect(kLabelLeft, y, 120, 9));
    statuses_[i] = Place(new QLabel, QRect(135, y, 30, 9));
    statuses_[i]->setObjectName(QString::fromUtf8(kStatusRows[i].label));
  }
  auto* status = Place(new QPushButton(QStringLiteral("Status")), QRect(kEditLeft + 10, 130, 40, 13));
  progress_ = Place(new QProgressBar, QRect(kLabelLeft, 160, 200, 10));
  progress_->setTextVisible(false);
  progress_->hide();
  auto* start = Place(new QPushButton(QStringLiteral("Start")), QRect(kLabelLeft, 176, 50, 13));
  auto* stop = Place(new QPushButton(QStringLiteral("Stop")), QRect(kLabelLeft + 56, 176, 50, 13));
  sweepTimer_ = new QTimer(this);
  sweepTimer_->setInterval(kSweepPollMs);

  QObject::connect(mode_, &QComboBox::activated, this, [this] { ui::GuardSlot([this] { OnModeChosen(); }); });
  QObject::connect(amplitude_, &QComboBox::activated, this, [this] { UserChanged(); });
  // A change of the buffer size alone is not offered to Apply.
  for (QLineEdit* line : {startEdit_, endEdit_, durationEdit_, levelEdit_}) {
    QObject::connect(line, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  // The textEdited signal is raised by typing and not by setText, so filling the field from the
  // module leaves the flag alone.
  QObject::connect(maskEdit_, &QLineEdit::textEdited, this, [this] {
    maskEdited_ = true;
    UserChanged();
  });
  QObject::connect(status, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnStatus(); }); });
  // OnStart guards its module calls itself, so it is connected without GuardSlot here.
  QObject::connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
  QObject::connect(stop, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnStop(); }); });
  // While a sweep is followed, the bar shows the last position read.
  QObject::connect(sweepTimer_, &QTimer::timeout, this, [this] { ShowSweep(); });
}

CComPtr<ITqm18> Tqm18ModulePage::Module() const { return com::Query<ITqm18>(module_); }

// With nothing selected the index is -1 and the answer is false, so the page then treats the mode
// as swept.
bool Tqm18ModulePage::Sine() const {
  const int position = mode_->currentIndex();
  return position >= 0 && kModes[position].mode == tqm18esSine;
}

// The running timer is the only record of a followed sweep. OnStart runs it for the whole
// CallUnit, so this is also true briefly while a sine is being started.
bool Tqm18ModulePage::Sweeping() const { return sweepTimer_->isActive(); }

// Each limit is checked right after its text is exchanged. The checks cover the sweep fields in
// sine mode too, although they are hidden then.
void Tqm18ModulePage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*startEdit_, startFrequency_);
  exchange.MinMax(startFrequency_, 0.0f, 5000.0f);
  exchange.Text(*endEdit_, endFrequency_);
  exchange.MinMax(endFrequency_, 0.0f, 5000.0f);
  exchange.Text(*durationEdit_, duration_);
  exchange.MinMax(duration_, 0.0f, 85.0f);
  exchange.Text(*levelEdit_, overRangeLevel_);
  exchange.MinMax(overRangeLevel_, 0.0f, 100.0f);
  exchange.Text(*bufferEdit_, bufferSize_);
  exchange.MinMax(bufferSize_, 0, 1280);
  exchange.Text(*maskEdit_, icpMask_);
  exchange.MinMax(icpMask_, 0, 255);
}

void Tqm18ModulePage::ShowMode() {
  const bool sine = Sine();
  for (QWidget* control : sweepControls_) control->setVisible(!sine);
  progress_->setVisible(!sine);
  // Both modes share this edit and startFrequency_, so only the label changes: a sine has one
  // frequency, a sweep starts from it.
  startLabel_->setText(QString::fromUtf8(sine ? "Frequency" : "Start Frequency"));
}

void Tqm18ModulePage::ReadObject() {
  const CComPtr<ITqm18> module = Module();
  Tqm18Amplitude amplitude = tqm18amp10v;
  MODEL_CALL(module, get_ExcitationAmplitude(&amplitude));
  // An amplitude outside the list shows as no selection, and WriteObject then does not send one.
  amplitude_->setCurrentIndex(amplitude >= 0 && amplitude < amplitude_->count() ? amplitude : -1);
  Tqm18ExcitationMode mode = tqm18esSwept;
  MODEL_CALL(module, get_ExcitationMode(&mode));
  mode_->setCurrentIndex(mode == tqm18esSine ? 0 : 1);
  ShowMode();
  MODEL_CALL(module, get_ExcitationFreq(&startFrequency_));
  MODEL_CALL(module, get_ExcitationBufferSize(&bufferSize_));
  MODEL_CALL(module, get_ExcitationSweepTime(&duration_));
  MODEL_CALL(module, get_ExcitationEndFreq(&endFrequency_));
  MODEL_CALL(module, get_OverRangeLevel(&overRangeLevel_));
  MODEL_CALL(module, get_ICPsourceControl(&icpMask_));
  // The field now holds the module's own mask, so there is nothing to send until the user types.
  maskEdited_ = false;
}

// The mode reaches the module as soon as it is chosen.
void Tqm18ModulePage::OnModeChosen() {
  ShowMode();
  UserChanged();
  const CComPtr<ITqm18> module = Module();
  const Tqm18ExcitationMode mode = Sine() ? tqm18esSine : tqm18esSwept;
  const std::string name = NameOf(CComPtr<ITqm18>(module));
  CallUnit("Setting the excitation mode of " + name, {{"Sending the excitation mode to " + name + "...",
                                                       [&] { MODEL_CALL(module, put_ExcitationMode(mode)); }}});
  WroteAtOnce();
}

void Tqm18ModulePage::OnStart() {
  // Start uses the values as typed, without waiting for Apply; when the exchange fails, nothing is
  // sent.
  if (!UpdateData(true)) return;
  ui::GuardSlot([this] {
    const CComPtr<ITqm18> module = Module();
    const std::string name = NameOf(CComPtr<ITqm18>(module));
    const auto amplitude = static_cast<Tqm18Amplitude>(amplitude_->currentIndex());
    std::atomic<bool> written{false};
    bool sine = false;
    // Reset before the steps run, or the end position of the previous sweep would make followAgain
    // stop at once.
    sweepPosition_ = 0;
    const auto start = [&] {
      // The excitation is switched off before it is set up again. Once this call has succeeded the
      // module has been changed, which is what the flag records for the code after CallUnit.
      MODEL_CALL(module, ExcitationControl(tqm18esOff));
      written = true;
      // The module's own mode decides the branch, not the list on the page.
      Tqm18ExcitationMode mode = tqm18esSwept;
      MODEL_CALL(module, get_ExcitationMode(&mode));
      sine = mode == tqm18esSine;
      if (sine) {
        MODEL_CALL(module, put_ExcitationFreq(startFrequency_));
        MODEL_CALL(module, put_ExcitationAmplitude(amplitude));
        MODEL_CALL(module, ExcitationControl(tqm18esOn));
        return;
      }
      MODEL_CALL(module, put_ExcitationBufferSize(bufferSize_));
      // The size is read back after writing, and the module's answer, not the typed number,
      // becomes the end of the sweep.
      LONG steps = 0;
      MODEL_CALL(module, get_ExcitationBufferSize(&steps));
      sweepEnd_ = steps;
      MODEL_CALL(module, put_ExcitationAmplitude(amplitude));
      MODEL_CALL(module, put_ExcitationSweepTime(duration_));
      MODEL_CALL(module, put_ExcitationEndFreq(endFrequency_));
      MODEL_CALL(module, put_ExcitationFreq(startFrequency_));
      MODEL_CALL(module, ExcitationControl(tqm18esOn));
      // Started after switching on, so the time spent on setup does not count against the sweep's
      // limit.
      sweepClock_.start();
    };
    // The sweep is followed to its last step, read from the unit off the
    // window's thread; the bar shows where it is. A sweep that does not get
    // there in its time plus a grace is given up.
    bool late = false;
    const auto follow = [&] {
      if (sine) return;
      LONG position = 0;
      MODEL_CALL(module, get_ExcitationBufferPosition(&position));
      sweepPosition_ = position;
    };
    // Positions count from 0, so with 1000 steps the sweep is complete at 999. A size of 0 ends
    // the following after the first look, since position 0 is already past -1.
    const auto followAgain = [&] {
      if (sine || sweepPosition_ >= sweepEnd_ - 1) return false;
      late = sweepClock_.elapsed() > sweepBoundMs_;
      // The next look after a pause: the unit is not asked back to back.
      if (!late) std::this_thread::sleep_for(std::chrono::milliseconds(kSweepPollMs));
      return !late;
    };
    // A duration of 1 second gives 1000 + 10000 = 11000 ms, the longest one allowed, 85 seconds,
    // gives 95000 ms.
    sweepBoundMs_ = static_cast<qint64>(duration_ * 1000.0f) + kSweepGraceMs;
    sweepTimer_->start();
    bool done = false;
    try {
      // The setup step carries an undo that switches the excitation off; following only reads, so
      // it has none.
      done = CallUnit("Starting the excitation of " + name,
                      {{"Setting up and starting the excitation of " + name + "...", start,
                        [&] { MODEL_CALL(module, ExcitationControl(tqm18esOff)); }},
                       {"Following the excitation sweep of " + name + "...", follow, nullptr, followAgain}});
    } catch (...) {
      // Without this a failed start would leave Sweeping() true. The exception goes on to
      // GuardSlot.
      sweepTimer_->stop();
      if (written) WroteAtOnce();
      throw;
    }
    sweepTimer_->stop();
    // What it did set the excitation up in the module, Apply or not.
    if (written) WroteAtOnce();
    if (!done || sine) return;
    // The timer may have missed the last position read, so the bar is drawn once more after it
    // stops.
    ShowSweep();
    if (late) ui::AfxMessageBox("The excitation sweep did not reach its last step in time.", ui::MB_OK);
  });
}

// The sweep's last position read, on the bar.
void Tqm18ModulePage::ShowSweep() {
  // The end is read once, so that the range and the capped value agree even if the step stores a
  // new one in between.
  const LONG end = sweepEnd_;
  progress_->setRange(0, static_cast<int>(end));
  progress_->setValue(static_cast<int>(std::min<LONG>(sweepPosition_, end)));
}

void Tqm18ModulePage::OnStop() {
  const CComPtr<ITqm18> module = Module();
  const std::string name = NameOf(CComPtr<ITqm18>(module));
  CallUnit("Stopping the excitation of " + name, {{"Switching the excitation of " + name + " off...",
                                                   [&] { MODEL_CALL(module, ExcitationControl(tqm18esOff)); }}});
}

void Tqm18ModulePage::OnStatus() {
  const CComPtr<ITqm18> module = Module();
  const std::string name = NameOf(CComPtr<ITqm18>(module));
  // The words are collected in a local array and reach the labels only after CallUnit reports
  // success, so an abandoned reading leaves the old values on show.
  std::array<LONG, std::size(kStatusRows)> statuses{};
  const auto read = [&] {
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      com::ThrowIfFailed((com::Use(module)->*kStatusRows[i].read)(&statuses[i]), module);
    }
  };
  if (!CallUnit("Reading the status of " + name, {{"Reading the status words of " + name + "...", read}})) return;
  for (std::size_t i = 0; i < statuses.size(); ++i) statuses_[i]->setText(QString::number(statuses[i]));
}

void Tqm18ModulePage::WriteObject() {
  const CComPtr<ITqm18> module = Module();
  // The list index and the mask flag are copied here, before the step runs, so the step itself
  // does not touch the list.
  const int amplitude = amplitude_->currentIndex();
  const bool sendMask = maskEdited_;
  const std::string name = NameOf(CComPtr<ITqm18>(module));
  const auto write = [&] {
    MODEL_CALL(module, put_ExcitationBufferSize(bufferSize_));
    MODEL_CALL(module, put_ExcitationSweepTime(duration_));
    MODEL_CALL(module, put_ExcitationFreq(startFrequency_));
    MODEL_CALL(module, put_ExcitationEndFreq(endFrequency_));
    MODEL_CALL(module, put_OverRangeLevel(overRangeLevel_));
    if (amplitude >= 0) MODEL_CALL(module, put_ExcitationAmplitude(static_cast<Tqm18Amplitude>(amplitude)));
    // The mask drives the unit's current sources at once: only a changed one is sent.
    if (sendMask) MODEL_CALL(module, put_ICPsourceControl(icpMask_));
  };
  CallUnit("Applying the options of " + name, {{"Sending the options to " + name + "...", write}});
  maskEdited_ = false;
}

}  // namespace explorer::sheets
