// The main frame's status bar: the message pane (menu and toolbar fly-by
// texts, the idle text "Ready" and the views' status texts), then the status
// text, the progress bar and the scan count, each over a pane whose width
// its string of spaces gives.
#pragma once

#include <QStatusBar>
#include <QString>

class QLabel;
class QProgressBar;

namespace explorer {

class CMainStatusBar : public QStatusBar {
 public:
  explicit CMainStatusBar(QWidget* parent);

  // Pane 0 is the message pane; the text shows at once.
  void SetPaneText(int pane, const QString& text);
  QString PaneText(int pane) const;
  void SetStatusText(const QString& text);
  void SetScanText(const QString& text);
  void SetProgressRange(int minimum, int maximum);
  void SetProgressPos(int position);

  QLabel& StatusText() const { return *m_wndStatusText; }
  QProgressBar& Progress() const { return *m_wndProgress; }
  QLabel& ScanText() const { return *m_wndScanText; }

 private:
  QLabel* message_;
  QLabel* m_wndStatusText;
  QProgressBar* m_wndProgress;
  QLabel* m_wndScanText;
};

}  // namespace explorer
