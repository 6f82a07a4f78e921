// quendo_window_probe: a Qt generic plugin for tests that start a GUI program
// as it ships, without a hook of its own. Loaded into the program with
//   QT_PLUGIN_PATH=<the folder holding generic/> QT_QPA_GENERIC_PLUGINS=quendo_window_probe
// it waits for the first top-level window shown whose title holds
// QUENDO_PROBE_TITLE (any window when unset or empty) and for the program's
// event loop to run, then appends
// "shown: <title>" to the file QUENDO_PROBE_REPORT, saves the window's
// picture to QUENDO_PROBE_PICTURE (a PNG, when set), and closes the window as
// its close button would. What the program does then is its own: a program
// that ends with its window ends as when its user closed it.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

class WindowProbe final : public QObject {
 public:
  WindowProbe()
      : title_(qEnvironmentVariable("QUENDO_PROBE_TITLE")),
        report_(qEnvironmentVariable("QUENDO_PROBE_REPORT")),
        picture_(qEnvironmentVariable("QUENDO_PROBE_PICTURE")) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (seen_ || (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange)) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || !window->isWindow() || !window->isVisible() || !window->windowTitle().contains(title_)) {
      return false;
    }
    seen_ = true;
    ReportOnceRunning(window);
    return false;
  }

 private:
  // A program may show its window before its start-up is over (serving
  // events on the way); the window counts once an event loop runs, and it is
  // then laid out and painted.
  void ReportOnceRunning(QWidget* window) {
    QTimer::singleShot(10, this, [this, shown = QPointer<QWidget>(window)] {
      if (!shown) return;
      if (QThread::currentThread()->loopLevel() == 0) {
        ReportOnceRunning(shown);
      } else {
        Report(*shown);
      }
    });
  }

  void Report(QWidget& window) {
    if (!picture_.isEmpty()) window.grab().save(picture_, "PNG");
    QFile report(report_);
    if (!report_.isEmpty() && report.open(QIODevice::Append | QIODevice::Text)) {
      report.write("shown: " + window.windowTitle().toUtf8() + "\n");
    }
    report.close();
    window.close();
  }

  QString title_;
  QString report_;
  QString picture_;
  bool seen_ = false;
};

}  // namespace

class WindowProbePlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(QStringLiteral("quendo_window_probe"), Qt::CaseInsensitive) != 0) return nullptr;
    auto* probe = new WindowProbe;
    QCoreApplication::instance()->installEventFilter(probe);
    return probe;
  }
};

#include "window_probe.moc"
