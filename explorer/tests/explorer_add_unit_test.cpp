// Adding an installed Tremolux unit through the explorer's own windows: the
// unit is opened and its modules read off the window's thread, the add's
// progress shows in a window of its own, and the windows answer keys
// throughout; the device is added once. A unit given up, or one that never
// answers, leaves the acquisition as it was: nothing of it is saved.
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "kernel/window_thread.h"
#include "installed_hardware.h"
#include "model_calls.h"
#include "unit_call.h"
#include "network_tremolux.h"
#include "quendo/modules_tqm.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/network_unit.h"
#include "sim/tremolux.h"
#include "testing/text_fits.h"
#include "tree/config_item.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/property_sheet.h"
#include "views/data_view.h"
#include "views/model_reads.h"
#include "views/scan_list_menu.h"
#include "views/scan_list_view.h"
#include "ui/off_thread_call.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QWidget* ProgressWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "OffThreadProgress" && window->isVisible()) return window;
  }
  return nullptr;
}

// Watches the event loop while a command runs: the keys posted to the add's
// progress window that reached it (the window's thread turned its loop while
// the add went on elsewhere), and for the report the longest time between
// two turns and the longest a key took, which a busy host stretches. The
// first progress window is saved as a picture.
class AnswerWatch final : public QObject {
 public:
  explicit AnswerWatch(const char* picture) : picture_(picture) {
    clock_.start();
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(20);
  }
  void Stop() { tick_.stop(); }

  qint64 maxGapMs = 0;
  qint64 maxKeyMs = 0;
  int keysAnswered = 0;
  int progressWindows = 0;
  std::vector<QString> steps;
  // Called once with the first progress window up (the add under way).
  std::function<void(QWidget&)> onProgress;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (receiver == watched_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift && pending_) {
      maxKeyMs = std::max(maxKeyMs, clock_.elapsed() - postedAt_);
      ++keysAnswered;
      pending_ = false;
    }
    return false;
  }

 private:
  void Tick() {
    const qint64 now = clock_.elapsed();
    maxGapMs = std::max(maxGapMs, now - last_);
    last_ = now;
    QWidget* progress = ProgressWindow();
    if (!progress) {
      pending_ = false;  // a key posted to a window that went is not waited for
      return;
    }
    if (progress != watched_) {
      watched_ = progress;
      pending_ = false;
      progress->installEventFilter(this);
      if (progressWindows++ == 0 && onProgress) onProgress(*progress);
    }
    if (auto* step = progress->findChild<QLabel*>()) {
      if (steps.empty() || steps.back() != step->text()) steps.push_back(step->text());
      // The picture: the unit's opening, the add's longest step.
      if (!saved_ && step->text().startsWith("Opening")) {
        saved_ = true;
        EXPECT_TRUE(test_support::SaveScreenshot(*progress, Artifact(picture_)));
        test_support::ExpectTextFits(*progress, QString::fromUtf8(picture_));
      }
    }
    if (!pending_) {
      pending_ = true;
      postedAt_ = now;
      QCoreApplication::postEvent(progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    }
  }

  const char* picture_;
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 last_ = 0;
  QPointer<QWidget> watched_;
  bool pending_ = false;
  bool saved_ = false;
  qint64 postedAt_ = 0;
};

struct Program {
  std::unique_ptr<explorer::CBriselApp> app;
  explorer::tree::CLeftView* tree = nullptr;
  QTreeWidgetItem* devicesItem = nullptr;

  CComPtr<IAcq> Acq() const { return app->m_pCurrentDoc->m_pAcq; }
  std::vector<std::string> DeviceNames() const {
    std::vector<std::string> names;
    const auto devices = explorer::Get<CComPtr<IDevices>>(Acq(), &IAcq::get_Devices);
    for (LONG i = 1; i <= explorer::CountOf(devices); ++i) names.push_back(explorer::NameOf(explorer::ItemOf(devices, i)));
    return names;
  }
};

class AddUnitTest : public ExplorerProgramMachine {
 protected:
  // The explorer on a new project with one acquisition, its Devices item selected.
  void Start(Program& p) {
    p.app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
    ASSERT_TRUE(p.app->InitInstance());
    explorer::CMainFrame& frame = *p.app->MainFrame();
    frame.resize(1000, 700);
    frame.show();
    p.tree = frame.findChild<explorer::tree::CLeftView*>();
    ASSERT_NE(p.tree, nullptr);
    p.tree->setCurrentItem(p.tree->topLevelItem(0));
    ASSERT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
    ASSERT_NE(p.tree->currentItem(), nullptr);
    p.devicesItem = p.tree->currentItem()->child(4);
    ASSERT_NE(p.devicesItem, nullptr);
    p.tree->setCurrentItem(p.devicesItem);
  }

  // Add Installed Hardware with `unit` chosen in the dialog.
  void AddUnit(Program& p, const std::string& unit) { AddInstalledHardware(*p.tree, *services_.dialogRunner, unit); }

  static void Report(const char* what, const AnswerWatch& watch, qint64 tookMs) {
    std::printf("%s: add %lld ms, longest event-loop gap %lld ms, longest key answer %lld ms (%d keys)\n", what,
                static_cast<long long>(tookMs), static_cast<long long>(watch.maxGapMs),
                static_cast<long long>(watch.maxKeyMs), watch.keysAnswered);
  }

  // The unit's analog inputs shown under its item (its first child): 8
  // direct ones and one per module.
  static int InputsShown(QTreeWidgetItem* deviceItem) {
    return deviceItem->childCount() > 0 ? deviceItem->child(0)->childCount() : -1;
  }

  // Closes the program without saving what the test made.
  void End(Program& p) {
    services_.messageBox->answers = {ui::IDNO};
    if (p.app->MainFrame()->isVisible()) p.app->MainFrame()->close();
    p.app.reset();
  }
};

