// The property sheet and page frame on a sample sheet of two pages over a
// stand-in model object: what is read when, what OK, Apply and Cancel
// write, a page that refuses to be left, and a failed write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "com/com_error.h"
#include "com/error_info.h"
#include "gui_test_support.h"
#include "ui/bitmap_resources.h"
#include "ui/display_com_error.h"
#include "ui/property_sheet.h"
#include "ui/string_table.h"
#include "ui/testing/recording_services.h"
#include "testing/text_fits.h"

namespace {

using Button = ui::PropertySheet::Button;

// The stand-in for a model object: its properties and what was done to them.
struct Channel {
  // The defaults double as evidence: a test that still finds "Ch 0" or 100.0 afterwards knows that
  // the property was not written.
  std::string name = "Ch 0";
  double scanRate = 100.0;
  bool simulated = false;
  bool userScaling = false;  // written the moment its box is clicked
  std::u16string rateRefusal;  // non-empty: writing the rate fails with this text
  bool keepOpenOnRefusal = false;  // a refused rate refuses the apply, as the model's pages do
  bool refuseBeforeWriting = false;  // the apply refuses before any write
  // The pages count a read in OnInitDialog and a write on entering OnApply, before any refusal or
  // failure. configWrites therefore counts attempts to apply, not values that reached the channel.
  int nameReads = 0, configReads = 0, nameWrites = 0, configWrites = 0;
};

// The layout the sample pages share: the notes group and text, and the picture.
void PlaceFrame(ui::PropertyPage& page, const char* notes) {
  // Rectangles are given in dialog units and become pixels through the page's base units, so the
  // numbers here differ from the geometry the drawing test reads back.
  page.Place(new QGroupBox("Notes:"), QRect(7, 7, 210, 82));
  auto* text = page.Place(new QLabel(notes), QRect(14, 17, 198, 66));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* picture = page.Place(new QLabel, QRect(223, 7, 120, 185));
  picture->setAlignment(Qt::AlignCenter);
  // The bitmap must be registered before a page is constructed, because it is looked up here once.
  // If no image comes back, the label simply stays empty.
  if (std::optional<QImage> image = ui::LoadBitmap(227, true)) picture->setPixmap(QPixmap::fromImage(*image));
}

// Edits a copy of the channel's name. OnInitDialog fills name_ from the channel, DoDataExchange
// ties name_ to the field, and OnApply writes name_ back, so typing alone does not reach the
// channel.
class NamePage : public ui::PropertyPage {
 public:
  explicit NamePage(Channel& channel) : PropertyPage("Name", QSize(350, 199)), channel_(channel) {
    PlaceFrame(*this, "Every channel has a name of its own; the scan list shows it.");
    // The caption is looked up by number during construction, so AddStrings must already have
    // supplied 57445. The drawing test expects to find it as "Enter Channel Name:".
    Place(new QLabel(QString::fromStdString(ui::AfxFormatString1(57445, ""))), QRect(14, 101, 120, 10));
    edit = Place(new QLineEdit, QRect(14, 114, 150, 14));
    edit->setObjectName("IDC_NAME");
    // textEdited reports only edits made by the user, not setText. Filling the field from the
    // channel therefore does not mark the page as modified.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
  }
  QLineEdit* edit;

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override {
    exchange.Text(*edit, name_);
    // The limit is applied to name_, not to the widget, so it has to follow the exchange that
    // brings the field's text into name_.
    exchange.MaxChars(name_, 20);
  }
  bool OnInitDialog() override {
    ++channel_.nameReads;
    // The member is loaded before the base class does its part, so that the first exchange into
    // the field finds the channel's name and not an empty string.
    name_ = channel_.name;
    return PropertyPage::OnInitDialog();
  }
  bool OnApply() override {
    ++channel_.nameWrites;
    // By now name_ holds what the exchange took from the field. The base class is asked last, and
    // its answer is what the sheet gets.
    channel_.name = name_;
    return PropertyPage::OnApply();
  }
  // The launcher is fetched through CurrentServices at the time of the call, so a test's recording
  // launcher receives the topic. ConfigPage has no such override, which the help test relies on.
  void OnHelp() override { ui::CurrentServices().helpLauncher->ShowTopic("Reference/Objects/Channel.htm"); }

