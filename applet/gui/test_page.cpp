/*
 * Tests the current device on a worker thread and shows names and results side by side, or an
 * error text in their place. A button press enters run, which asks the user, restarts the driver
 * service where one applies and starts the thread; the thread posts finish back to the page's own
 * thread, which shows the outcome. worker_ stays joinable from its start until finish joins it,
 * and testRunning reports just that, which blocks a second run, leaving the page and closing the
 * sheet. The thread's code works on captured copies and touches no widget.
 */
#include "test_page.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "applet/driver_services.h"
#include "applet/notice.h"
#include "kernel/os_family.h"
#include "ui/property_sheet.h"
#include "ui/services/services.h"

namespace applet::gui {
namespace {

constexpr char kInstructions[] =
    "Prior to testing please make sure your device is connected to the PC.\n\nIf your computer does not respond "
    "for 30 seconds please reboot and change the settings in the configuration utility.";
constexpr char kRunning[] = "Test running, please wait.\n";
// The smallest size for which a resource test brings up the FIFO button; 4000000 is not enough.
constexpr std::uint32_t kLargeFifo = 4000001;

// Drops the carriage returns, so lines ending in CR LF break at the LF alone.
QString fromCrLf(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

// The wait cursor for a scope.
struct WaitCursor {
  // Override cursors form a stack, so each one set needs one restore; the destructor also covers
  // the early return in run.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TestPage::TestPage(vorq::config_store::DeviceStore& store) : ui::PropertyPage("Test Hardware", QSize(250, 206)), store_(store) {
  setFont(QFont(QStringLiteral("Courier"), 8));
  auto* instructions = Place(new QLabel(QString::fromUtf8(kInstructions)), QRect(7, 7, 236, 54));
  instructions->setWordWrap(true);
  instructions->setObjectName("instructions");
  Place(new QGroupBox(QStringLiteral("Test Results")), QRect(7, 64, 236, 118));
  // The names column is as wide as its longest name ("   Digital I/O Output
  // Speed") in the page's font; the results take the rest of the group.
  names_ = Place(new QLabel, QRect(12, 76, 120, 102));
  results_ = Place(new QLabel, QRect(132, 76, 110, 102));
  error_ = Place(new QLabel, QRect(14, 76, 222, 102));
  // The names and results start at the same height in the same font, so row n of one lines up with
  // row n of the other. The error label lies over both, so it is shown only while they are hidden.
  for (QLabel* column : {names_, results_, error_}) column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  error_->setWordWrap(true);
  names_->setObjectName("names");
  results_->setObjectName("results");
  error_->setObjectName("error");
  error_->hide();
  resourceTest_ = Place(new QPushButton(QStringLiteral("&Resource Test")), QRect(7, 186, 80, 14));
  fifoTest_ = Place(new QPushButton(QStringLiteral("&Tqm30 FIFO Test")), QRect(93, 186, 80, 14));
  resourceTest_->setObjectName("resourceTest");
  fifoTest_->setObjectName("fifoTest");
  resourceTest_->setDefault(true);
  fifoTest_->hide();
  // Moves while a test runs: how long one takes is not known beforehand.
  running_ = Place(new QProgressBar, QRect(179, 187, 64, 12));
  running_->setObjectName("running");
  running_->setRange(0, 0);
  running_->setTextVisible(false);
  running_->hide();
  connect(resourceTest_, &QPushButton::clicked, this, [this] { run(false); });
  connect(fifoTest_, &QPushButton::clicked, this, [this] { run(true); });
}

TestPage::~TestPage() {
  // Destroying a std::thread that is still joinable would end the program.
  if (worker_.joinable()) worker_.join();
}

bool TestPage::OnInitDialog() {
  // Showing the page changes nothing: Apply stays as the other pages left it.
  const std::int32_t code = store_.currentDevice().deviceType;
  // These two codes offer the FIFO test from the start; for others the button stays hidden until
  // finish has seen a large enough FIFO.
  fifoTest_->setVisible(code == 4126 || code == 4127);
  return true;
}

bool TestPage::OnSetActive() {
  names_->setText(QStringLiteral("No tests have been run.\nTo run click Test.\n"));
  results_->clear();
  return true;
}

// The device must not change under a running test, nor the sheet close.
bool TestPage::OnKillActive() { return !testRunning(); }
bool TestPage::OnQueryCancel() { return !testRunning(); }

void TestPage::run(bool fifo) {
  if (testRunning()) return;
  const vorq::config_store::DeviceRecord device = store_.currentDevice();
  const std::int32_t code = device.deviceType;
  const std::string question = fifo ? fifoTestQuestion(fifoSize_) : resourceTestQuestion(code);
  if (notify({question, "Question", kBoxYesNo}) != kAnswerYes) return;
  {
    // Covers the service restart, which blocks this thread; the scope ends before the test starts,
    // and showRunning sets its own cursor.
    WaitCursor wait;
    const std::string service = familyServiceOf(code);
    if (kernel::CurrentOsFamily() == kernel::OsFamily::WindowsNT && !service.empty()) {
      const Restart restart = restartDriverService(service);
      if (restart == Restart::NoManager)
        notify({"OpenSCManager failed: Not enough rights to perform operation", "Error", kIconWarning});
      // A failed restart ends the run before a thread exists, so testRunning stays false and the
      // user can try again or leave. NoManager gets its own box first and then the same error
      // text.
      if (restart != Restart::Done) {
        names_->hide();
        results_->hide();
        error_->setText(QStringLiteral("Device with specified configuration not found."));
        error_->show();
        ui::CurrentServices().beep->Beep(0, 0);
        return;
      }
    }
  }
  showRunning(true);
  const bool readFifo = !fifo && isTremoluxCode(code);
  // The reason is worked out here, while the captures are made, and not on the new thread. The
  // alias and code are copies as well, so the test keeps to the device it was started for.
  worker_ = std::thread([this, alias = device.aliasName, code, fifo, readFifo, reason = openFailureReason(device)] {
    Outcome outcome;
    outcome.columns = runHardwareTest(alias, code, fifo ? TestKind::Fifo : TestKind::Resource, reason);
    if (readFifo) outcome.fifoSize = readFifoSize(alias);
    // The page outlives the thread (its destructor waits), and a call
    // posted to a page being destroyed is dropped.
    QMetaObject::invokeMethod(
        this, [this, outcome, code, fifo] { finish(outcome, code, fifo); }, Qt::QueuedConnection);
  });
}

void TestPage::showRunning(bool running) {
  resourceTest_->setEnabled(!running);
  fifoTest_->setEnabled(!running);
  running_->setVisible(running);
  if (auto* sheet = dynamic_cast<ui::PropertySheet*>(window())) {
    QPushButton* apply = sheet->GetButton(ui::PropertySheet::Button::Apply);
    // Apply's state is saved at the start and given back at the end, so a test neither enables nor
    // loses it. Calls must come in pairs, true and then false: a second true would save the
    // disabled state.
    if (running) applyWasEnabled_ = apply->isEnabled();
    apply->setEnabled(!running && applyWasEnabled_);
    for (const auto button : {ui::PropertySheet::Button::Ok, ui::PropertySheet::Button::Cancel})
      sheet->GetButton(button)->setEnabled(!running);
  }
  if (running) {
    window()->setCursor(Qt::BusyCursor);
    error_->hide();
    results_->clear();
    names_->setText(QString::fromUtf8(kRunning));
    names_->show();
    results_->show();
  } else {
    window()->unsetCursor();
  }
}

void TestPage::finish(const Outcome& outcome, std::int32_t code, bool fifo) {
  // Joined first, because testRunning stays true until then. The wait is short, as posting this
  // call was the last step of the thread.
  worker_.join();
  showRunning(false);
  const TestColumns& columns = outcome.columns;
  if (columns.detected) {
    vorq::config_store::DeviceRecord record = store_.currentDevice();
    record.deviceType = *columns.detected;
    store_.updateCurrentDevice(record);
  }
  if (!fifo) {
    // A Tremolux device whose size was too small or not read leaves the button as it was; another
    // device's resource test hides it.
    if (outcome.fifoSize && *outcome.fifoSize >= kLargeFifo) {
      fifoSize_ = *outcome.fifoSize;
      fifoTest_->show();
    } else if (!isTremoluxCode(code)) {
      fifoTest_->hide();
    }
  }
  if (!columns.error.empty()) {
    results_->hide();
    names_->hide();
    error_->setText(fromCrLf(columns.error));
    error_->show();
  } else {
    error_->hide();
    names_->setText(fromCrLf(columns.names));
    results_->setText(fromCrLf(columns.results));
    names_->show();
    results_->show();
  }
  ui::CurrentServices().beep->Beep(0, 0);
}

}  // namespace applet::gui
