// The desktop's services on the offscreen platform, and the one place that
// holds the services in use.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QRadioButton>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "gui_test_support.h"
#include "testing/temp_folder.h"
#include "testing/text_fits.h"
#include "ui/input_blocker.h"
#include "ui/services/services.h"
#include "ui/testing/recording_services.h"

namespace {

using namespace ui;

// Compares the whole text, including the ampersand that marks the shortcut key, so the No button
// is found as "&No". Answers null if no button matches.
QPushButton* ButtonTexted(QWidget& window, const QString& text) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST(MessageBoxButtons, FollowTheKindOfBoxAndItsDefaultFlag) {
  struct Case {
    UINT flags;
    std::vector<int> buttons;
    int defaultButton;
    // What Escape answers, with 0 where the box has no button that Escape can stand for, as with
    // Yes/No and Abort/Retry/Ignore.
    int escape;
  };
  // The default flag picks a button by position: the second of OK/Cancel is Cancel. In the Yes/No
  // row the flag asks for a third button that does not exist, and the default falls back to the
  // first, Yes.
  const Case cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, 0},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, 0},
      {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
  };
  for (const Case& c : cases) {
    const MessageBoxButtons buttons = ButtonsOf(c.flags);
    EXPECT_EQ(buttons.buttons, c.buttons) << c.flags;
    EXPECT_EQ(buttons.defaultButton, c.defaultButton) << c.flags;
    EXPECT_EQ(buttons.escapeAnswer, c.escape) << c.flags;
  }
}

TEST(MessageBox, TheDesktopBoxShowsCaptionIconAndButtonsAndAnswersTheButtonPressed) {
  test_support::OffscreenApp();
  struct Case {
    UINT flags;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString defaultButton;
    QString press;  // empty: Escape
    int answer;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONWARNING, QMessageBox::Warning, {"OK"}, "OK", "", IDOK},
      {MB_OKCANCEL | MB_ICONERROR, QMessageBox::Critical, {"OK", "Cancel"}, "OK", "", IDCANCEL},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Question, {"&Yes", "&No", "Cancel"}, "&No",
       "&Yes", IDYES},
      {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION, QMessageBox::Information, {"&Abort", "&Retry", "&Ignore"}, "&Abort",
       "&Ignore", IDIGNORE},
  };
  for (const Case& c : cases) {
    // Set up before Show is called, because Show does not return until the box has been answered.
    // The callback runs while Show is waiting.
    ui_test::WhenShown([&c](QWidget& window) {
      auto* box = qobject_cast<QMessageBox*>(&window);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "Quendo error");
      EXPECT_EQ(box->text(), "This acquisition has already been armed and started.");
      EXPECT_EQ(box->icon(), c.icon);
      QStringList texts;
      for (QAbstractButton* button : box->buttons()) texts << button->text();
      // Both lists are sorted because the order in which the box hands out its buttons is not what
      // is being tested.
      texts.sort();
      QStringList expected = c.buttons;
      expected.sort();
      EXPECT_EQ(texts, expected);
      ASSERT_NE(box->defaultButton(), nullptr);
      EXPECT_EQ(box->defaultButton()->text(), c.defaultButton);
      // One row is enough for the picture, so the others save none.
      if (c.flags == (MB_OK | MB_ICONWARNING)) {
        ASSERT_TRUE(test_support::SaveScreenshot(*box, ui_test::Artifact("message_box.png")));
        test_support::ExpectTextFits(*box, QStringLiteral("message_box.png"));
      }
      // Escape on a box with only an OK button answers IDOK, and on OK/Cancel it answers IDCANCEL.
      // The other rows press a named button that is not the default, so a box that merely answered
      // its default would fail.
      if (c.press.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        ButtonTexted(*box, c.press)->click();
      }
    });
    EXPECT_EQ(DesktopServices().messageBox->Show(
                  {nullptr, "This acquisition has already been armed and started.", "Quendo error", c.flags}),
              c.answer)
        << c.flags;
  }
}

// A box with a short text and a longer caption: under openbox's default
// theme, "Delete Opteration" is cut ("Delete O...eration") in a window 220 px
// wide and whole from 235 px on (measured on Xvfb at 96 dpi); a box as narrow
// as its text and buttons would show it cut.
TEST(MessageBox, TheDesktopBoxIsAsWideAsAWindowManagerNeedsForItsCaption) {
  test_support::OffscreenApp();
  constexpr int kWholeTitleWidth = 235;
  // Stays 0 if the box was never shown, which fails the width check at the end as well.
  int width = 0;
  ui_test::WhenShown([&](QWidget& window) {
    width = window.width();
    ASSERT_TRUE(test_support::SaveScreenshot(window, ui_test::Artifact("message_box_caption.png")));
    test_support::ExpectTextFits(window, QStringLiteral("message_box_caption.png"));
    auto* box = qobject_cast<QMessageBox*>(&window);
    ASSERT_NE(box, nullptr);
    ButtonTexted(*box, "&No")->click();
  });
  EXPECT_EQ(DesktopServices().messageBox->Show({nullptr, "Delete node?", "Delete Opteration", MB_YESNO}), IDNO);
  EXPECT_GE(width, kWholeTitleWidth);
}

