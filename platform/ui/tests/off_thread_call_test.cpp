// A long call off the GUI thread: the windows open at its start refuse
// input meanwhile, and never take it later, but an Escape or a close
// request given to them is acted on once the call has ended; a call with a
// progress window shows its steps and can be cancelled; a failed call's
// error object reaches the GUI thread with its exception.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "gui_test_support.h"
#include "kernel/cancelled_requests.h"
#include "testing/text_fits.h"
#include "testing/wait_until.h"
#include "ui/off_thread_call.h"

namespace {

using namespace std::chrono_literals;

// The work's side: waits (bounded) until the GUI thread lets it end.
void WaitForRelease(const std::atomic<bool>& release) {
  EXPECT_TRUE(test_support::WaitUntil([&] { return release.load(); })) << "the GUI never let the work end";
}

QWidget* ProgressWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "OffThreadProgress" && window->isVisible()) return window;
  }
  return nullptr;
}

TEST(OffThreadCall, EscapeAndCloseGivenMeanwhileAreActedOnAfterTheCallAndClicksNever) {
  test_support::OffscreenApp();
  QDialog sheet;
  auto* apply = new QPushButton("Apply", &sheet);
  int applied = 0;
  QObject::connect(apply, &QPushButton::clicked, [&] { ++applied; });
  sheet.show();
  QWidget other;
  other.show();
  std::atomic<bool> release{false};
  bool openDuringCall = false;
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::keyClick(apply, Qt::Key_Escape);
    other.close();
    // Nothing acts while the call runs.
    openDuringCall = sheet.isVisible() && other.isVisible() && applied == 0;
    release = true;
  });
  bool visibleAtReturn = false;
  ui::CallOffGuiThread([&] { WaitForRelease(release); });
  visibleAtReturn = sheet.isVisible() && other.isVisible();
  EXPECT_TRUE(openDuringCall);
  EXPECT_TRUE(visibleAtReturn) << "acted on only after the caller's handler has returned";
  EXPECT_TRUE(test_support::WaitUntilServed([&] { return !sheet.isVisible() && !other.isVisible(); }))
      << "the Escape and the close request were dropped";
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(applied, 0) << "a click given during the call never lands";
}

// The healthy case: nothing given meanwhile, nothing done afterwards.
TEST(OffThreadCall, WithoutInputTheWindowsStayAsTheyAre) {
  test_support::OffscreenApp();
  QDialog sheet;
  sheet.show();
  ui::CallOffGuiThread([] {});
  QApplication::processEvents();
  EXPECT_TRUE(sheet.isVisible());
}

// The Cancel marks the work's thread (a unit's link then breaks off the
// request under way), never while it undoes; a failure after the Cancel is
// the request broken off, not thrown, but an undo's failure is.
TEST(OffThreadCall, TheProgressWindowShowsTheStepsAndItsCancelStopsTheWorkAtItsNextStep) {
  test_support::OffscreenApp();
  QWidget owner;
  owner.show();
  struct Case {
    const char* name;
    bool cancel;
    bool byEscape;
  } cases[] = {{"left to end", false, false}, {"Cancel", true, false}, {"Escape", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stepShown{false};
    std::atomic<bool> release{false};
    bool sawCancelled = false;
    bool markedBefore = true;
    bool markedAfter = false;
    bool markedInUndo = true;
    QString stepText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* window = ProgressWindow();
      if (window == nullptr || !stepShown) return;
      auto* label = window->findChild<QLabel*>();
      if (label == nullptr || label->text() != "Reading the modules...") return;
      poll.stop();
      stepText = label->text();
      if (!c.cancel) {
        window->resize(window->sizeHint());
        EXPECT_TRUE(test_support::SaveScreenshot(*window, ui_test::Artifact("off_thread_progress.png")));
        test_support::ExpectTextFits(*window, QStringLiteral("off_thread_progress.png"));
      } else if (c.byEscape) {
        QTest::keyClick(window, Qt::Key_Escape);
      } else {
        QPushButton* cancel = window->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), ui::kCancelButtonText);
        cancel->click();
      }
      if (c.cancel) {
        EXPECT_EQ(window->findChild<QLabel*>()->text(), ui::kCancellingText);
        EXPECT_TRUE(window->isVisible()) << "the window stays until the work has ended";
      }
      release = true;
    });
    poll.start(5);
    const bool kept = ui::CallOffGuiThread(
        [&](ui::OffThreadSteps& steps) {
          markedBefore = kernel::RequestCancelled();
          steps.Step("Reading the modules...");
          stepShown = true;
          WaitForRelease(release);
          sawCancelled = steps.Cancelled();
          markedAfter = kernel::RequestCancelled();
          steps.Undo([&] { markedInUndo = kernel::RequestCancelled(); });
          if (sawCancelled) throw std::runtime_error("the unit's request was broken off");
        },
        ui::OffThreadProgress{"Adding Tremolux1", "Opening Tremolux1..."});
    EXPECT_EQ(stepText, "Reading the modules...");
    EXPECT_EQ(kept, !c.cancel);
    EXPECT_EQ(sawCancelled, c.cancel);
    EXPECT_FALSE(markedBefore);
    EXPECT_EQ(markedAfter, c.cancel) << "the Cancel did not mark the work's thread";
    EXPECT_FALSE(markedInUndo) << "an undo is given up too";
    EXPECT_EQ(ProgressWindow(), nullptr) << "the window goes with the call";
  }
  EXPECT_FALSE(kernel::RequestCancelled()) << "the mark outlived the call";
  // An undo that fails after the Cancel: that failure is the caller's.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (QWidget* window = ProgressWindow()) window->findChild<QPushButton*>()->click();
  });
  cancel.start(5);
  EXPECT_THROW(ui::CallOffGuiThread(
                   [](ui::OffThreadSteps& steps) {
                     while (!steps.Cancelled()) std::this_thread::yield();
                     steps.Undo([] { throw std::runtime_error("the unit refused the undo"); });
                   },
                   ui::OffThreadProgress{"Locking Tremolux1", "Opening Tremolux1..."}),
               std::runtime_error);
}