// The default machine's Tremolux/516 on LPT2 with its four modules.
TEST_F(AddUnitTest, TheInstalledTremoluxIsAddedOnceWhileTheWindowAnswersKeys) {
  Program p;
  Start(p);
  AnswerWatch watch("add_unit_progress.png");
  // The main window's close box pressed during the add: refused then, acted
  // on once the add has ended (the project, changed by it, is asked about).
  explorer::CMainFrame& frame = *p.app->MainFrame();
  bool refusedDuringAdd = false;
  watch.onProgress = [&](QWidget&) { refusedDuringAdd = !frame.close() && frame.isVisible(); };
  QElapsedTimer took;
  took.start();
  AddUnit(p, "Tremolux1");
  const qint64 tookMs = took.elapsed();
  watch.Stop();
  Report("Tremolux1", watch, tookMs);
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_TRUE(refusedDuringAdd);
  services_.messageBox->answers = {ui::IDCANCEL};
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return !services_.messageBox->shown.empty(); }))
      << "the close request was dropped";
  EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to Project1.qvx?");
  EXPECT_TRUE(frame.isVisible()) << "Cancel keeps the program";
  services_.messageBox->shown.clear();
  EXPECT_EQ(p.DeviceNames(), std::vector<std::string>{"Tremolux1"}) << "added once";
  ASSERT_EQ(p.devicesItem->childCount(), 1);
  EXPECT_EQ(InputsShown(p.devicesItem->child(0)), 8 + 4) << "its direct inputs and its four modules";
  EXPECT_GE(watch.progressWindows, 1) << "the add showed no progress";
  EXPECT_GT(watch.keysAnswered, 0) << "the window did not answer while the add ran";
  EXPECT_TRUE(std::find(watch.steps.begin(), watch.steps.end(),
                        "Opening Tremolux1 and reading its expansion modules...") != watch.steps.end());
  EXPECT_TRUE(p.app->m_pCurrentDoc->IsModified());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  End(p);
}

// Cancel while the unit is being opened: the add ends at its next step, the
// device is gone from the acquisition and the tree, and nothing is said.
TEST_F(AddUnitTest, ACancelledAddLeavesTheAcquisitionAsItWas) {
  Program p;
  Start(p);
  AnswerWatch watch("add_unit_cancel_asked.png");
  bool cancelled = false;
  watch.onProgress = [&](QWidget& progress) {
    auto* label = progress.findChild<QLabel*>();
    if (!label || !label->text().startsWith("Opening")) return;
    progress.findChild<QPushButton*>()->click();
    cancelled = true;
    EXPECT_EQ(label->text(), ui::kCancellingText);
    EXPECT_TRUE(test_support::SaveScreenshot(progress, Artifact("add_unit_cancelling.png")));
    test_support::ExpectTextFits(progress, QStringLiteral("add_unit_cancelling.png"));
  };
  // The first window is the dialog's brief search; the cancel goes to the unit's opening.
  QTimer retry;
  QObject::connect(&retry, &QTimer::timeout, [&] {
    QWidget* progress = ProgressWindow();
    if (cancelled || !progress) return;
    watch.onProgress(*progress);
  });
  retry.start(20);
  AddUnit(p, "Tremolux1");
  retry.stop();
  watch.Stop();
  ASSERT_TRUE(cancelled) << "the unit's opening showed no progress";
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_TRUE(p.DeviceNames().empty());
  EXPECT_EQ(p.devicesItem->childCount(), 0);
  EXPECT_GT(watch.keysAnswered, 0) << "the window did not answer while the add ran";
  End(p);
}

// A user who clicks the tree while the unit is being opened and types a
// rename there (F2, a name, Return, Escape, a space): the keys go to the
// window the user clicked, which refuses them; the add goes on and the
// device is added, under its own name.
TEST_F(AddUnitTest, KeysTypedIntoTheTreeDuringTheAddLeaveItRunning) {
  Program p;
  Start(p);
  AnswerWatch watch("add_unit_keys_typed.png");
  explorer::CMainFrame& frame = *p.app->MainFrame();
  bool typed = false;
  std::vector<QWindow*> keysWentTo;
  QTimer retry;
  QObject::connect(&retry, &QTimer::timeout, [&] {
    QWidget* progress = ProgressWindow();
    auto* label = progress != nullptr ? progress->findChild<QLabel*>() : nullptr;
    if (typed || label == nullptr || !label->text().startsWith("Opening")) return;
    typed = true;
    // The window system activates the window the user clicks.
    frame.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::mouseClick(p.tree->viewport(), Qt::LeftButton, {}, p.tree->visualItemRect(p.devicesItem).center());
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_N, Qt::Key_E, Qt::Key_T, Qt::Key_Return, Qt::Key_Escape,
                              Qt::Key_Space}) {
      // What the refused input asked for is done before the next key.
      QApplication::processEvents();
      keysWentTo.push_back(QGuiApplication::focusWindow());
      if (keysWentTo.back() != nullptr) QTest::keyClick(keysWentTo.back(), key);
    }
  });
  retry.start(20);
  AddUnit(p, "Tremolux1");
  retry.stop();
  watch.Stop();
  ASSERT_TRUE(typed) << "the unit's opening showed no progress";
  for (QWindow* window : keysWentTo) EXPECT_EQ(window, frame.windowHandle()) << "a key went to another window";
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_EQ(p.DeviceNames(), std::vector<std::string>{"Tremolux1"}) << "the add was cancelled";
  ASSERT_EQ(p.devicesItem->childCount(), 1);
  EXPECT_EQ(p.devicesItem->child(0)->text(0), "Tremolux1");
  End(p);
}

// A network Tremolux/516E with a Tqm14, a Tqm16, a Tqm17 and a Tqm18, as
// "TremoluxNet3": the unit on the network answers each request `late`, or
// never.
class NetworkUnitTest : public AddUnitTest {
 protected:
  void SetUp() override {
    AddUnitTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(UseNetworkTremolux(folder_, {"425", "494", "1064", "1065"}, false), "");
  }