 private:
  // Held by reference, so the channel must outlive the page. The fixture and the tests declare the
  // channel first for that reason.
  Channel& channel_;
  std::string name_;
};

// Shows two ways of writing. The rate and the simulated mode wait in scanRate_ and simulated_
// until OnApply, while the user scaling box goes straight to the channel. The channel's flags
// steer OnApply into its different failures.
class ConfigPage : public ui::PropertyPage {
 public:
  explicit ConfigPage(Channel& channel) : PropertyPage("Config Properties", QSize(350, 199)), channel_(channel) {
    PlaceFrame(*this, "The scan rate is the number of scans per second.");
    Place(new QLabel(QString::fromStdString(ui::AfxFormatString1(57411, ""))), QRect(14, 101, 120, 10));
    rate = Place(new QLineEdit, QRect(14, 114, 80, 14));
    rate->setObjectName("IDC_RATE");
    simulation = Place(new QCheckBox("Enable Simulation"), QRect(14, 136, 100, 10));
    userScaling = Place(new QCheckBox("Enabled mx+b values"), QRect(14, 152, 100, 10));
    QObject::connect(rate, &QLineEdit::textEdited, this, [this] { SetModified(); });
    // clicked is emitted for the user's click but not for setChecked, so loading the box from the
    // channel leaves Apply grey.
    QObject::connect(simulation, &QCheckBox::clicked, this, [this] { SetModified(); });
    // This box does not call SetModified, since nothing is left to apply after the click.
    // WroteAtOnce tells the sheet about the write instead; Applied() then answers true even if the
    // user goes on to press Cancel.
    QObject::connect(userScaling, &QCheckBox::clicked, this, [this](bool checked) {
      channel_.userScaling = checked;
      WroteAtOnce();
    });
  }
  QLineEdit* rate;
  QCheckBox* simulation;
  QCheckBox* userScaling;

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override {
    exchange.Text(*rate, scanRate_);
    // Both ends of the range go into the message: typing 2000000 gives "Please enter a number
    // between 0 and 1000000." The check needs scanRate_ already filled from the field, hence its
    // place after Text.
    exchange.MinMax(scanRate_, 0.0, 1000000.0);
    exchange.Check(*simulation, simulated_);
  }
  bool OnInitDialog() override {
    ++channel_.configReads;
    scanRate_ = channel_.scanRate;
    // The check box exchange works on an int, so the bool is turned into 1 or 0 here and back with
    // != 0 in OnApply.
    simulated_ = channel_.simulated ? 1 : 0;
    return PropertyPage::OnInitDialog();
  }
  // The simulated mode first, then the rate; a refused rate ends the writes.
  bool OnApply() override {
    ++channel_.configWrites;
    // Returning false alone lets the sheet assume that something may have been written.
    // RefusedBeforeWriting withdraws that assumption, so a later Cancel leaves Applied() false. It
    // fits only while the channel is still untouched.
    if (channel_.refuseBeforeWriting) {
      RefusedBeforeWriting();
      return false;
    }
    // CatchComError runs the writes, shows the error if one throws, and answers whether they all
    // went through. The throw skips the remaining writes, but those already made stay.
    const bool written = ui::CatchComError([this] {
      channel_.simulated = simulated_ != 0;
      if (!channel_.rateRefusal.empty()) {
        // A COM error object is filled in through ICreateErrorInfo but handed over as IErrorInfo,
        // so the same object is asked for its second interface before SetErrorInfo.
        CComPtr<ICreateErrorInfo> create;
        CreateErrorInfo(&create);
        create->SetDescription(channel_.rateRefusal.data());
        CComPtr<IErrorInfo> info;
        create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info));
        // SetErrorInfo takes a reference of its own, so the object survives when the throw
        // releases both local pointers. It has to be set before the throw, or the handler would
        // have no description to show.
        SetErrorInfo(0, info.Get());
        throw com::ComError(static_cast<HRESULT>(0x80041003));  // the error object stays on the thread
      }
      channel_.scanRate = scanRate_;
    });
    // Without keepOpenOnRefusal a failed write still goes on to the base class, and OK closes the
    // sheet once the message has been shown. With it, the false answer keeps the sheet open,
    // although the simulated mode has already been written.
    if (!written && channel_.keepOpenOnRefusal) return false;
    return PropertyPage::OnApply();
  }

 private:
  Channel& channel_;
  double scanRate_ = 0;
  int simulated_ = 0;
};

