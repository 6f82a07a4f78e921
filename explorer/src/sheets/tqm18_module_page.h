// The Options page of a Tqm18 module: its excitation source (a sine, or a
// sweep between two frequencies over a duration in a number of steps), the
// over-range level, the ICP current sources as a bit mask and the module's
// status words. The mode goes to the module as soon as it is chosen; Start
// and Stop drive the excitation at once, off the window's thread with the
// progress window, a sweep followed to its last step (for a bounded time)
// and its progress shown on a bar.
#pragma once

#include <QElapsedTimer>

#include <array>
#include <atomic>

#include "com/com_ptr.h"
#include "quendo/modules_tqm.h"
#include "sheets/model_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace explorer::sheets {

class Tqm18ModulePage : public ModelPage {
 public:
  Tqm18ModulePage();

  void SetObject(CComPtr<IUnknown> module) { module_ = std::move(module); }
  // A sweep started by Start is being followed on the bar.
  bool Sweeping() const;

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;

 private:
  CComPtr<ITqm18> Module() const;
  bool Sine() const;
  // Shows the controls of the chosen mode.
  void ShowMode();
  void OnModeChosen();
  void OnStart();
  void OnStop();
  void OnStatus();
  void ShowSweep();

  CComPtr<IUnknown> module_;
  float startFrequency_ = 100.0f;
  float endFrequency_ = 5000.0f;
  float duration_ = 1.0f;
  float overRangeLevel_ = 0;
  LONG bufferSize_ = 1000;
  LONG icpMask_ = 0;
  bool maskEdited_ = false;
  // The sweep's steps and where it is, read off the window's thread.
  std::atomic<LONG> sweepEnd_{0};
  std::atomic<LONG> sweepPosition_{0};
  qint64 sweepBoundMs_ = 0;
  QElapsedTimer sweepClock_;

  QComboBox* amplitude_;
  QComboBox* mode_;
  QLabel* startLabel_;
  QLineEdit* startEdit_;
  std::array<QWidget*, 6> sweepControls_{};  // end frequency, duration and buffer size with their labels
  QLineEdit* endEdit_;
  QLineEdit* durationEdit_;
  QLineEdit* bufferEdit_;
  QLineEdit* levelEdit_;
  QLineEdit* maskEdit_;
  std::array<QLabel*, 3> statuses_{};
  QProgressBar* progress_;
  QTimer* sweepTimer_;
};

}  // namespace explorer::sheets