  static sim::NetworkUnit& Unit() { return NetworkTremoluxUnit(); }
};

TEST_F(NetworkUnitTest, APromptOrLateUnitIsAddedOnceWhileTheWindowAnswersKeys) {
  for (const auto late : {0ms, 30ms}) {
    SCOPED_TRACE(std::to_string(late.count()) + " ms late");
    Unit().setReplyDelay(late);
    services_.messageBox->shown.clear();
    Program p;
    Start(p);
    AnswerWatch watch(late.count() == 0 ? "add_network_unit_progress.png" : "add_late_unit_progress.png");
    QElapsedTimer took;
    took.start();
    AddUnit(p, "TremoluxNet3");
    const qint64 tookMs = took.elapsed();
    watch.Stop();
    Report(late.count() == 0 ? "TremoluxNet3 prompt" : "TremoluxNet3 30 ms late", watch, tookMs);
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
    EXPECT_EQ(p.DeviceNames(), std::vector<std::string>{"TremoluxNet3"}) << "added once";
    ASSERT_EQ(p.devicesItem->childCount(), 1);
    EXPECT_EQ(InputsShown(p.devicesItem->child(0)), 8 + 4);
    // A prompt unit's add may end before a key is posted.
    if (late.count() > 0) {
      EXPECT_GT(watch.keysAnswered, 0) << "the window did not answer while the add ran";
    }
    End(p);
  }
}

// The guard: a model call that opens the unit, or exchanges with it, made
// where the windows run fails the test at once, naming the wait; the same
// call through CallUnit, off that thread, passes.
TEST_F(NetworkUnitTest, AUnitWaitedOnWhereTheWindowsRunFailsTheTest) {
  Program p;
  Start(p);
  AddUnit(p, kNetworkTremolux);
  ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{kNetworkTremolux});
  const auto devices = explorer::Get<CComPtr<IDevices>>(p.Acq(), &IAcq::get_Devices);
  const CComPtr<IDeviceNoExpansion> unit = explorer::ItemOf(devices, 1).As<IDeviceNoExpansion>();
  // What the test would have reported, recorded instead.
  const auto failuresOf = [](const std::function<void()>& body) {
    ::testing::TestPartResultArray failures;
    {
      const ::testing::ScopedFakeTestPartResultReporter record(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      body();
    }
    std::vector<std::string> texts;
    for (int i = 0; i < failures.size(); ++i) texts.emplace_back(failures.GetTestPartResult(i).message());
    return texts;
  };
  const std::vector<std::string> opening = failuresOf([&] { EXPECT_EQ(unit->put_ManualLock(VARIANT_TRUE), S_OK); });
  ASSERT_FALSE(opening.empty()) << "the open where the windows run passed";
  EXPECT_NE(opening.front().find("the open of a network unit began on the windows' thread"), std::string::npos)
      << opening.front();
  const std::vector<std::string> closing = failuresOf([&] { EXPECT_EQ(unit->put_ManualLock(VARIANT_FALSE), S_OK); });
  ASSERT_FALSE(closing.empty()) << "the close where the windows run passed";
  EXPECT_NE(closing.front().find("began on the windows' thread"), std::string::npos) << closing.front();
  explorer::CallUnit("Locking", {{"Opening...", [&] { ASSERT_EQ(unit->put_ManualLock(VARIANT_TRUE), S_OK); }},
                                 {"Closing...", [&] { ASSERT_EQ(unit->put_ManualLock(VARIANT_FALSE), S_OK); }}});
  End(p);
}

// A unit that never answers: its failure is said, and the saved project
// holds no device.
TEST_F(NetworkUnitTest, AUnitThatNeverAnswersLeavesNoDeviceInTheSavedProject) {
  Unit().setFault(sim::NetworkUnitFault::StopAnswering);
  Program p;
  Start(p);
  AnswerWatch watch("add_silent_unit_progress.png");
  QElapsedTimer took;
  took.start();
  AddUnit(p, "TremoluxNet3");
  const qint64 tookMs = took.elapsed();
  watch.Stop();
  Report("TremoluxNet3 silent", watch, tookMs);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text,
            "The device stopped answering: it was unplugged, switched off or removed.");
  EXPECT_TRUE(p.DeviceNames().empty());
  EXPECT_EQ(p.devicesItem->childCount(), 0);
  EXPECT_GT(watch.keysAnswered, 0) << "the window did not answer while the add ran";
  p.app->OnFileSave();
  const fs::path saved = projects_.path() / "Project1_0.xml";
  ASSERT_TRUE(fs::exists(saved));
  std::ifstream in(saved);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find("TremoluxNet3"), std::string::npos) << text;
  EXPECT_EQ(text.find("DeviceType"), std::string::npos) << text;
  Unit().setFault(sim::NetworkUnitFault::None);
  End(p);
}

// ---- every step that reaches a unit from a window ----

// The text of a unit that stopped answering, and the one it must never get.
constexpr const char* kStoppedAnswering = "The device stopped answering: it was unplugged, switched off or removed.";
constexpr const char* kNotFound = "was not found on the system";

// A step given through the explorer's windows on the added unit. Before it:
// the device locked, or its channels in the scan list, with the unit prompt.
struct UnitStepCase {
  const char* name;
  bool lockFirst;
  bool scanListFirst;
  void (*give)(Program&, ui::testing::RecordingServices&);
  // A silent unit ends it with kStoppedAnswering in a box (a release does
  // without one: the unit is dropped within the close's bound).
  bool silenceSaid;
  // The command's own question, answered as the user would, or none.
  const char* question;
  // What the step done leaves (on a silent unit as well when it says
  // nothing), or nothing more to see than the boxes.
  bool (*done)(const Program&);
};