// Keys go where the window system puts them: to the focus object of the
// active window.
void TypeIntoActiveWindow(Qt::Key key) {
  QWindow* active = QGuiApplication::focusWindow();
  ASSERT_NE(active, nullptr);
  QTest::keyClick(active, key);
}

// A user who clicks another window during the call and types there (a
// rename: F2, a letter, Return, Escape, a space) leaves the call running:
// the refused click shows the progress window but does not hand it the
// keys. Given to the progress window itself, only Escape cancels: its
// Cancel is no default button and has no focus.
TEST(OffThreadCall, OnlyWhatIsGivenToTheProgressWindowItselfCancels) {
  test_support::OffscreenApp();
  QTreeWidget tree;
  tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"Tremolux1"}));
  tree.show();
  struct Case {
    const char* name;
    bool toProgress;
    Qt::Key key;
    bool cancels;
  } cases[] = {{"F2 to the tree", false, Qt::Key_F2, false},
               {"a letter to the tree", false, Qt::Key_N, false},
               {"Return to the tree", false, Qt::Key_Return, false},
               {"Escape to the tree", false, Qt::Key_Escape, false},
               {"space to the tree", false, Qt::Key_Space, false},
               {"Return to the progress window", true, Qt::Key_Return, false},
               {"space to the progress window", true, Qt::Key_Space, false},
               {"Escape to the progress window", true, Qt::Key_Escape, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> release{false};
    bool typed = false;
    QWindow* keysWentTo = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* progress = ProgressWindow();
      if (progress == nullptr) return;
      poll.stop();
      QWidget& target = c.toProgress ? *progress : static_cast<QWidget&>(tree);
      // The window system activates what the user clicks.
      target.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&target));
      if (!c.toProgress) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)).center());
        // What the refused click asked for has been done by now.
        QApplication::processEvents();
        QApplication::processEvents();
      }
      keysWentTo = QGuiApplication::focusWindow();
      TypeIntoActiveWindow(c.key);
      typed = true;
      release = true;
    });
    poll.start(5);
    const bool kept = ui::CallOffGuiThread([&](ui::OffThreadSteps&) { WaitForRelease(release); },
                                           ui::OffThreadProgress{"Adding Tremolux1", "Opening Tremolux1..."});
    EXPECT_TRUE(typed);
    EXPECT_EQ(kept, !c.cancels);
    if (!c.toProgress) {
      EXPECT_EQ(keysWentTo, tree.windowHandle()) << "the refused click handed the keys over";
    }
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Tremolux1");
    // What was kept for the tree (its Escape) is given before the next case.
    QApplication::processEvents();
  }
}

TEST(OffThreadCall, AFailureComesBackWithTheErrorObjectItsCallLeft) {
  test_support::OffscreenApp();
  SetErrorInfo(0, nullptr);
  EXPECT_THROW(ui::CallOffGuiThread([] {
                 CComPtr<ICreateErrorInfo> made;
                 ASSERT_EQ(CreateErrorInfo(&made), S_OK);
                 made->SetDescription(const_cast<LPOLESTR>(u"The device 'TremoluxNet3' was not found on the system."));
                 CComPtr<IErrorInfo> info;
                 ASSERT_EQ(made->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info)), S_OK);
                 SetErrorInfo(0, info.Get());
                 throw std::runtime_error("failed");
               }),
               std::runtime_error);
  CComPtr<IErrorInfo> pending;
  ASSERT_EQ(GetErrorInfo(0, &pending), S_OK);
  ASSERT_TRUE(pending);
  CComBSTR description;
  ASSERT_EQ(pending->GetDescription(&description), S_OK);
  EXPECT_EQ(description.ToUtf8(), "The device 'TremoluxNet3' was not found on the system.");
}

}  // namespace