TEST(MessageBox, TheApplicationsBoxTakesItsNameAndAnIconForItsKind) {
  test_support::OffscreenApp();
  QCoreApplication::setApplicationName("Brisel");
  ui::testing::RecordingServices services;
  // Only the first box has a prepared answer. The later ones get the first button of their kind
  // from the recorder: IDOK, IDOK and IDRETRY.
  services.messageBox->answers = {IDNO};
  EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox("Done."), IDOK);
  EXPECT_EQ(AfxMessageBox("Stop.", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(AfxMessageBox("Again?", MB_RETRYCANCEL), IDRETRY);
  // An icon is added by kind only where the caller gave none: a question mark for Yes/No and an
  // exclamation mark for OK. The error icon passed in is kept, and Retry/Cancel goes without one.
  const std::vector<UINT> flags{MB_YESNO | MB_ICONQUESTION, MB_OK | MB_ICONEXCLAMATION, MB_OK | MB_ICONERROR,
                                MB_RETRYCANCEL};
  ASSERT_EQ(services.messageBox->shown.size(), flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    EXPECT_EQ(services.messageBox->shown[i].flags, flags[i]) << i;
    EXPECT_EQ(services.messageBox->shown[i].caption, "Brisel");
    EXPECT_EQ(services.messageBox->shown[i].owner, nullptr);
  }
}

TEST(PopupMenu, TheDesktopMenuShowsTheItemsAndAnswersTheCommandChosen) {
  test_support::OffscreenApp();
  // The entry with command 0 becomes the separator, and the last value of an entry says whether it
  // is enabled.
  const PopupMenuRequest request{nullptr, QPoint(40, 40),
                                 {{32858, "Delete Scan List Item", true},
                                  {0, "", true},
                                  {32902, "Disable Readings Column", false},
                                  {32934, "Properties", true}}};
  ui_test::WhenShown([](QWidget& window) {
    auto* menu = qobject_cast<QMenu*>(&window);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // The separator counts as an action too, so four entries give four actions and the indexes
    // match the request.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Delete Scan List Item");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[3]->text(), "Properties");
    // Makes Properties the current item, so that Return chooses it and Track answers its command,
    // 32934.
    menu->setActiveAction(actions[3]);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  EXPECT_EQ(DesktopServices().popupMenu->Track(request), 32934u);
  ui_test::WhenShown([](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); });
  // 0 can stand for a dismissed menu because no item that can be chosen has that command.
  EXPECT_EQ(DesktopServices().popupMenu->Track(request), 0u) << "dismissed";
}

TEST(DialogRunner, AnswersOkForAnAcceptedDialogAndCancelOtherwise) {
  test_support::OffscreenApp();
  // The same dialog is run twice, so the second run also shows that the earlier acceptance does
  // not linger in the answer.
  QDialog dialog;
  ui_test::WhenShown([](QWidget& window) { static_cast<QDialog&>(window).accept(); });
  EXPECT_EQ(DesktopServices().dialogRunner->Run(dialog), IDOK);
  ui_test::WhenShown([](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); });
  EXPECT_EQ(DesktopServices().dialogRunner->Run(dialog), IDCANCEL);
}

TEST(FileDialog, FiltersAndDefaultExtensionsTakeTheDialogsForm) {
  // The filter comes as pairs of label and patterns separated by bars. Each pair becomes "label
  // (patterns)", so a label that already names its pattern shows it twice. Pairs are joined with
  // ";;", and the semicolons between patterns become spaces.
  EXPECT_EQ(DialogFilterOf("Brisel Files (*.qvx)|*.qvx||"), "Brisel Files (*.qvx) (*.qvx)");
  EXPECT_EQ(DialogFilterOf("XML (*.xml)|*.xml|Data|*.bin;*.dat|All Files (*.*)|*.*||"),
            "XML (*.xml) (*.xml);;Data (*.bin *.dat);;All Files (*.*) (*.*)");
  EXPECT_EQ(DialogFilterOf(""), "");
  // The extension is added only if the last part of the path has none. "/p/Rig.old" therefore
  // stays as it is, while the dot in the folder "/p.d" does not count.
  EXPECT_EQ(WithDefaultExtension("/p/Rig", "qvx"), "/p/Rig.qvx");
  EXPECT_EQ(WithDefaultExtension("/p/Rig.old", "qvx"), "/p/Rig.old");
  EXPECT_EQ(WithDefaultExtension("/p.d/Rig", "qvx"), "/p.d/Rig.qvx");
  EXPECT_EQ(WithDefaultExtension("/p/Rig", ""), "/p/Rig");
}

TEST(FileDialog, TheDesktopSaveDialogAnswersTheNameWithItsExtensionOrNothingOnCancel) {
  test_support::OffscreenApp();
  test_support::TempFolder folder("ui-file-dialog");
  const FileDialogRequest request{FileDialogRequest::Kind::Save, nullptr, "", (folder / "Rig").string(),
                                  "Brisel Files (*.qvx)|*.qvx||", "qvx"};
  ui_test::WhenShown([](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save As");
    // QFileDialog makes accept() protected, while QDialog has it public, so the call goes through
    // the base class.
    static_cast<QDialog&>(*dialog).accept();
  });
  EXPECT_EQ(DesktopServices().fileDialog->Run(request), (folder / "Rig.qvx").string());
  ui_test::WhenShown([](QWidget& window) { static_cast<QDialog&>(window).reject(); });
  // Cancelling gives nullopt, so a caller can tell it from a chosen name.
  EXPECT_EQ(DesktopServices().fileDialog->Run(request), std::nullopt);
}

// Print Setup on a printer that prints to a file (no printer of the
// system's): a page setup of the platform's own, with nothing said on the
// console, and the paper and orientation chosen reach the printer.
TEST(PrintDialog, PrintSetupOfAFilePrinterSetsItsPaperWithoutAWordOnTheConsole) {
  test_support::OffscreenApp();
  // A Qt message handler is a plain function pointer and its lambda cannot capture, so the list
  // has to be static. It is cleared because it would otherwise keep its messages when the test is
  // repeated in one process.
  static std::vector<std::string> messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) {
        // The offscreen platform's own remark on every laid-out window is no word of the printing's.
        if (!text.contains(QStringLiteral("propagateSizeHints"))) messages.push_back(text.toStdString());
      });
  // Created after the handler is installed, so that messages from setting up the printer are
  // caught as well.
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  ui_test::WhenShown([](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Print Setup");
    EXPECT_TRUE(test_support::SaveScreenshot(window, ui_test::Artifact("print_setup.png")));
    test_support::ExpectTextFits(window, QStringLiteral("print_setup.png"));
    auto* sizes = window.findChild<QComboBox*>(QStringLiteral("paperSize"));
    ASSERT_NE(sizes, nullptr);
    // Finds A5 by Qt's own name for it. If the list lacked it, findText would give -1, no size
    // would be selected, and the page size check at the end would fail.
    sizes->setCurrentIndex(sizes->findText(QPageSize::name(QPageSize::A5)));
    for (QRadioButton* radio : window.findChildren<QRadioButton*>()) {
      if (radio->text() == "L&andscape") radio->click();
    }
    window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  const bool accepted = DesktopServices().printDialog->Setup(nullptr, printer);
  // The handler is restored before the results are checked, so that messages from here on go where
  // they went before.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(accepted);
  // The streamed part is evaluated only if the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
}

TEST(Services, AreReplacedWholeAndComeBackWhenTheScopeEnds) {
  // A copy taken before the replacement, to compare with the box that is in use once the scope has
  // ended.
  const auto desktopBox = CurrentServices().messageBox;
  {
    ui::testing::RecordingServices services;
    EXPECT_EQ(CurrentServices().messageBox.get(), services.messageBox.get());
    EXPECT_EQ(CurrentServices().dialogRunner.get(), services.dialogRunner.get());
    Services partial = CurrentServices();
    // One missing service is enough for the whole set to be refused. The check has to come before
    // the swap, since the services in use must be unchanged after the exception.
    partial.beep = nullptr;
    EXPECT_THROW(ReplaceServices(partial), std::invalid_argument);
    EXPECT_EQ(CurrentServices().messageBox.get(), services.messageBox.get()) << "a refused set changes nothing";
  }
  EXPECT_EQ(CurrentServices().messageBox.get(), desktopBox.get());
}

}  // namespace

