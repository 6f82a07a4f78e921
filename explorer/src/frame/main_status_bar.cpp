/*
 * Builds the message pane and three fixed-width controls, and passes texts and progress on to
 * them. The widths are measured in the constructor from the string table, so the strings must be
 * registered before the bar is built. Qt's temporary messages, such as fly-by texts, cover the
 * message pane because it is a normal widget; the other three are permanent widgets and stay
 * visible.
 */
#include "frame/main_status_bar.h"

#include <QLabel>
#include <QProgressBar>

#include "frame/command_ids.h"
#include "ui/string_table.h"

namespace explorer {

namespace {

// A pane as wide as its string of spaces in the bar's font.
int PaneWidth(const QWidget& bar, UINT pane) {
  // An id without a string measures as an empty text, which gives width 0.
  return bar.fontMetrics().horizontalAdvance(QString::fromStdString(ui::LoadString(pane).value_or("")));
}

template <class Control>
Control* OverPane(QStatusBar& bar, Control* control, UINT pane, UINT controlId) {
  control->setObjectName(QString::number(controlId));
  control->setFixedWidth(PaneWidth(bar, pane));
  bar.addPermanentWidget(control);
  return control;
}

}  // namespace

CMainStatusBar::CMainStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("59393"));
  message_ = new QLabel(QString::fromStdString(ui::LoadString(AFX_IDS_IDLEMESSAGE).value_or("")));
  message_->setObjectName(QStringLiteral("0"));
  // Stretch 1 lets the message pane take the width that the fixed controls leave.
  addWidget(message_, 1);
  m_wndStatusText = OverPane(*this, new QLabel(QStringLiteral("Ready")), ID_INDICATOR_STATUS, ID_STATUS_TEXT);
  m_wndStatusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_wndProgress = OverPane(*this, new QProgressBar, ID_INDICATOR_PROGRESS, ID_PROGRESS);
  m_wndProgress->setTextVisible(false);
  m_wndProgress->setRange(0, 100);
  m_wndProgress->setValue(0);
  m_wndScanText = OverPane(*this, new QLabel(QStringLiteral("Scan:")), ID_INDICATOR_SCAN, ID_SCAN_TEXT);
}

void CMainStatusBar::SetPaneText(int pane, const QString& text) {
  if (pane != 0) return;
  clearMessage();  // a fly-by text would hide the pane
  message_->setText(text);
  // Paints now instead of waiting for the event loop, so the text appears even when the caller
  // goes straight on to long work.
  message_->repaint();
}

QString CMainStatusBar::PaneText(int pane) const { return pane == 0 ? message_->text() : QString(); }

void CMainStatusBar::SetStatusText(const QString& text) { m_wndStatusText->setText(text); }

void CMainStatusBar::SetScanText(const QString& text) { m_wndScanText->setText(text); }

void CMainStatusBar::SetProgressRange(int minimum, int maximum) { m_wndProgress->setRange(minimum, maximum); }

void CMainStatusBar::SetProgressPos(int position) { m_wndProgress->setValue(position); }

}  // namespace explorer