// Members are constructed in the order they are declared, and the tests depend on it: application,
// resources, services, channel, pages, sheet. Destruction runs the other way, so the sheet goes
// while its pages exist, and the pages while their channel exists.
class PropertySheetTest : public ::testing::Test {
 protected:
  // The sample's strings and picture, there before its pages are made.
  static bool AddSampleResources() {
    // The application's name is the caption of the messages about wrong input, which is why a test
    // below expects "Brisel" there.
    QCoreApplication::setApplicationName("Brisel");
    ui::AddStrings({{57445, "Enter Channel Name:"}, {57411, "Enter new value"}});
    // At base units of 7 by 13, the picture's place of 120 by 185 dialog units comes to about 210
    // by 301 pixels, so 180 by 300 fits without scaling.
    QImage picture(180, 300, QImage::Format_RGB888);
    picture.fill(QColor(0, 96, 160));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, "Quendo");
    // Painting is ended explicitly because the painter would otherwise stay active on the image
    // until the function returns, after the image has been passed on.
    painter.end();
    ui::AddBitmap(227, picture);
    return true;
  }

  // Runs the sheet with `script` working it; answers DoModal's result.
  template <class Script>
  int Run(Script script) {
    // The recording runner calls this function in place of a real modal loop, so the script acts
    // while DoModal is in progress. The function refers to Run's own parameter and is valid only
    // until Run returns; the next Run replaces it.
    services.dialogRunner->script = [&](QDialog&) { script(); };
    return sheet.DoModal();
  }
  // click() does nothing on a disabled button, so pressing a grey Apply has no effect.
  void Press(Button button) { sheet.GetButton(button)->click(); }
  bool ApplyEnabled() { return sheet.GetButton(Button::Apply)->isEnabled(); }
  // Switches through the tab widget as a user would, so the page being left can refuse. The chosen
  // index need not be the active one afterwards.
  void ChooseTab(int index) { sheet.findChild<QTabWidget*>("tabs")->setCurrentIndex(index); }
  static void Retype(QLineEdit* edit, const char* text) {
    // With the old text selected, the keys replace it instead of adding to it. Typing also emits
    // textEdited, which setText would not, so the page becomes modified.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  QApplication& app = test_support::OffscreenApp();  // before any widget
  // A member only so that its initializer runs at this point: after the application, which drawing
  // text needs, and before the pages, whose constructors look up the strings and the bitmap.
  const bool resources = AddSampleResources();
  // Replaces the services in use for the length of the test, so message boxes, help topics and
  // dialogs are recorded here instead of reaching the desktop.
  ui::testing::RecordingServices services;
  Channel channel;
  NamePage namePage{channel};
  ConfigPage configPage{channel};
  ui::PropertySheet sheet{"Channel Properties"};  // after the pages: it goes first
};

TEST_F(PropertySheetTest, APageReadsItsObjectWhenFirstShownAndOkAppliesOnlyThePagesShown) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    EXPECT_EQ(channel.nameReads, 1);
    EXPECT_EQ(channel.configReads, 0) << "the second page has not been shown";
    EXPECT_EQ(namePage.edit->text(), "Ch 0");
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_FALSE(sheet.Applied());
    Press(Button::Ok);
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_TRUE(sheet.Applied());
  // OK applies a shown page even if nothing was edited, so the name is written once with its old
  // value, and that is enough for Applied().
  EXPECT_EQ(channel.nameWrites, 1);
  // A page not yet shown has not loaded its object. Applying it would write its initial scanRate_
  // of 0 over the channel's 100.0.
  EXPECT_EQ(channel.configWrites, 0);
  EXPECT_EQ(services.dialogRunner->titles, std::vector<std::string>{"Channel Properties"});
}