QTreeWidgetItem* DeviceItem(const Program& p) { return p.devicesItem->child(0); }

// The item of the Tqm14 module under the unit's analog inputs.
QTreeWidgetItem* Tqm14Item(const Program& p) {
  QTreeWidgetItem* inputs = DeviceItem(p)->child(0);
  for (int k = 0; k < inputs->childCount(); ++k) {
    if (explorer::tree::ObjectOf(inputs->child(k)).As<ITqm14>()) return inputs->child(k);
  }
  return nullptr;
}

// The first item under the unit whose object `is` picks.
QTreeWidgetItem* ItemUnderUnit(const Program& p, bool (*is)(const CComPtr<IVyxBase>&)) {
  std::vector<QTreeWidgetItem*> pending{DeviceItem(p)};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    if (const CComPtr<IVyxBase> object = explorer::tree::ObjectOf(item); object && is(object)) return item;
    for (int k = item->childCount() - 1; k >= 0; --k) pending.push_back(item->child(k));
  }
  return nullptr;
}

bool IsTqm18(const CComPtr<IVyxBase>& object) { return object.As<ITqm18>() != nullptr; }
bool IsTqm18Channel(const CComPtr<IVyxBase>& object) { return object.As<ITqm18Channel>() != nullptr; }
bool IsTqm17DigitalOutput(const CComPtr<IVyxBase>& object) {
  const CComPtr<ITqm17Channel> channel = object.As<ITqm17Channel>();
  Tqm17ChannelType type = wctDetectionByte;
  return channel && channel->get_ChannelType(&type) == S_OK && type == wctDigitalOut;
}

// The sheet's page holding a control of that class and text or name.
template <class Control>
Control* OnSomePage(ui::PropertySheet& sheet, const char* textOrName) {
  for (int page = 0; page < sheet.GetPageCount(); ++page) {
    sheet.SetActivePage(page);
    for (Control* control : sheet.GetPage(page)->findChildren<Control*>()) {
      if (control->objectName() == textOrName) return control;
      if constexpr (std::is_base_of_v<QAbstractButton, Control>) {
        if (control->text() == textOrName) return control;
      }
    }
  }
  return nullptr;
}

// The Tqm14's Excitation page: an amplitude of 1.5, then Apply (and Cancel)
// or OK (and Cancel when the sheet stayed, its write refused).
template <ui::PropertySheet::Button press>
void Tqm14Excitation(Program& p, ui::testing::RecordingServices& services) {
  QTreeWidgetItem* module = Tqm14Item(p);
  ASSERT_NE(module, nullptr) << "no Tqm14 in the tree";
  p.tree->setCurrentItem(module);
  services.dialogRunner->script = [](QDialog& dialog) {
    auto& sheet = static_cast<ui::PropertySheet&>(dialog);
    auto* amplitude = OnSomePage<QLineEdit>(sheet, "Amplitude");
    ASSERT_NE(amplitude, nullptr);
    amplitude->setText(QStringLiteral("1.5"));
    emit amplitude->textEdited(amplitude->text());
    sheet.PressButton(press);
    if (sheet.isVisible()) sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kExpansionProperties));
  services.dialogRunner->script = nullptr;
}

// The device sheet's Options page: Lock Device, Apply, then Cancel.
void LockDeviceApply(Program& p, ui::testing::RecordingServices& services) {
  p.tree->setCurrentItem(DeviceItem(p));
  services.dialogRunner->script = [](QDialog& dialog) {
    auto& sheet = static_cast<ui::PropertySheet&>(dialog);
    auto* lock = OnSomePage<QCheckBox>(sheet, "Lock Device");
    ASSERT_NE(lock, nullptr);
    ASSERT_FALSE(lock->isChecked());
    lock->click();
    sheet.PressButton(ui::PropertySheet::Button::Apply);
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kDeviceProperties));
  services.dialogRunner->script = nullptr;
}

// The sheet of the item `is` picks, opened by `command`: `act` on it, then Cancel.
template <bool (*is)(const CComPtr<IVyxBase>&), UINT command>
void OnSheetOf(Program& p, ui::testing::RecordingServices& services, std::function<void(ui::PropertySheet&)> act) {
  QTreeWidgetItem* item = ItemUnderUnit(p, is);
  ASSERT_NE(item, nullptr) << "no such item under the unit";
  p.tree->setCurrentItem(item);
  services.dialogRunner->script = [act = std::move(act)](QDialog& dialog) {
    auto& sheet = static_cast<ui::PropertySheet&>(dialog);
    act(sheet);
    if (sheet.isVisible()) sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  EXPECT_TRUE(p.tree->OnCommand(command));
  services.dialogRunner->script = nullptr;
}

// A button of a page of the sheet, pressed.
template <bool (*is)(const CComPtr<IVyxBase>&), UINT command, const char* button>
void Press(Program& p, ui::testing::RecordingServices& services) {
  OnSheetOf<is, command>(p, services, [](ui::PropertySheet& sheet) {
    auto* pressed = OnSomePage<QPushButton>(sheet, button);
    ASSERT_NE(pressed, nullptr) << button;
    pressed->click();
  });
}

// The Tqm18's ICP mask changed, then Apply.
void Tqm18MaskApply(Program& p, ui::testing::RecordingServices& services) {
  OnSheetOf<&IsTqm18, explorer::tree::cmd::kExpansionProperties>(p, services, [](ui::PropertySheet& sheet) {
    auto* mask = OnSomePage<QLineEdit>(sheet, "Mod. Lev. ICP Control");
    ASSERT_NE(mask, nullptr);
    mask->setText(QStringLiteral("5"));
    emit mask->textEdited(mask->text());
    sheet.PressButton(ui::PropertySheet::Button::Apply);
  });
}

constexpr char kStart[] = "Start";
constexpr char kStop[] = "Stop";
constexpr char kStatus[] = "Status";
constexpr char kCheckStatus[] = "Check Status";
constexpr char kWrite[] = "Write";
constexpr UINT kModuleSheet = explorer::tree::cmd::kExpansionProperties;
constexpr UINT kChannelSheet = explorer::tree::cmd::kChannelProperties;

void ArmStartCondition(Program& p, ui::testing::RecordingServices&) {
  auto* scanList = p.app->MainFrame()->findChild<explorer::CBriselView*>();
  ASSERT_NE(scanList, nullptr);
  scanList->OnCommand(explorer::ID_ARM_START_CONDITION);
}

void EnableReadings(Program& p, ui::testing::RecordingServices&) {
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kEnableReadings));
}

