/*
 * Turns a Page description into filled grid cells and turns edited cells back into property
 * writes. Load fills the table rows, the identification rows and then whatever the hooks add, and
 * it records what the value cells showed in LoadedPage. Apply needs that same LoadedPage, because
 * comparing a cell with its record is how an untouched value is told from an edited one. Both do
 * their work through Run, which decides what a COM failure does to the remaining steps.
 */
#include "page_run.h"

#include <cmath>

#include "com/ccombstr.h"
#include "com/error_info.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "ident_rows.h"
#include "main_unit.h"
#include "model/model_get.h"
#include "number_parse.h"
#include "siblings.h"

namespace lumetra::properties {

const LoadedCell* LoadedPage::Find(int tab, int row, int column) const {
  const auto found = cells_.find({tab, row, column});
  return found == cells_.end() ? nullptr : &found->second;
}

QString NumberText(double value) {
  // The 1e15 bound keeps the cast inside qint64 and below the point where doubles stop holding
  // every whole number. So 3.0 shows as "3", 2.50000012 as "2.5", and NaN or infinity goes to the
  // general format instead of an undefined cast.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<qint64>(value));
  return QString::number(value, 'g', 7);
}

bool PageRun::Run(Failure rule, const std::function<void()>& step) {
  if (rule == Failure::Propagate) {
    step();
    return true;
  }
  // Only com::ComError is caught, so any other exception leaves through every rule. A caught
  // failure ends the step at that point, and what the step had already done stays done.
  try {
    step();
    return true;
  } catch (const com::ComError& error) {
    if (rule == Failure::Raise || rule == Failure::RaiseGoOn) {
      surface_.RaiseError(error);
    } else if (rule == Failure::MessageBox) {
      surface_.ShowError(error);
    } else {
      // Drops the thread's pending COM error object, so that a later failure cannot pick up this
      // one's description.
      SetErrorInfo(0, nullptr);
    }
    return false;
  }
}

QString PageRun::TitleOf(const Page& page) const {
  switch (page.title) {
    case Title::Fixed: return QString::fromLatin1(page.titleText);
    case Title::ObjectName: return NameOf(objects_.object);
    case Title::ParentIndex:
      // The fixed text brings its own leading space: a parent named X with the text " Port" and
      // index 2 gives "X Port 2".
      return NameOf(objects_.parent) + QString::fromLatin1(page.titleText) + QLatin1Char(' ') +
             QString::number(IndexOf(objects_.object.Get()));
  }
  return QString();
}

void PageRun::Load(const Page& page) {
  // Cleared outside Run, so a load that fails early leaves no records of the previous page for an
  // apply to compare with.
  loaded_.Clear();
  Run(page.load, [&] {
    surface_.SetTitle(TitleOf(page));
    for (int tab = 0; tab < 3; ++tab) {
      if (page.tabs[tab] != TabRule::Leave) surface_.SetTabSelectable(tab, page.tabs[tab] == TabRule::Selectable);
    }
    // A page that runs with failures suspended skips each row that fails.
    auto loadRows = [&](std::span<const Row> rows) {
      // Under Skip each row gets its own Run, so one bad row costs only itself. Under the other
      // rules the first failing row ends the whole load, hooks included.
      if (page.load == Failure::Skip) {
        for (const Row& row : rows) Run(Failure::Skip, [&] { LoadRow(row); });
      } else {
        LoadRows(rows);
      }
    };
    loadRows(page.rows);
    // Must come before the help is registered, or it would wipe this page's own texts.
    if (page.clearsHelp) surface_.Help().Clear();
    RegisterHelp(page.rows);
    if (page.clearChannelFrom) ClearRows(Grid(kChannelTab), page.clearChannelFrom);
    if (page.applyAllNoun) {
      surface_.ShowApplyAll(QStringLiteral("Apply to all ") + QString::number(SiblingCount(objects_.parent)) +
                            QString::fromLatin1(page.applyAllNoun));
    }
    if (page.stepping) surface_.ShowStepping();
    if (page.ident.kind != Ident::None) {
      const auto ident = IdentRowsOf(page.ident);
      loadRows(ident);
      RegisterHelp(ident);
    }
    if (page.clearExpansionFrom) ClearRows(Grid(kExpansionTab), page.clearExpansionFrom);
    // Hooks follow both clears above, so the cells they fill are not emptied by them.
    if (page.loadHook) page.loadHook(*this);
    if (page.device) LoadDevice(*this);
  });
}

void PageRun::Apply(const Page& page) {
  Run(page.apply, [&] {
    // Unless the page skips, rows pass their failures on to the enclosing Run, which then handles
    // them once by the page's rule. Handling them per row would let later rows be written after a
    // failure.
    ApplyRows(page.rows, page.apply == Failure::Skip ? Failure::Skip : Failure::Propagate);
    if (page.applyHook) page.applyHook(*this);
    if (page.device) ApplyDevice(*this);
  });
}

int PageRun::LoadRows(std::span<const Row> rows) {
  int next = 0;
  for (const Row& row : rows) {
    LoadRow(row);
    // Follows table order, not the highest row: rows 1 and 2 give 3, and an empty table gives 0.
    next = row.row + 1;
  }
  return next;
}

void PageRun::RegisterHelp(std::span<const Row> rows) {
  for (const Row& row : rows) {
    if (row.help) surface_.Help().Add(QString::fromLatin1(row.help), row.row, row.tab);
  }
}

void PageRun::LoadRow(const Row& row) {
  Spreadsheet& grid = Grid(row.tab);
  IUnknown* subject = objects_.Of(row.subject);
  // Steps act only when the page is applied; they have nothing to show.
  if (row.cell == Cell::Step) return;
  if (row.cell == Cell::Button) {
    SetButton(grid, row.row, QString::fromLatin1(row.caption), row.grey);
    return;
  }
  if (row.label) SetLabel(grid, row.row, QString::fromLatin1(row.label), row.grey);
  if (row.cell == Cell::Text && row.text) {
    SetReadOnly(grid, row.row, row.text(objects_), row.grey);
    return;
  }
  if (!row.access.read) return;  // a label whose value cell a hook fills
  double value = 0;
  if (row.unreadable) {
    // Read with failures suspended: the cell says it cannot be had.
    if (!Run(Failure::Skip, [&] { value = row.access.read(subject); })) {
      SetReadOnly(grid, row.row, QString::fromLatin1(row.unreadable), row.grey);
      return;
    }
  } else {
    value = row.access.read(subject);
  }
  LoadedCell loaded;
  switch (row.cell) {
    // Returns before Remember, since a read-only cell has no edit to detect.
    case Cell::Text: SetReadOnly(grid, row.row, NumberText(value), row.grey); return;
    case Cell::Float:
    case Cell::Integer:
    case Cell::Numeric:
      loaded.text = NumberText(value);
      SetEditable(grid, row.row, loaded.text, row.cell == Cell::Integer, row.cell == Cell::Float);
      break;
    case Cell::List: {
      QStringList items;
      for (std::size_t i = 0; i < row.choices.size(); ++i) {
        items << QString::fromLatin1(row.choices[i].text);
        // The first matching choice wins, and the value is truncated to a LONG before comparing.
        if (loaded.selected < 0 && row.choices[i].value == static_cast<LONG>(value)) loaded.selected = static_cast<int>(i);
      }
      if (loaded.selected < 0) {
        // The cell has to show something, so it shows the fallback item. Clearing matched lets
        // ApplyRow keep the model's value while that item stays selected.
        loaded.matched = false;
        loaded.selected = row.unmatched;
      }
      SetList(grid, row.row, items, loaded.selected);
      break;
    }
    case Cell::Check:
      loaded.selected = value != 0 ? 1 : 0;
      SetCheck(grid, row.column, row.row, QString::fromLatin1(row.caption ? row.caption : ""), value != 0, row.grey);
      break;
    default: break;
  }
  loaded_.Remember(row.tab, row.row, loaded, row.column);
}

void PageRun::ApplyRows(std::span<const Row> rows, Failure rowRule) {
  for (const Row& row : rows) {
    // A row's own rule overrides the one passed in. When the rule catches the failure, the loop
    // goes on with the next row; under Propagate it stops, with earlier rows already written.
    Run(row.failure.value_or(rowRule), [&] { ApplyRow(row); });
  }
}

void PageRun::ApplyRow(const Row& row) {
  IUnknown* subject = objects_.Of(row.subject);
  if (row.cell == Cell::Step) {
    row.step(subject);
    return;
  }
  if (row.write == Write::Never || !row.access.write) return;
  Spreadsheet& grid = Grid(row.tab);
  const LoadedCell* loaded = loaded_.Find(row.tab, row.row, row.column);
  double value = 0;
  switch (row.cell) {
    case Cell::List: {
      const int selected = Selected(grid, row.row);
      // A value the list cannot show stays unless the user chose an item.
      if (loaded && selected == loaded->selected && (!loaded->matched || row.write == Write::WhenChanged)) return;
      if (selected >= 0 && selected < static_cast<int>(row.choices.size())) {
        value = row.choices[selected].value;
      } else if (row.noItem) {
        value = *row.noItem;
      } else {
        return;
      }
      break;
    }
    case Cell::Check: {
      const bool checked = Checked(grid, row.column, row.row);
      if (row.write == Write::WhenChanged && loaded && loaded->selected == (checked ? 1 : 0)) return;
      value = checked ? 1 : 0;
      break;
    }
    case Cell::Float:
    case Cell::Integer:
    case Cell::Numeric: {
      const QString text = ValueText(grid, row.row);
      // Compares text, not numbers, because the shown text may be rounded to seven digits and
      // writing it back would alter an untouched value. Retyping "2.5" as "2.50" counts as a
      // change.
      if (row.write == Write::WhenChanged && loaded && loaded->text == text) return;
      const double typed = LeadingNumber(text);
      value = row.access.single ? SingleNumber(typed) : WholeNumber(typed);
      // Runs after the conversion, so the limit sees the number about to be written, and its
      // result is written as it stands.
      if (row.limit) value = row.limit(subject, value);
      break;
    }
    default: return;
  }
  row.access.write(subject, value);
}

}  // namespace lumetra::properties
