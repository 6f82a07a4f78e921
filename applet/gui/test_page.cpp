#include "test_page.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "applet/driver_services.h"
#include "applet/hardware_test.h"
#include "applet/notice.h"
#include "kernel/os_family.h"
#include "ui/services/services.h"

namespace applet::gui {
namespace {

constexpr char kInstructions[] =
    "Prior to testing please make sure your device is connected to the PC.\n\nIf your computer does not respond "
    "for 30 seconds please reboot and change the settings in the configuration utility.";
constexpr std::uint32_t kLargeFifo = 4000001;

QString fromCrLf(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

// The wait cursor for a scope.
struct WaitCursor {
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
  connect(resourceTest_, &QPushButton::clicked, this, [this] { run(false); });
  connect(fifoTest_, &QPushButton::clicked, this, [this] { run(true); });
}

bool TestPage::OnInitDialog() {
  SetModified();
  const std::int32_t code = store_.currentDevice().deviceType;
  fifoTest_->setVisible(code == 4126 || code == 4127);
  return true;
}

bool TestPage::OnSetActive() {
  names_->setText(QStringLiteral("No tests have been run.\nTo run click Test.\n"));
  results_->clear();
  return true;
}

void TestPage::run(bool fifo) {
  const vorq::config_store::DeviceRecord device = store_.currentDevice();
  const std::int32_t code = device.deviceType;
  const std::string question = fifo ? fifoTestQuestion(fifoSize_) : resourceTestQuestion(code);
  if (notify({question, "Question", kBoxYesNo}) != kAnswerYes) return;
  TestColumns columns;
  {
    WaitCursor wait;
    const std::string service = familyServiceOf(code);
    if (kernel::CurrentOsFamily() == kernel::OsFamily::WindowsNT && !service.empty()) {
      const Restart restart = restartDriverService(service);
      if (restart == Restart::NoManager)
        notify({"OpenSCManager failed: Not enough rights to perform operation", "Error", kIconWarning});
      if (restart != Restart::Done) {
        names_->hide();
        results_->hide();
        error_->setText(QStringLiteral("Device with specified configuration not found."));
        error_->show();
        ui::CurrentServices().beep->Beep(0, 0);
        return;
      }
    }
    columns = runHardwareTest(device.aliasName, code, fifo ? TestKind::Fifo : TestKind::Resource,
                              [this](std::int32_t detected) {
                                vorq::config_store::DeviceRecord record = store_.currentDevice();
                                record.deviceType = detected;
                                store_.updateCurrentDevice(record);
                              });
    if (!fifo) {
      const std::optional<std::uint32_t> size =
          isTremoluxCode(code) ? readFifoSize(device.aliasName) : std::nullopt;
      if (size && *size >= kLargeFifo) {
        fifoSize_ = *size;
        fifoTest_->show();
      } else if (!isTremoluxCode(code)) {
        fifoTest_->hide();
      }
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
