// The shared text-fits check names the texts a window cuts and passes the
// ones it shows whole.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "testing/qt_offscreen.h"
#include "testing/text_fits.h"

namespace {

using test_support::TextOverflows;

// Lays out Qt widgets at fixed sizes in shown windows and compares what TextOverflows reports with
// the texts that must be cut there. Each test pairs a size that is too small with one that is
// large enough, so a check that reports everything or nothing fails either way.
const QString kLong = QStringLiteral("Ignore Buffer Over-run: a long text");

// One widget of the kind given, at the width given, in a shown window.
template <class Widget>
std::unique_ptr<QWidget> WindowWith(int width, const std::function<void(Widget&)>& fill) {
  // Qt needs its application object before the first widget is constructed, so this call stays
  // ahead of the window.
  test_support::OffscreenApp();
  auto window = std::make_unique<QWidget>();
  // The window is the parent and deletes the widget, so the returned pointer is the only one a
  // caller has to keep.
  auto* widget = new Widget(window.get());
  fill(*widget);
  widget->setGeometry(0, 0, width, 30);
  window->resize(400, 200);
  window->show();
  return window;
}

TEST(TextFits, NamesATextWiderThanItsRoomAndPassesOneThatFits) {
  struct Case {
    const char* kind;
    std::function<std::unique_ptr<QWidget>(int)> make;
  };
  const Case cases[] = {
      {"label", [](int w) { return WindowWith<QLabel>(w, [](QLabel& l) { l.setText(kLong); }); }},
      {"button", [](int w) { return WindowWith<QPushButton>(w, [](QPushButton& b) { b.setText(kLong); }); }},
      {"check box", [](int w) { return WindowWith<QCheckBox>(w, [](QCheckBox& c) { c.setText(kLong); }); }},
      {"group title", [](int w) { return WindowWith<QGroupBox>(w, [](QGroupBox& g) { g.setTitle(kLong); }); }},
  };
  for (const Case& c : cases) {
    const auto narrow = c.make(60);
    const auto overflows = TextOverflows(*narrow);
    // A fatal assertion, because the lines below index the first entry and an empty result would
    // be read out of bounds.
    ASSERT_EQ(overflows.size(), 1u) << c.kind;
    EXPECT_EQ(overflows[0].text, kLong) << c.kind;
    EXPECT_GT(overflows[0].needed, overflows[0].room) << c.kind;
    const auto wide = c.make(390);
    EXPECT_TRUE(TextOverflows(*wide).empty()) << c.kind;
  }
}

TEST(TextFits, NamesCutHeaderSectionsAndCellsOnlyWhereTheyAreCut) {
  test_support::OffscreenApp();
  QStandardItemModel model(2, 2);
  model.setHorizontalHeaderLabels({QStringLiteral("Expansion Device"), QStringLiteral("B")});
  model.setItem(0, 0, new QStandardItem(QStringLiteral("100.00000")));
  model.setItem(1, 1, new QStandardItem(QStringLiteral("1")));
  QTableView view;
  view.setModel(&model);
  view.resize(400, 200);
  // Only column 0 is narrowed, so its header and its cell 100.00000 are cut while B and 1 in
  // column 1 still fit.
  view.setColumnWidth(0, 40);
  view.show();
  const auto cut = TextOverflows(view);
  QStringList texts;
  for (const auto& overflow : cut) texts << overflow.text;
  EXPECT_TRUE(texts.contains(QStringLiteral("Expansion Device"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("100.00000"))) << texts.join('|').toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("B")));
  EXPECT_FALSE(texts.contains(QStringLiteral("1")));

  // Sizing to contents takes the header text into account as well as the cells, so both cuts in
  // column 0 go away.
  view.resizeColumnsToContents();
  EXPECT_TRUE(TextOverflows(view).empty());
}

TEST(TextFits, AWrappedLabelNeedsTheHeightOfItsLines) {
  test_support::OffscreenApp();
  QWidget window;
  auto* label = new QLabel(QStringLiteral("A note that wraps over several lines of a narrow label"), &window);
  label->setWordWrap(true);
  // At 80 wide the note wraps over several lines, and a height of 16 cannot show them all. The
  // width stays the same below and only the height grows to what heightForWidth asks for, so
  // height alone decides the result.
  label->setGeometry(0, 0, 80, 16);
  window.show();
  EXPECT_EQ(TextOverflows(window).size(), 1u);
  label->setGeometry(0, 0, 80, label->heightForWidth(80));
  EXPECT_TRUE(TextOverflows(window).empty());
}

}  // namespace
