// The rules every page follows, on a stand-in page over a plain value: a
// page whose reading failed writes nothing unless the user edits it, a
// failed write keeps the sheet open on the page, and coming back to a page
// keeps the user's pending edit.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "com/com_error.h"
#include "sheets/model_page.h"
#include "testing/qt_offscreen.h"
#include "ui/property_sheet.h"
#include "ui/testing/recording_services.h"

namespace sheets = explorer::sheets;

namespace {

using Button = ui::PropertySheet::Button;

// A value as the model would hold it, with failures on demand.
struct Stored {
  std::string value = "model";
  bool readFails = false;
  bool writeFails = false;
  int reads = 0;
  int writes = 0;
};

class ValuePage : public sheets::ModelPage {
 public:
  explicit ValuePage(Stored& stored) : ModelPage("Value", "A value."), stored_(stored) {
    edit = Place(new QLineEdit, QRect(14, 100, 100, 14));
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { UserChanged(); });
  }
  QLineEdit* edit;

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override { exchange.Text(*edit, field_); }
  void ReadObject() override {
    ++stored_.reads;
    if (stored_.readFails) throw com::ComError(E_FAIL);
    field_ = stored_.value;
  }
  void WriteObject() override {
    ++stored_.writes;
    if (stored_.writeFails) throw com::ComError(E_FAIL);
    stored_.value = field_;
  }

 private:
  Stored& stored_;
  std::string field_;
};

class OtherPage : public sheets::ModelPage {
 public:
  OtherPage() : ModelPage("Other", "Another page.") {}
};

class ModelPageTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::OffscreenApp(); }

  // Runs a sheet of the value page and another page with `script` as the user.
  int Run(std::function<void(ui::PropertySheet&, ValuePage&)> script) {
    ValuePage page(stored_);
    OtherPage other;
    ui::PropertySheet sheet("Sheet");
    sheet.AddPage(page);
    sheet.AddPage(other);
    services_.dialogRunner->script = [&](QDialog&) { script(sheet, page); };
    return sheet.DoModal();
  }

  ui::testing::RecordingServices services_;
  Stored stored_;
};

TEST_F(ModelPageTest, AFailedReadingWritesNothingUnlessTheUserEdits) {
  stored_.readFails = true;
  EXPECT_EQ(Run([](ui::PropertySheet& sheet, ValuePage&) { sheet.PressButton(Button::Ok); }), ui::IDOK);
  EXPECT_EQ(stored_.writes, 0);
  EXPECT_EQ(stored_.value, "model");
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);

  Run([](ui::PropertySheet& sheet, ValuePage& page) {
    page.edit->setText("typed");
    emit page.edit->textEdited("typed");
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(stored_.value, "typed");
}

TEST_F(ModelPageTest, AFailedWriteKeepsTheSheetOpenOnThePage) {
  stored_.writeFails = true;
  bool open = false;
  const int answer = Run([&open](ui::PropertySheet& sheet, ValuePage&) {
    sheet.SetActivePage(1);
    sheet.PressButton(Button::Ok);
    open = sheet.isVisible() && sheet.GetActiveIndex() == 0;
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(answer, ui::IDCANCEL);
  EXPECT_EQ(services_.messageBox->shown.size(), 1u);
}

TEST_F(ModelPageTest, ComingBackKeepsAPendingEditAndOtherwiseReadsAgain) {
  Run([this](ui::PropertySheet& sheet, ValuePage& page) {
    sheet.SetActivePage(1);
    stored_.value = "changed elsewhere";
    sheet.SetActivePage(0);
    EXPECT_EQ(page.edit->text().toStdString(), "changed elsewhere");
    page.edit->setText("pending");
    emit page.edit->textEdited("pending");
    sheet.SetActivePage(1);
    sheet.SetActivePage(0);
    EXPECT_EQ(page.edit->text().toStdString(), "pending");
    sheet.PressButton(Button::Ok);
  });
  EXPECT_EQ(stored_.value, "pending");
}

}  // namespace