void DeleteDevice(Program& p, ui::testing::RecordingServices& services) {
  p.tree->setCurrentItem(DeviceItem(p));
  services.messageBox->answers = {ui::IDYES};
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kDeleteDevice));
}

// File > Exit, the project not saved.
void Exit(Program& p, ui::testing::RecordingServices& services) {
  services.messageBox->answers = {ui::IDNO};
  EXPECT_TRUE(p.app->MainFrame()->close());
}

bool Locked(const Program& p) {
  const auto devices = explorer::Get<CComPtr<IDevices>>(p.Acq(), &IAcq::get_Devices);
  const CComPtr<IDeviceNoExpansion> device = explorer::ItemOf(devices, 1).As<IDeviceNoExpansion>();
  return (explorer::Get<VARIANT_BOOL>(device, &IDeviceNoExpansion::get_ManualLock) & 0xFFFF) != 0;
}
bool NoDevice(const Program& p) { return p.DeviceNames().empty(); }
bool Ended(const Program& p) { return !p.app->MainFrame()->isVisible(); }

constexpr UnitStepCase kUnitSteps[] = {
    {"tqm14_apply", false, false, &Tqm14Excitation<ui::PropertySheet::Button::Apply>, true, nullptr, &Locked},
    {"tqm14_ok", false, false, &Tqm14Excitation<ui::PropertySheet::Button::Ok>, true, nullptr, &Locked},
    {"lock_device_apply", false, false, &LockDeviceApply, true, nullptr, &Locked},
    {"arm_start_condition", false, true, &ArmStartCondition, true, nullptr, nullptr},
    {"enable_readings", false, true, &EnableReadings, true, nullptr, nullptr},
    {"delete_locked_device", true, false, &DeleteDevice, false, "Delete node?", &NoDevice},
    {"exit_with_locked_device", true, false, &Exit, false, "Save changes to Project1.qvx?", &Ended},
    {"tqm18_start", false, false, &Press<&IsTqm18, kModuleSheet, kStart>, true, nullptr, nullptr},
    {"tqm18_stop", false, false, &Press<&IsTqm18, kModuleSheet, kStop>, true, nullptr, nullptr},
    {"tqm18_status", false, false, &Press<&IsTqm18, kModuleSheet, kStatus>, true, nullptr, nullptr},
    {"tqm18_icp_mask_apply", false, false, &Tqm18MaskApply, true, nullptr, nullptr},
    {"tqm18_channel_check_status", false, false, &Press<&IsTqm18Channel, kChannelSheet, kCheckStatus>, true, nullptr,
     nullptr},
    {"tqm17_digital_output_write", false, false, &Press<&IsTqm17DigitalOutput, kChannelSheet, kWrite>, true, nullptr,
     nullptr},
};

// While a step runs: the progress window shows, and the window's thread
// turns its loop (a key posted to the progress window arrives) while the
// unit has a request of the step under way, so the step's model call is on
// another thread. `answered` is called once both were seen. The first
// progress window is saved as the picture `picture`; with `eachStep`, the
// first window of each step text as `picture`_N.
class StepWatch final : public QObject {
 public:
  StepWatch(std::string picture, std::function<void()> answered, bool eachStep = false)
      : picture_(std::move(picture)), answered_(std::move(answered)), eachStep_(eachStep) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(20);
  }
  void Stop() { tick_.stop(); }

  int progressWindows = 0;
  int keysWhileUnitBusy = 0;
  // The same keys by the step text the window showed then.
  std::map<QString, int> keysByStep;
  std::vector<QString> steps;
  // A network unit's conversation: the answer bytes it sent so far, and
  // whether it holds a request it leaves unanswered (none for a parallel
  // unit, whose steps are not watched so).
  std::function<std::size_t()> unitTalk;
  std::function<bool()> unitWaiting;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (receiver == watched_ && event->type() == QEvent::KeyPress && pending_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
      pending_ = false;
      // The loop turned while the step went on talking to the unit: its
      // answers went on since the last turn seen, or it holds a request.
      const std::size_t talk = unitTalk ? unitTalk() : 0;
      if (!unitTalk || talk != talkAtLastKey_ || (unitWaiting && unitWaiting())) {
        ++keysWhileUnitBusy;
        if (auto* label = watched_->findChild<QLabel*>()) ++keysByStep[label->text()];
      }
      talkAtLastKey_ = talk;
      if (keysWhileUnitBusy > 0 && answered_) std::exchange(answered_, nullptr)();
    }
    return false;
  }

 private:
  void Tick() {
    QWidget* progress = ProgressWindow();
    if (!progress) {
      pending_ = false;
      return;
    }
    if (progress != watched_) {
      watched_ = progress;
      pending_ = false;
      progress->installEventFilter(this);
      talkAtLastKey_ = unitTalk ? unitTalk() : 0;
      if (progressWindows++ == 0 && !eachStep_) Picture(*progress, picture_);
    }
    if (auto* step = progress->findChild<QLabel*>()) {
      if (steps.empty() || steps.back() != step->text()) steps.push_back(step->text());
      if (eachStep_ && pictured_.insert(step->text()).second) {
        Picture(*progress, picture_ + "_" + std::to_string(pictured_.size()) + ".png");
      }
    }
    if (!pending_) {
      pending_ = true;
      QCoreApplication::postEvent(progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    }
  }

  static void Picture(QWidget& progress, const std::string& name) {
    EXPECT_TRUE(test_support::SaveScreenshot(progress, Artifact(name.c_str())));
    test_support::ExpectTextFits(progress, QString::fromStdString(name));
  }

  std::string picture_;
  std::function<void()> answered_;
  bool eachStep_;
  QTimer tick_;
  QPointer<QWidget> watched_;
  bool pending_ = false;
  std::size_t talkAtLastKey_ = 0;
  std::set<QString> pictured_;
};