TEST_F(PropertySheetTest, ApplyIsGreyUntilAChangeAndCancelKeepsWhatEarlierAppliesWrote) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    ChooseTab(1);
    EXPECT_EQ(channel.configReads, 1);
    // Showing a page fills its fields, and that must not count as a change.
    EXPECT_FALSE(ApplyEnabled());
    QTest::mouseClick(configPage.simulation, Qt::LeftButton);
    EXPECT_TRUE(ApplyEnabled());
    Press(Button::Apply);
    EXPECT_TRUE(channel.simulated);
    EXPECT_EQ(channel.nameWrites, 1) << "every page shown is applied";
    EXPECT_FALSE(ApplyEnabled()) << "grey again after the apply";
    ChooseTab(0);
    EXPECT_EQ(channel.nameReads, 1) << "read once per sheet";
    // The X gets as far as the edit field. Cancel drops it, so the name stays "Ch 0" and
    // nameWrites stays at the 1 from the earlier Apply.
    QTest::keyClicks(namePage.edit, "X");
    EXPECT_TRUE(ApplyEnabled());
    Press(Button::Cancel);
  });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_TRUE(sheet.Applied()) << "Cancel does not undo the Apply's writes";
  EXPECT_TRUE(channel.simulated);
  EXPECT_EQ(channel.name, "Ch 0");
  EXPECT_EQ(channel.nameWrites, 1);
  // Cancel neither checks the fields nor asks about the unsaved edit.
  EXPECT_TRUE(services.messageBox->shown.empty());
}

TEST_F(PropertySheetTest, ASheetHasAppliedOnlyOnceAPageWroteItsObject) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    EXPECT_FALSE(sheet.Applied());
    QTest::keyClicks(namePage.edit, "X");
    ChooseTab(1);
    Retype(configPage.rate, "12abc");
    // The name page has a pending edit that could be written, but "12abc" on the active page fails
    // its exchange first. No OnApply runs, so nameWrites stays 0.
    Press(Button::Apply);  // refused before any page is written
    EXPECT_FALSE(sheet.Applied());
    EXPECT_EQ(channel.nameWrites, 0);
    Press(Button::Cancel);
  });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_FALSE(sheet.Applied());
}

// A control that writes its object at once makes the sheet applied: Cancel
// keeps the write, so the caller must count it as a change.
TEST_F(PropertySheetTest, AWriteAPageMakesAtOnceCountsAsAppliedWhenCancelCloses) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    ChooseTab(1);
    QTest::mouseClick(configPage.userScaling, Qt::LeftButton);
    EXPECT_TRUE(channel.userScaling) << "written on the click";
    EXPECT_TRUE(sheet.Applied());
    EXPECT_FALSE(ApplyEnabled()) << "nothing is left for Apply to write";
    Press(Button::Cancel);
  });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_TRUE(sheet.Applied());
  EXPECT_TRUE(channel.userScaling);
  // Each OnApply raises its counter, so a sum of 0 shows that the click handler alone made the
  // write.
  EXPECT_EQ(channel.nameWrites + channel.configWrites, 0) << "no page was applied";
}