namespace {

TEST(InputBlocker, WindowsOpenAtTheStartTakeNoInputWhileNewOnesDo) {
  test_support::OffscreenApp();
  QWidget open;
  auto* button = new QPushButton("Delete", &open);
  open.show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  {
    // Blocks the windows that exist at this moment, for as long as it lives. The order matters:
    // "open" is shown before it, and "later" is created after it.
    const ui::InputBlocker blocker;
    QPushButton later("Retry");
    later.show();
    int laterClicks = 0;
    QObject::connect(&later, &QPushButton::clicked, [&] { ++laterClicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    // The space bar would press the button too, so both mouse and keyboard are tried on the
    // blocked window.
    QTest::keyClick(button, Qt::Key_Space);
    QTest::mouseClick(&later, Qt::LeftButton);
    EXPECT_EQ(clicks, 0) << "the window that was open is blocked";
    EXPECT_EQ(laterClicks, 1) << "a box opened meanwhile answers";
    // close() answers false when the window does not accept the close event, and the window then
    // stays visible.
    EXPECT_FALSE(open.close()) << "nor can it be closed";
    EXPECT_TRUE(open.isVisible());
  }
  // The count ends at exactly 1, so the input given during the block was dropped, not held back
  // and delivered afterwards.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1) << "input comes back when the call ends";
}

}  // namespace