// The program with the unit added, prompt, and what the case needs first.
void PrepareStep(Program& p, const UnitStepCase& c) {
  QTreeWidgetItem* device = DeviceItem(p);
  ASSERT_NE(device, nullptr);
  if (c.scanListFirst) {
    p.tree->setCurrentItem(device);
    ASSERT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kAddDeviceToScanList));
  }
  if (c.lockFirst) {
    // The test sets the unit up itself, waiting on it where the windows run.
    const kernel::WindowThreadMark setUp(kernel::WindowThreadMark::Mark::Lifted);
    const auto devices = explorer::Get<CComPtr<IDevices>>(p.Acq(), &IAcq::get_Devices);
    const CComPtr<IDeviceNoExpansion> lockable = explorer::ItemOf(devices, 1).As<IDeviceNoExpansion>();
    ASSERT_EQ(lockable->put_ManualLock(VARIANT_TRUE), S_OK);
  }
}

// Each step on a unit 300 ms late (made prompt once the window was seen
// answering, so the step then ends done) and on a silent one (the step ends
// within the link's bounds, given up with a text).
TEST_F(NetworkUnitTest, EveryStepThatReachesTheUnitLeavesTheWindowAnswering) {
  for (const UnitStepCase& c : kUnitSteps) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (silent ? " silent" : " 300 ms late"));
      Unit().setHealthy();
      services_.messageBox->shown.clear();
      Program p;
      Start(p);
      AddUnit(p, "TremoluxNet3");
      ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{"TremoluxNet3"});
      PrepareStep(p, c);
      if (HasFatalFailure()) return;
      if (silent) Unit().setFault(sim::NetworkUnitFault::StopAnswering);
      else Unit().setReplyDelay(300ms);
      StepWatch watch(std::string("unit_step_") + c.name + (silent ? "_silent.png" : "_late.png"),
                      [silent] {
                        if (!silent) Unit().setReplyDelay(0ms);
                      });
      watch.unitTalk = [] { return Unit().answerBytesSent(); };
      watch.unitWaiting = [left = Unit().requestsUnanswered()] { return Unit().requestsUnanswered() > left; };
      QElapsedTimer took;
      took.start();
      c.give(p, services_);
      const qint64 tookMs = took.elapsed();
      watch.Stop();
      std::printf("%s %s: %lld ms, %d keys answered while the unit was busy\n", c.name,
                  silent ? "silent" : "300 ms late", static_cast<long long>(tookMs), watch.keysWhileUnitBusy);
      EXPECT_GE(watch.progressWindows, 1) << "no progress window";
      EXPECT_GT(watch.keysWhileUnitBusy, 0) << "the window did not answer while the step ran";
      std::vector<std::string> said;
      for (const auto& box : services_.messageBox->shown) {
        if (!c.question || box.text != c.question) said.push_back(box.text);
      }
      if (c.question) {
        ASSERT_FALSE(services_.messageBox->shown.empty()) << "the command asked nothing";
        EXPECT_EQ(services_.messageBox->shown.front().text, c.question);
      }
      if (c.done && (!silent || !c.silenceSaid)) {
        EXPECT_TRUE(c.done(p)) << "the step was not done";
      }
      for (const std::string& text : said) EXPECT_EQ(text.find(kNotFound), std::string::npos) << text;
      if (silent && c.silenceSaid) {
        EXPECT_NE(std::find(said.begin(), said.end(), kStoppedAnswering), said.end()) << "the silence was not said";
      }
      if (!silent) {
        for (const std::string& text : said) ADD_FAILURE() << "a late unit's step said: " << text;
      }
      Unit().setHealthy();
      End(p);
    }
  }
}

// ---- a step given up ----

// Presses the progress window's Cancel once it shows a step whose text
// begins with `step` and `due` holds, then calls `pressed`. `cancelled` says
// when it was.
class CancelWhenShown final : public QObject {
 public:
  CancelWhenShown(QString step, bool& cancelled, std::function<void()> pressed, std::function<bool()> due)
      : step_(std::move(step)), cancelled_(cancelled), pressed_(std::move(pressed)), due_(std::move(due)) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(20);
  }

 private:
  void Tick() {
    QWidget* progress = ProgressWindow();
    auto* label = progress != nullptr ? progress->findChild<QLabel*>() : nullptr;
    if (cancelled_ || label == nullptr || !label->text().startsWith(step_) || !due_()) return;
    progress->findChild<QPushButton*>()->click();
    cancelled_ = true;
    pressed_();
  }

  QString step_;
  bool& cancelled_;
  std::function<void()> pressed_;
  std::function<bool()> due_;
  QTimer tick_;
};

// What a cancelled step must leave, looked at once the command has returned.
struct CancelCase {
  const char* name;
  const char* step;  // the step the Cancel is pressed in
  bool scanListFirst;
  void (*give)(Program&, ui::testing::RecordingServices&, bool& applyLit);
  bool (*atOnce)(const Program&);  // holds once the command has returned
  bool (*undone)(const Program&);  // holds then, or soon after (a run's end)
};

void GiveArm(Program& p, ui::testing::RecordingServices& services, bool&) { ArmStartCondition(p, services); }