TEST_F(PropertySheetTest, AFieldOutOfRangeKeepsTheUserOnItsPageAndTheSheetOpen) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    ChooseTab(1);
    Retype(configPage.rate, "2000000");
    ChooseTab(0);
    EXPECT_EQ(sheet.GetActiveIndex(), 1) << "the page refused to be left";
    // The tab widget has already moved by the time the page refuses, so the sheet must also set it
    // back. Otherwise the tab and the page would disagree.
    EXPECT_EQ(sheet.findChild<QTabWidget*>("tabs")->currentIndex(), 1);
    Press(Button::Ok);
    EXPECT_TRUE(sheet.isVisible()) << "OK does not close over a refused field";
    Retype(configPage.rate, "12abc");
    Press(Button::Ok);
    // A field that fails its exchange stops the sheet before OnApply, so not even an attempt is
    // counted.
    EXPECT_EQ(channel.configWrites, 0);
    // Blanks around a number are accepted: " 500 " is stored as 500.0.
    Retype(configPage.rate, " 500 ");
    Press(Button::Ok);
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(channel.scanRate, 500.0);
  // One message for each refusal, in order: leaving the tab with 2000000, OK with 2000000, and OK
  // with "12abc". The final OK adds none.
  ASSERT_EQ(services.messageBox->shown.size(), 3u);
  EXPECT_EQ(services.messageBox->shown[0].text, "Please enter a number between 0 and 1000000.");
  EXPECT_EQ(services.messageBox->shown[0].caption, "Brisel");
  EXPECT_EQ(services.messageBox->shown[0].flags, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  EXPECT_EQ(services.messageBox->shown[1].text, "Please enter a number between 0 and 1000000.");
  EXPECT_EQ(services.messageBox->shown[2].text, "Please enter a number.");
}

