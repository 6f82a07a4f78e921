// One load or apply of a page on the dialog's current objects: the engine
// that turns a Page description into filled grids, and grids back into
// writes. Failure rules run here and nowhere else: Run() is the one place a
// routine's failure is raised, skipped or passed on.
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "page.h"
#include "page_surface.h"

namespace lumetra::properties {

// What a load showed in a value cell, so that an apply can tell what the
// user changed.
struct LoadedCell {
  int selected = -1;
  bool matched = true;  // false: the model's value had no item in the list
  QString text;
};

class LoadedPage {
 public:
  void Clear() { cells_.clear(); }
  void Remember(int tab, int row, LoadedCell cell, int column = 2) { cells_[{tab, row, column}] = std::move(cell); }
  // What was loaded there; a cell never loaded counts as changed.
  const LoadedCell* Find(int tab, int row, int column = 2) const;

 private:
  std::map<std::tuple<int, int, int>, LoadedCell> cells_;
};

class PageRun {
 public:
  PageRun(PageSurface& surface, PageObjects objects, LoadedPage& loaded)
      : surface_(surface), objects_(std::move(objects)), loaded_(loaded) {}

  PageSurface& Surface() { return surface_; }
  const PageObjects& Objects() const { return objects_; }
  Spreadsheet& Grid(int tab) { return surface_.Grid(tab); }
  LoadedPage& Loaded() { return loaded_; }

  // The page's loader and applier, each under the page's failure rule.
  void Load(const Page& page);
  void Apply(const Page& page);

  // Runs `step` under `rule`; answers whether it ran to its end. The one
  // place where a failure is raised, dropped or passed on.
  bool Run(Failure rule, const std::function<void()>& step);

  // Single rows, as the rows' table says; LoadRows answers the row after
  // the last one filled.
  int LoadRows(std::span<const Row> rows);
  void ApplyRows(std::span<const Row> rows, Failure rowRule);
  void RegisterHelp(std::span<const Row> rows);

 private:
  void LoadRow(const Row& row);
  void ApplyRow(const Row& row);
  QString TitleOf(const Page& page) const;

  PageSurface& surface_;
  PageObjects objects_;
  LoadedPage& loaded_;
};

// A number as a value cell shows it: whole numbers without a fraction, other
// values with up to seven significant digits, "." as the decimal point.
QString NumberText(double value);

}  // namespace lumetra::properties
