// The standard printing of item views, printed to PDF files whose text is
// read back: a table's header and rows, a tree's expanded items indented
// under their parents, and pages enough for every row.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QTableWidget>
#include <QTreeWidget>

#include <regex>

#include "testing/pdf_text.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"
#include "ui/print_view.h"

namespace {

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
    table.setItem(row, 0, new QTableWidgetItem(QString("Channel%1").arg(row, 3, 10, QChar('0'))));
    table.setItem(row, 1, new QTableWidgetItem(QString::number(row * 0.5, 'f', 6)));
    table.setItem(row, 2, new QTableWidgetItem("Volts"));
  }
  const std::string text = PrintToPdf(table, folder / "table.pdf");
  ASSERT_FALSE(text.empty()) << "pdftotext reads the file";
  EXPECT_TRUE(std::regex_search(text, std::regex("Name +Reading +Units")));
  for (int row : {0, 150, 299}) {
    const std::string line = QString("Channel%1 +%2 +Volts")
                                 .arg(row, 3, 10, QChar('0'))
                                 .arg(QString::number(row * 0.5, 'f', 6))
                                 .toStdString();
    EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line;
  }
  EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 3) << "one form feed per page";
}

TEST(PrintItemView, ATreePrintsItsExpandedItemsIndentedUnderTheirParents) {
  test_support::OffscreenApp();
  test_support::TempFolder folder;
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  auto* system = new QTreeWidgetItem(&tree, {"Local System"});
  auto* acq = new QTreeWidgetItem(system, {"Acquisition1"});
  new QTreeWidgetItem(acq, {"DataStore"});
  auto* closed = new QTreeWidgetItem(system, {"Acquisition2"});
  new QTreeWidgetItem(closed, {"Hidden child"});
  tree.expandItem(system);
  tree.expandItem(acq);
  const std::string text = PrintToPdf(tree, folder / "tree.pdf");
  ASSERT_FALSE(text.empty());
  std::smatch system_, acq_, store_;
  ASSERT_TRUE(std::regex_search(text, system_, std::regex("( *)Local System")));
  ASSERT_TRUE(std::regex_search(text, acq_, std::regex("( *)Acquisition1")));
  ASSERT_TRUE(std::regex_search(text, store_, std::regex("( *)DataStore")));
  EXPECT_LT(system_[1].length(), acq_[1].length());
  EXPECT_LT(acq_[1].length(), store_[1].length());
  EXPECT_NE(text.find("Acquisition2"), std::string::npos);
  EXPECT_EQ(text.find("Hidden child"), std::string::npos) << "a collapsed item's children are not shown";
}

}  // namespace