TEST_F(PropertySheetTest, AFailedWriteIsShownAndOkStillClosesKeepingTheEarlierWrites) {
  channel.rateRefusal = u"TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz.";
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  const int result = Run([&] {
    ChooseTab(1);
    QTest::mouseClick(configPage.simulation, Qt::LeftButton);
    Retype(configPage.rate, "5");
    Press(Button::Ok);
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_TRUE(channel.simulated) << "written before the failing call";
  // The rate of 5 passes the field's own range check. The refusal comes from the object, after the
  // simulated mode was set and before the rate was stored.
  EXPECT_EQ(channel.scanRate, 100.0);
  ASSERT_EQ(services.messageBox->shown.size(), 1u);
  // A failed write carries this caption, whereas messages about wrong input carry the
  // application's name.
  EXPECT_EQ(services.messageBox->shown[0].caption, "Quendo error");
  EXPECT_EQ(services.messageBox->shown[0].flags, ui::MB_OK | ui::MB_ICONWARNING);
  EXPECT_EQ(services.messageBox->shown[0].text, "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz.");
}

// An apply refused after the page's first write, then Cancel: the write
// stays in the object, so the sheet has applied; a refusal before any
// write leaves it unapplied.
TEST_F(PropertySheetTest, AnApplyRefusedAfterItsFirstWriteCountsAsAppliedWhenCancelCloses) {
  struct Case {
    const char* name;
    bool refuseBeforeWriting;
    // Expected both of Applied() and of the object's simulated mode, since the two must agree: the
    // sheet reports a change exactly when the object holds one.
    bool applied;
  };
  for (const Case& c : {Case{"refused after the simulated mode", false, true},
                        Case{"refused before any write", true, false}}) {
    SCOPED_TRACE(c.name);
    // Object, page and sheet are made anew for each case, so that no applied state carries over.
    // They keep the fixture's order, with the sheet last.
    Channel object;
    object.rateRefusal = u"Scan rate must be between 0.1 and 40000.";
    object.keepOpenOnRefusal = true;
    object.refuseBeforeWriting = c.refuseBeforeWriting;
    ConfigPage page{object};
    ui::PropertySheet refusing{"Acquisition Configuration Properties"};
    refusing.AddPage(page);
    // Set directly because the fixture's Run works the fixture's own sheet. The script refers to
    // this round's page and sheet, and the next round replaces it.
    services.dialogRunner->script = [&](QDialog&) {
      QTest::mouseClick(page.simulation, Qt::LeftButton);
      // 99999 lies within the field's range of 0 to 1000000, so the exchange accepts it and the
      // refusal has to come from OnApply.
      Retype(page.rate, "99999");
      refusing.GetButton(Button::Ok)->click();
      EXPECT_TRUE(refusing.isVisible()) << "OK closed over a refused apply";
      EXPECT_EQ(refusing.Applied(), c.applied);
      refusing.GetButton(Button::Cancel)->click();
    };
    EXPECT_EQ(refusing.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(refusing.Applied(), c.applied);
    EXPECT_EQ(object.simulated, c.applied) << "the object holds what the page wrote";
    EXPECT_EQ(object.scanRate, 100.0);
  }
}

TEST_F(PropertySheetTest, HelpGoesToTheActivePage) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  Run([&] {
    Press(Button::Help);
    ChooseTab(1);
    Press(Button::Help);  // this page has no help
  });
  EXPECT_EQ(services.helpLauncher->topics, std::vector<std::string>{"Reference/Objects/Channel.htm"});
}

TEST_F(PropertySheetTest, TheSheetIsDrawnWithItsPagesButtonsAndPicture) {
  sheet.AddPage(namePage);
  sheet.AddPage(configPage);
  Run([&] {
    // The dialog units are those of the page's font, 8-point DejaVu Sans
    // here (the templates' font gave 6 x 13).
    EXPECT_EQ(namePage.BaseUnits(), (ui::DialogBaseUnits{7, 13}));
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 350 x 7 / 4 = 612.5, rounded to 613, and 199 x 13 / 8 = 323.375, rounded to 323.
    EXPECT_EQ(namePage.size(), QSize(613, 323));  // 350 x 199 dialog units
    // The height follows from rounded edges, not from a rounded size. The top is 7 x 13 / 8, or
    // 11, and the bottom is 89 x 13 / 8, or 145, which leaves 134. Converting 82 by itself would
    // give 133.
    EXPECT_EQ(namePage.findChild<QGroupBox*>()->geometry(), QRect(12, 11, 368, 134));  // 7, 7, 210, 82
    QStringList texts;
    QSize picture;
    for (const QLabel* label : namePage.findChildren<QLabel*>()) {
      texts << label->text();
      // Text labels have a null pixmap, so only the picture's label sets the size. Without a
      // picture it stays an invalid QSize and the comparison below fails.
      if (!label->pixmap().isNull()) picture = label->pixmap().size();
    }
    EXPECT_TRUE(texts.contains("Enter Channel Name:")) << texts.join('|').toStdString();
    EXPECT_EQ(picture, QSize(180, 300));
    QStringList buttons;
    for (Button button : {Button::Ok, Button::Cancel, Button::Apply, Button::Help}) {
      buttons << sheet.GetButton(button)->text();
    }
    EXPECT_EQ(buttons, (QStringList{"OK", "Cancel", "&Apply", "Help"}));
    const QTabWidget* tabs = sheet.findChild<QTabWidget*>("tabs");
    EXPECT_EQ(tabs->tabText(0), "Name");
    EXPECT_EQ(tabs->tabText(1), "Config Properties");
    ASSERT_TRUE(test_support::SaveScreenshot(sheet, ui_test::Artifact("property_sheet.png")));
    test_support::ExpectTextFits(sheet, QStringLiteral("property_sheet.png"));
    ChooseTab(1);
    // The typed digit marks the page as modified, so this picture shows Apply enabled, where the
    // first one showed it grey.
    QTest::keyClicks(configPage.rate, "5");
    ASSERT_TRUE(test_support::SaveScreenshot(sheet, ui_test::Artifact("property_sheet_config.png")));
    test_support::ExpectTextFits(sheet, QStringLiteral("property_sheet_config.png"));
  });
}

// Does without the fixture because it needs the opposite lifetimes: here the page dies first,
// while the sheet still lists it.
TEST(PropertySheet, PagesMadeAfterTheSheetAreGoneBeforeItWithoutHarm) {
  test_support::OffscreenApp();
  ui::testing::RecordingServices services;
  Channel channel;
  ui::PropertySheet sheet("Channel Properties");
  {
    NamePage page(channel);
    sheet.AddPage(page);
    services.dialogRunner->script = [&](QDialog&) { sheet.GetButton(Button::Ok)->click(); };
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
  }
  // The slot remains but answers null once its page is gone, so callers of GetPage must expect
  // null. The sheet's own destructor then runs without the page.
  EXPECT_EQ(sheet.GetPage(0), nullptr);
  // The single write is the one made by OK; destroying the page adds none.
  EXPECT_EQ(channel.nameWrites, 1);
}

}  // namespace