// Lock Device and Apply on the device sheet, or an amplitude on the
// Tqm14's Excitation page and Apply: the sheet stays open after the
// Apply given up, Apply lit, and is then closed.
void GiveLockApply(Program& p, ui::testing::RecordingServices& services, bool& applyLit) {
  p.tree->setCurrentItem(DeviceItem(p));
  services.dialogRunner->script = [&applyLit](QDialog& dialog) {
    auto& sheet = static_cast<ui::PropertySheet&>(dialog);
    auto* lock = OnSomePage<QCheckBox>(sheet, "Lock Device");
    ASSERT_NE(lock, nullptr);
    lock->click();
    sheet.PressButton(ui::PropertySheet::Button::Apply);
    applyLit = sheet.GetButton(ui::PropertySheet::Button::Apply)->isEnabled() && lock->isChecked();
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kDeviceProperties));
  services.dialogRunner->script = nullptr;
}

void GiveTqm14Apply(Program& p, ui::testing::RecordingServices& services, bool& applyLit) {
  p.tree->setCurrentItem(Tqm14Item(p));
  services.dialogRunner->script = [&applyLit](QDialog& dialog) {
    auto& sheet = static_cast<ui::PropertySheet&>(dialog);
    auto* amplitude = OnSomePage<QLineEdit>(sheet, "Amplitude");
    ASSERT_NE(amplitude, nullptr);
    amplitude->setText(QStringLiteral("1.5"));
    emit amplitude->textEdited(amplitude->text());
    sheet.PressButton(ui::PropertySheet::Button::Apply);
    applyLit = sheet.GetButton(ui::PropertySheet::Button::Apply)->isEnabled();
    sheet.PressButton(ui::PropertySheet::Button::Cancel);
  };
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kExpansionProperties));
  services.dialogRunner->script = nullptr;
}

// Nothing of the arm is watched or shown, from the moment it was given up.
bool NothingWatched(const Program& p) {
  auto* data = p.app->MainFrame()->findChild<explorer::CDataView*>();
  return data != nullptr && !data->Watching() && data->Data().rowCount() == 0;
}
bool NoRun(const Program& p) { return !explorer::IsActive(p.Acq()) && NothingWatched(p); }
bool Unlocked(const Program& p) { return !Locked(p); }

constexpr CancelCase kCancelCases[] = {
    {"arm", "Arming", true, &GiveArm, &NothingWatched, &NoRun},
    {"lock_device_apply", "Opening", false, &GiveLockApply, &Unlocked, &Unlocked},
    {"tqm14_apply", "Locking", false, &GiveTqm14Apply, &Unlocked, &Unlocked},
};

// Cancel in a step of each kind, well into its open of a four-module unit
// 30 ms or 300 ms late (minutes to the open's end): the step ends within a
// few exchanges of the Cancel, long before its open would, and is undone (no
// run armed, watched or shown; the device not locked), nothing is said, and
// a sheet stays open on its edits with Apply lit. The unit is as usable as
// before: a Lock Device Apply then opens it whole.
TEST_F(NetworkUnitTest, ACancelledStepEndsAtOnceAndLeavesNoRunAndNoLock) {
  // Requests of the step the unit takes before the Cancel, and the most it
  // takes after: one whose send was under way as the Cancel came, and the
  // stop of a stream the step began.
  constexpr std::size_t kIntoTheStep = 5;
  constexpr std::size_t kAfterTheCancel = 2;
  for (const auto late : {30ms, 300ms}) {
    for (const CancelCase& c : kCancelCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(late.count()) + " ms late");
      Unit().setHealthy();
      services_.messageBox->shown.clear();
      Program p;
      Start(p);
      AddUnit(p, "TremoluxNet3");
      ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{"TremoluxNet3"});
      if (c.scanListFirst) {
        p.tree->setCurrentItem(DeviceItem(p));
        ASSERT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kAddDeviceToScanList));
      }
      Unit().setReplyDelay(late);
      bool cancelled = false;
      bool applyLit = false;
      const std::size_t before = Unit().requestsReceived();
      std::size_t atCancel = 0;
      {
        const CancelWhenShown cancel(
            QString::fromUtf8(c.step), cancelled, [&atCancel] { atCancel = Unit().requestsReceived(); },
            [before] { return Unit().requestsReceived() >= before + kIntoTheStep; });
        c.give(p, services_, applyLit);
      }
      const std::size_t atEnd = Unit().requestsReceived();
      ASSERT_TRUE(cancelled) << "no progress window showed the step";
      EXPECT_LE(atEnd, atCancel + kAfterTheCancel) << "the step went on talking to the unit after the Cancel";
      EXPECT_TRUE(c.atOnce(p)) << "the step given up left its result";
      // What the window's thread still had queued (the views' disarm) is
      // done, and a run the undo disarmed has ended.
      EXPECT_TRUE(test_support::WaitUntilServed([&] { return c.undone(p); })) << "the step was not undone";
      if (c.give != &GiveArm) {
        EXPECT_TRUE(applyLit) << "the page did not keep its edits with Apply lit";
      }
      for (const auto& box : services_.messageBox->shown) ADD_FAILURE() << "said: " << box.text;
      // The unit, prompt again, opens whole.
      Unit().setReplyDelay(0ms);
      const std::size_t beforeLock = Unit().requestsReceived();
      LockDeviceApply(p, services_);
      EXPECT_TRUE(Locked(p)) << "the unit cannot be opened after the Cancel";
      EXPECT_LT(atEnd - before, Unit().requestsReceived() - beforeLock) << "the open given up ran to its end";
      for (const auto& box : services_.messageBox->shown) ADD_FAILURE() << "said: " << box.text;
      Unit().setHealthy();
      End(p);
    }
  }
}

// ---- the end of a project while a run goes on ----

