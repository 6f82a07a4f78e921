// The extended-properties dialog of the grid control: one model object (an
// input or output channel, a port, a counter channel, a timer output or an
// acquisition's configuration) shown on three tabs of label and value rows,
// "Channel", "Expansion" and "Main Unit", written back by "Apply Changes"
// (to every channel or port of the card with "Apply to all"), with ">" and
// "<" stepping through the card's channels or ports. Each activation loads
// the page anew. The window's place and last tab are kept per user.
//
// Every button, grid and activation handler ends at one boundary: a failure
// that a page passes on raises OnPropertyDialogError, restores the cursor
// and shows the page of the current object again, so that title, page and
// object never disagree.
#pragma once

#include <QDialog>
#include <QFont>

#include <memory>

#include "com/com_ptr.h"
#include "wintypes/wintypes.h"

struct IUnknown;
struct IVyxBase;
struct IInputChannel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTimer;

namespace lumetra {

class Spreadsheet;

namespace properties {
class SettingsSection;
class DialogSurface;
class HelpTexts;
class LoadedPage;
class WindowState;
}  // namespace properties

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // The buttons under the tabs, by their index.
  enum Button { kApplyChanges = 0, kNext = 1, kPrevious = 2 };

  // Settings in the per-user registry under the grid control's name,
  // section "Vastrel".
  explicit PropertiesDialog(QWidget* parent = nullptr);
  PropertiesDialog(std::unique_ptr<properties::SettingsSection> settings, QWidget* parent = nullptr);
  ~PropertiesDialog() override;

  // True once LoadObject received a kind the dialog can show; false after
  // closing.
  bool Ready() const { return ready_; }
  // True once the dialog was closed.
  bool Cancel() const { return cancel_; }
  // Sets the font of every cell of the three grids.
  void SetPFont(const QFont& font);
  // Keeps `object` when it is a model object; ignored otherwise.
  void LoadObject(IUnknown* object);
  IVyxBase* CurrentObject() const { return current_.Get(); }

  // The page of the current object, as every activation loads it.
  void Activate();
  // What a press of a button under the tabs does.
  void PressButton(int index);

  // The controls, for the grid control's layout and for tests that act as the user.
  Spreadsheet& Grid(int tab) const;
  QTabBar& Tabs() const { return *tabs_; }
  QLabel& StatusBar(int tab) const;
  QCheckBox& ApplyAll() const { return *applyAll_; }
  QPushButton& ButtonAt(int index) const;
  bool ClockRunning() const;

  // The screen in twips, as the window-state store sees it; tests may set it.
  void SetScreenTwips(QSize size, QRect available);

 signals:
  void OnPropertyDialogAfterAI(IInputChannel* channel);
  void OnPropertyDialogApply();
  void OnPropertyDialogError(HRESULT number, const QString& description);
  void OnPropertyDialogClose();
  // Declared for the grid control's sake; never raised.
  void OnPropertyDialogAfterAO();
  void OnPropertyDialogAfterDIO();
  void OnPropertyDialogAfterCtr();
  void OnPropertyDialogAfterTmr();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class properties::DialogSurface;

  void Build();
  void RestorePlace();
  void Layout();
  void RecordPlace();
  QRect PlaceTwips() const;
  void CloseStep();
  void ShowPage();
  void Apply();
  void Step(int offset);
  void OnCellClicked(int tab, int row);
  void OnButtonCell(int tab);
  void OnTabChanged(int tab);
  void Tick();
  // The one boundary every handler ends at; `reload` shows the current
  // object's page again after a failure.
  template <class Body>
  void Guarded(Body&& body, bool reload);

  CComPtr<IVyxBase> current_;
  bool ready_ = false;
  bool cancel_ = false;
  int savedTab_ = -1;
  bool placed_ = false;
  QSize screenSize_;
  QRect screenAvailable_;
  std::unique_ptr<properties::SettingsSection> settings_;
  std::unique_ptr<properties::WindowState> windowState_;
  std::unique_ptr<properties::HelpTexts> help_;
  std::unique_ptr<properties::LoadedPage> loaded_;
  std::unique_ptr<properties::DialogSurface> surface_;
  QTabBar* tabs_ = nullptr;
  QWidget* tabControl_ = nullptr;
  Spreadsheet* grids_[3] = {};
  QLabel* statusBars_[3] = {};
  QCheckBox* applyAll_ = nullptr;
  QPushButton* buttons_[3] = {};
  QTimer* clock_ = nullptr;
};

}  // namespace lumetra
