// The standard printing of item views, printed to PDF files whose text is
// read back: a table's header and rows, a tree's expanded items indented
// under their parents, and pages enough for every row.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <map>
#include <regex>

#include "testing/pdf_text.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"
#include "ui/print_view.h"

namespace {

// Prints item views to PDF files in a temporary folder and judges the result from what can be read
// back out of them. Two tests search the text this helper returns, where runs of spaces stand for
// column gaps and indents. The column test needs positions instead, so it ignores the returned
// text and reads the words with their coordinates from the same file. A failed print is reported
// here, and the caller still goes on to its own checks.
std::string PrintToPdf(const QAbstractItemView& view, const std::filesystem::path& file) {
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file.string()));
  EXPECT_TRUE(ui::PrintItemView(view, printer));
  return test_support::PdfText(file.string());
}

TEST(PrintItemView, ATablePrintsItsHeaderAndEveryRowOnAsManyPagesAsItNeeds) {
  test_support::OffscreenApp();
  test_support::TempFolder folder;
  QTableWidget table(300, 3);
  table.setHorizontalHeaderLabels({"Name", "Reading", "Units"});
  for (int row = 0; row < table.rowCount(); ++row) {
    // Padding to three digits gives every row a name of its own that is no prefix of another, such
    // as Channel007.
    table.setItem(row, 0, new QTableWidgetItem(QString("Channel%1").arg(row, 3, 10, QChar('0'))));
    table.setItem(row, 1, new QTableWidgetItem(QString::number(row * 0.5, 'f', 6)));
    table.setItem(row, 2, new QTableWidgetItem("Volts"));
  }
  const std::string text = PrintToPdf(table, folder / "table.pdf");
  ASSERT_FALSE(text.empty()) << "pdftotext reads the file";
  EXPECT_TRUE(std::regex_search(text, std::regex("Name +Reading +Units"))) << text.substr(0, 400);
  // The first, a middle and the last row stand for the whole range; row 150 is searched as
  // "Channel150 +75.000000 +Volts".
  for (int row : {0, 150, 299}) {
    const std::string line = QString("Channel%1 +%2 +Volts")
                                 .arg(row, 3, 10, QChar('0'))
                                 .arg(QString::number(row * 0.5, 'f', 6))
                                 .toStdString();
    EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line;
  }
  EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 3) << "one form feed per page";
}

// A list wider than the page, its range column just as wide as its texts
// on the screen and the others wider: printed, each column takes the width
// of its texts in the printer's font, so every text is whole and none runs
// under the next column's.
TEST(PrintItemView, ColumnsAreAsWideAsTheirTextsInThePrintersFontAndNeverOverlap) {
  test_support::OffscreenApp();
  test_support::TempFolder folder;
  const QStringList headers{"Name", "Range", "Sample", "Units", "Reading"};
  QTableWidget table(3, int(headers.size()));
  table.setHorizontalHeaderLabels(headers);
  for (int row = 0; row < table.rowCount(); ++row) {
    const QStringList cells{QString("Thermo%1").arg(row), "TypeJ (-200 to 760 C)", "0.25000", "deg C", "123.45678"};
    for (int column = 0; column < cells.size(); ++column) table.setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  table.resizeColumnsToContents();
  // Column 1 keeps the tight width it has just been given, while the others get 240 pixels each,
  // so screen widths merely scaled to the page would leave the range too little room.
  for (int column : {0, 2, 3, 4}) table.setColumnWidth(column, 240);
  const std::filesystem::path file = folder / "wide.pdf";
  PrintToPdf(table, file);
  const std::vector<test_support::PdfWord> words = test_support::PdfWords(file.string());
  ASSERT_FALSE(words.empty()) << "pdftotext reads the file";
  // The words of one printed line, left to right.
  std::map<std::pair<int, long>, std::vector<test_support::PdfWord>> lines;
  // Words belong to one line when they share the page and the top edge rounded to a tenth: 72.04
  // and 71.98 both give 720.
  for (const auto& word : words) lines[{word.page, std::lround(word.yMin * 10)}].push_back(word);
  int rangeTexts = 0;
  for (auto& [where, line] : lines) {
    // The overlap check compares neighbours, so the words must first stand in order of their left
    // edges.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) {
        // The small allowance lets words touch without counting as an overlap.
        EXPECT_LE(line[i - 1].xMax, line[i].xMin + 0.01)
            << "\"" << line[i - 1].text << "\" runs under \"" << line[i].text << "\"";
      }
      text += (i > 0 ? " " : "") + line[i].text;
    }
    // The range prints as several words, so it is found only in the rejoined line, and the sample
    // must follow it directly.
    if (text.find("TypeJ (-200 to 760 C) 0.25000") != std::string::npos) ++rangeTexts;
  }
  EXPECT_EQ(rangeTexts, 3) << "every row's range whole, before its sample";
}

TEST(PrintItemView, ATreePrintsItsExpandedItemsIndentedUnderTheirParents) {
  test_support::OffscreenApp();
  test_support::TempFolder folder;
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  auto* system = new QTreeWidgetItem(&tree, {"Local System"});
  auto* acq = new QTreeWidgetItem(system, {"Acquisition1"});
  new QTreeWidgetItem(acq, {"DataStore"});
  // This item is never expanded, so its own name should print but not its child's.
  auto* closed = new QTreeWidgetItem(system, {"Acquisition2"});
  new QTreeWidgetItem(closed, {"Hidden child"});
  tree.expandItem(system);
  tree.expandItem(acq);
  const std::string text = PrintToPdf(tree, folder / "tree.pdf");
  ASSERT_FALSE(text.empty());
  // The matches point into text, which therefore has to stay alive and unchanged until the lengths
  // are compared.
  std::smatch system_, acq_, store_;
  // The search takes the leftmost match, so the group holds all the spaces right before the name
  // and its length measures the indent.
  ASSERT_TRUE(std::regex_search(text, system_, std::regex("( *)Local System")));
  ASSERT_TRUE(std::regex_search(text, acq_, std::regex("( *)Acquisition1")));
  ASSERT_TRUE(std::regex_search(text, store_, std::regex("( *)DataStore")));
  EXPECT_LT(system_[1].length(), acq_[1].length());
  EXPECT_LT(acq_[1].length(), store_[1].length());
  EXPECT_NE(text.find("Acquisition2"), std::string::npos);
  EXPECT_EQ(text.find("Hidden child"), std::string::npos) << "a collapsed item's children are not shown";
}

}  // namespace
