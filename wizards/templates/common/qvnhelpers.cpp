/*
 * Gives the sample dialogs their message boxes, error reports, event pumping and controls. Boxes
 * and file opening go through two function slots; an empty slot means the Qt default. Both error
 * dumps end in QvnMessageBox, so a replaced box service receives the errors as well.
 * CreateDialogItems sets the dialog's font first and then places everything through
 * DialogUnitsToPixels, which measures that font.
 */
#include "QvnHelpers.h"

#include <cerrno>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <com/apartment.h>
#include <com/ccombstr.h>
#include <com/error_info.h>

namespace {

void DefaultMessageBox(const std::string& text, const std::string& caption, QvnBoxIcon icon) {
  const QMessageBox::Icon shown = icon == QvnBoxIcon::Exclamation ? QMessageBox::Warning
                                  : icon == QvnBoxIcon::Stop      ? QMessageBox::Critical
                                                                  : QMessageBox::NoIcon;
  QMessageBox box(shown, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  // exec runs an event loop of its own, so timers and queued calls go on while the box is open.
  box.exec();
}

// The desktop's help viewer opens the file; the program a caller names is
// not run, so no caller-supplied command line is ever started.
void DefaultShellOpen(const std::string& /*program*/, const std::string& file) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
}

QvnMessageBoxFn& MessageBoxService() {
  // An empty std::function tests false, which is how the callers below recognise the default.
  static QvnMessageBoxFn box;
  return box;
}

QvnShellOpenFn& ShellOpenService() {
  static QvnShellOpenFn open;
  return open;
}

}  // namespace

QvnMessageBoxFn SetQvnMessageBox(QvnMessageBoxFn box) { return std::exchange(MessageBoxService(), std::move(box)); }
QvnShellOpenFn SetQvnShellOpen(QvnShellOpenFn open) { return std::exchange(ShellOpenService(), std::move(open)); }

void QvnMessageBox(const std::string& text, const std::string& caption, QvnBoxIcon icon) {
  if (MessageBoxService()) {
    MessageBoxService()(text, caption, icon);
  } else {
    DefaultMessageBox(text, caption, icon);
  }
}

void QvnInfoBox(const std::string& text) {
  QvnMessageBox(text, QApplication::applicationName().toStdString(), QvnBoxIcon::None);
}

void QvnShellOpen(const std::string& program, const std::string& file) {
  if (ShellOpenService()) {
    ShellOpenService()(program, file);
  } else {
    DefaultShellOpen(program, file);
  }
}

void dump_quendo_error(const com::ComError& e) {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    CComBSTR description;
    info->GetDescription(&description);
    QvnMessageBox(description.ToUtf8(), "Quendo error", QvnBoxIcon::Exclamation);
    // Cleared once shown, so that a later failure without a text of its own is not reported with
    // this one.
    SetErrorInfo(0, nullptr);
  } else {
    // An error without a description falls back to its general message, so the box is not left
    // blank.
    const std::string text = e.Description().empty() ? e.ErrorMessage() : e.Description();
    QvnMessageBox(text, "Quendo error", QvnBoxIcon::Stop);
  }
  errno = 0;  // the program's last-error value
}

void dump_program_error(const std::exception& e) { QvnMessageBox(e.what(), "Quendo error", QvnBoxIcon::Stop); }

bool DoEvents() { return com::DoEvents(); }

void InstallApartmentPump() {
  com::SetApartmentWakeHook([] {
    // The hook only queues the work: the lambda runs later in the thread qApp lives in, whichever
    // thread called the hook.
    QMetaObject::invokeMethod(qApp, [] { com::PumpPending(); }, Qt::QueuedConnection);
  });
  // With nothing queued for the thread, a waiting handler serves the GUI,
  // waking at the latest after a tick so that it looks at what it waits for
  // again.
  com::SetThreadIdleWait([] {
    // Lives for this one wait and stops when the function returns; its timeout is the event that
    // ends a wait in which nothing else happens.
    QTimer tick;
    tick.start(10);
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
}

QRect DialogUnitsToPixels(const QWidget& dialog, int x, int y, int cx, int cy) {
  // The average character width as the platform measures it: the mean of
  // the 52 letters, rounded.
  const QFontMetrics metrics(dialog.font());
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds letters / 52 in integers: a total of 350 gives 350 / 26 = 13, then (13 + 1) / 2 = 7,
  // where the exact mean is 6.73.
  const int baseX = (letters / 26 + 1) / 2;
  const int baseY = metrics.height();
  // Adding half the divisor rounds to the nearest pixel: with baseX 7, 50 units give (350 + 2) / 4
  // = 88 for 87.5.
  const auto across = [baseX](int units) { return (units * baseX + 2) / 4; };
  const auto down = [baseY](int units) { return (units * baseY + 4) / 8; };
  // The far edge is converted from x + cx, not from cx alone, so adjoining controls meet without a
  // gap. With baseX 7, x 5 and cx 5 cover pixels 9 to 17, and a neighbour at x 10 starts at 18.
  // The - 1 is there because QRect includes its bottom right corner.
  return QRect(QPoint(across(x), down(y)), QPoint(across(x + cx) - 1, down(y + cy) - 1));
}

std::map<int, QWidget*> CreateDialogItems(QWidget* dialog, const QvnDialogTemplate& dialogTemplate) {
  dialog->setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
  QFont font(QString::fromUtf8(dialogTemplate.typeface), dialogTemplate.pointSize);
  font.setStyleHint(QFont::SansSerif);
  // Has to precede the first conversion, since sizes and positions are computed from the dialog's
  // font.
  dialog->setFont(font);
  dialog->setFixedSize(DialogUnitsToPixels(*dialog, 0, 0, dialogTemplate.cx, dialogTemplate.cy).size());
  // The map only borrows the controls; the dialog owns them as their Qt parent.
  std::map<int, QWidget*> controls;
  for (const QvnDialogItem& item : dialogTemplate.items) {
    // A template may leave the caption null; the control then gets an empty text.
    const QString caption = QString::fromUtf8(item.caption ? item.caption : "");
    QWidget* control = nullptr;
    switch (item.kind) {
      case QvnItemKind::PushButton:
        control = new QPushButton(caption, dialog);
        // Push buttons in a QDialog are auto-default otherwise, and Enter in an edit field would
        // press one.
        static_cast<QPushButton*>(control)->setAutoDefault(false);
        break;
      case QvnItemKind::ListView: {
        auto* list = new QTableWidget(dialog);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setSectionsClickable(false);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setShowGrid(false);
        control = list;
        break;
      }
      case QvnItemKind::DropDownList:
        control = new QComboBox(dialog);
        break;
      case QvnItemKind::NumberEdit:
        control = new QLineEdit(dialog);
        break;
      case QvnItemKind::Label:
        control = new QLabel(caption, dialog);
        break;
      case QvnItemKind::GroupBox:
        control = new QGroupBox(caption, dialog);
        control->lower();  // behind the controls it frames
        break;
    }
    control->setObjectName(QString::fromUtf8(item.name));
    // A drop-down list's height in the template is that of its open list.
    const int height = item.kind == QvnItemKind::DropDownList ? 14 : item.cy;
    control->setGeometry(DialogUnitsToPixels(*dialog, item.x, item.y, item.cx, height));
    control->setEnabled(!item.disabled);
    // Items with id -1 are created but cannot be looked up; if an id occurred twice, the later
    // control would replace the earlier one in the map.
    if (item.id != -1) controls[item.id] = control;
  }
  return controls;
}
