// The grid widget's spreadsheet on the offscreen platform: a whole fill of
// 512 rows of 12 columns (cell kinds as a channel row has them), and one
// cell edit as an apply makes it, each with redraw off and on again and the
// repaint that follows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "grid/ole_colour.h"
#include "grid/spreadsheet.h"

namespace {

constexpr int kRows = 512;
constexpr int kColumns = 12;

QApplication& App() {
  static int argc = 1;
  static char name[] = "grid-spreadsheet-bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void FillRow(lumetra::Spreadsheet& sheet, int row) {
  using lumetra::CellType;
  sheet.SetDesignatedRow(row);
  for (int column = 1; column <= kColumns; ++column) {
    sheet.SetDesignatedColumn(column);
    switch (column % 4) {
      case 0:
        sheet.SetCellType(CellType::CheckBox);
        sheet.SetCheckCentred(true);
        sheet.SetBackgroundColour(lumetra::kOleButtonFace);
        sheet.SetBackgroundStyle(lumetra::BackgroundStyle::UnderGrid);
        sheet.SetCheckValue(row % 2);
        break;
      case 1:
        sheet.SetCellType(CellType::ComboBox);
        sheet.SetComboItems("-10V to 10V\t-5V to 5V\t-1V to 1V");
        sheet.SetComboSelected(row % 3);
        break;
      case 2:
        sheet.SetCellType(CellType::Number);
        sheet.SetHorizontalAlignment(lumetra::HorizontalAlignment::Right);
        sheet.SetText(static_cast<float>(row) / 8.0f);
        break;
      default: sheet.SetText(QStringLiteral("Channel %1").arg(row)); break;
    }
  }
}

void Fill(lumetra::Spreadsheet& sheet) {
  sheet.SetRedraw(false);
  sheet.SetRowCount(0);
  sheet.SetRowCount(kRows);
  for (int row = 1; row <= kRows; ++row) FillRow(sheet, row);
  sheet.SetRedraw(true);
  sheet.repaint();
}

void BM_FillRows(benchmark::State& state) {
  App();
  lumetra::Spreadsheet sheet;
  sheet.SetColumnCount(kColumns);
  sheet.resize(1000, 600);
  sheet.show();
  for (auto _ : state) Fill(sheet);
  state.counters["rows"] = kRows;
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
}
BENCHMARK(BM_FillRows)->Unit(benchmark::kMillisecond);

void BM_OneCellEdit(benchmark::State& state) {
  App();
  lumetra::Spreadsheet sheet;
  sheet.SetColumnCount(kColumns);
  sheet.resize(1000, 600);
  sheet.show();
  Fill(sheet);
  float value = 0.0f;
  for (auto _ : state) {
    sheet.SetRedraw(false);
    sheet.SetDesignatedRow(kRows / 2);
    sheet.SetDesignatedColumn(2);
    sheet.SetText(value += 0.5f);
    benchmark::DoNotOptimize(sheet.Text());
    sheet.SetRedraw(true);
  }
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
}
BENCHMARK(BM_OneCellEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