// File > Exit, File > New (the project not saved) or Edit > Acquisition >
// Delete while a run goes on, on a unit that turned 1 s late: the run's
// disarm goes aside, and the wait for its unit's release, seconds long, goes
// with a progress window while the window's thread turns its loop; the
// command ends done.
TEST_F(NetworkUnitTest, ExitNewAndDeleteDuringARunOnALateUnitLeaveTheWindowAnswering) {
  const struct {
    const char* name;
    void (*give)(Program&, ui::testing::RecordingServices&);
  } cases[] = {{"exit", &Exit},
               {"new",
                [](Program& p, ui::testing::RecordingServices& services) {
                  services.messageBox->answers = {ui::IDNO};
                  p.app->OnFileNew();  // File > New
                }},
               {"delete", [](Program& p, ui::testing::RecordingServices& services) {
                  p.tree->setCurrentItem(p.devicesItem->parent());
                  services.messageBox->answers = {ui::IDYES};
                  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kDeleteAcquisition));
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unit().setHealthy();
    services_.messageBox->shown.clear();
    Program p;
    Start(p);
    AddUnit(p, "TremoluxNet3");
    ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{"TremoluxNet3"});
    PrepareStep(p, kUnitSteps[3]);
    // A run far longer than the test, ended only by the user.
    CComPtr<IConfig> config;
    ASSERT_EQ(p.Acq()->get_Config(&config), S_OK);
    ASSERT_EQ(config->put_ScanRate(100.0f), S_OK);
    CComPtr<IStops> stops;
    ASSERT_EQ(p.Acq()->get_Stops(&stops), S_OK);
    CComPtr<IStop> manual;
    ASSERT_EQ(stops->get_ItemByType(sptManual, &manual), S_OK);
    ASSERT_EQ(manual->UseAsAcqStop(), S_OK);
    ArmStartCondition(p, services_);
    // No reference of the test's outlives the command: the last one goes there.
    const std::string acqName = explorer::NameOf(p.Acq());
    ASSERT_TRUE(test_support::WaitUntilServed([&] {
      DOUBLE scans = 0;
      return p.Acq()->get_AcquiredScans(&scans) == S_OK && scans > 0;
    })) << "the run goes";
    config.Release();
    stops.Release();
    manual.Release();
    Unit().setReplyDelay(1s);
    // The first window of each step is saved, named after the command.
    StepWatch watch(std::string("project_end_during_run_") + c.name, nullptr, true);
    watch.unitTalk = [] { return Unit().answerBytesSent(); };
    watch.unitWaiting = [left = Unit().requestsUnanswered()] { return Unit().requestsUnanswered() > left; };
    c.give(p, services_);
    watch.Stop();
    for (const auto& [step, keys] : watch.keysByStep) {
      std::printf("%s: \"%s\" %d keys answered while the unit was busy\n", c.name, step.toUtf8().constData(), keys);
    }
    EXPECT_GT(watch.keysByStep[explorer::kGivingBackTheDevices], 0)
        << "the wait for the unit's release held the window";
    for (const auto& box : services_.messageBox->shown) {
      if (box.text != "Save changes to Project1.qvx?" && box.text != "Delete node?") ADD_FAILURE() << box.text;
    }
    const std::string name = c.name;
    if (name == "exit") {
      EXPECT_TRUE(Ended(p));
    }
    if (name == "new") {
      EXPECT_EQ(p.app->m_pCurrentDoc->m_strPathName, (projects_.path() / "Project1.qvx").string());
    }
    if (name == "delete") {
      const CComPtr<IAcq> current = p.app->m_pCurrentDoc->m_pAcq;
      EXPECT_TRUE(!current || explorer::NameOf(current) != acqName) << "not deleted";
    }
    Unit().setHealthy();
    End(p);
  }
}

// The readings switched off while their unit stopped answering, and on
// again at once: the first run's release still goes on, and the second
// waits for it rather than being refused as armed; it ends with the unit's
// silence said.
TEST_F(NetworkUnitTest, ReadingsOnAgainWhileTheirReleaseGoesOnWaitForIt) {
  Program p;
  Start(p);
  AddUnit(p, "TremoluxNet3");
  ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{"TremoluxNet3"});
  PrepareStep(p, kUnitSteps[4]);
  EnableReadings(p, services_);
  ASSERT_TRUE(p.app->m_pCurrentDoc->m_bReadings);
  Unit().setFault(sim::NetworkUnitFault::StopAnswering);
  EXPECT_TRUE(p.tree->OnCommand(explorer::tree::cmd::kDisableReadings));
  EXPECT_FALSE(p.app->m_pCurrentDoc->m_bReadings);
  EnableReadings(p, services_);
  std::vector<std::string> said;
  for (const auto& box : services_.messageBox->shown) said.push_back(box.text);
  EXPECT_EQ(said, std::vector<std::string>{kStoppedAnswering});
  Unit().setHealthy();
  End(p);
}

// The default machine's Tremolux/516, prompt: its arm, seconds long, goes
// the same way.
TEST_F(AddUnitTest, ArmingThePromptTremoluxLeavesTheWindowAnswering) {
  Program p;
  Start(p);
  AddUnit(p, "Tremolux1");
  ASSERT_EQ(p.DeviceNames(), std::vector<std::string>{"Tremolux1"});
  PrepareStep(p, kUnitSteps[3]);
  StepWatch watch("unit_step_arm_start_condition_tremolux1.png", nullptr);
  QElapsedTimer took;
  took.start();
  ArmStartCondition(p, services_);
  const qint64 tookMs = took.elapsed();
  watch.Stop();
  std::printf("arm_start_condition Tremolux1: %lld ms, %d keys answered\n", static_cast<long long>(tookMs),
              watch.keysWhileUnitBusy);
  EXPECT_GE(watch.progressWindows, 1) << "no progress window";
  EXPECT_GT(watch.keysWhileUnitBusy, 0) << "the window did not answer while the arm ran";
  for (const auto& box : services_.messageBox->shown) ADD_FAILURE() << box.text;
  End(p);
}

}  // namespace
}  // namespace explorer_test
