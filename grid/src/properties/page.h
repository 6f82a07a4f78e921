// The descriptions the properties pages are made of. A Row says where a
// value stands (tab and row), what it shows (label, kind of cell, list items
// with the model value of each), where it comes from and goes to (a property
// of the channel, its card or its device), its help text and when it is
// written. A Page says which rows it has and everything around them: the
// title, the tabs it makes selectable or not, the card identification rows,
// "Apply to all" and stepping, how its load and apply end on a failure, and
// whether the device's Main Unit tab follows. Logic that no table can say
// (start and stop lists, a port's direction, the timer) is a page's hook.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <span>

#include "model_access.h"
#include "page_objects.h"
#include "page_surface.h"

namespace lumetra::properties {

class PageRun;

// The kinds of value cell.
enum class Cell {
  Text,      // read-only text, not read back
  Float,     // editable decimal number
  Integer,   // editable whole number
  Numeric,   // editable text of a number
                // (the property's type decides how a typed number is narrowed)
  List,      // list of choices: the item of the model value
  Check,     // check box: 1 or 0
  Button,    // a button in the label column, not read back
  Step,      // no cell: a call (Update, Start) made at its place in the apply order
};

// One item of a list and the model value it stands for.
struct Choice {
  const char* text;
  LONG value;
};

// When an apply writes a row.
enum class Write {
  Always,       // on every apply, changed or not
  WhenChanged,  // only when the user changed the cell
  Never,
};

// How a routine ends on a failure.
enum class Failure {
  Raise,       // the error event, and the routine stops
  RaiseGoOn,   // the error event, and the routine goes on with its next step
  Skip,        // the failing step is left out silently and the routine goes on
  Propagate,   // to the dialog's handler boundary
  MessageBox,  // a message box with the error's description, and the routine stops
};

struct Row {
  int tab = kChannelTab;
  int row = 1;
  const char* label = "";         // nullptr: the label cell is left as it is
  int column = 2;                 // check boxes: the column of the box
  Cell cell = Cell::Text;
  Subject subject = Subject::Object;
  Access access{};
  std::span<const Choice> choices{};
  int unmatched = -1;             // the item shown for a model value without one; -1 none
  std::optional<LONG> noItem{};   // written when no item is selected; none writes nothing
  const char* help = nullptr;
  Write write = Write::Always;
  QString (*text)(const PageObjects&) = nullptr;     // read-only texts that are not a number
  double (*limit)(IUnknown*, double) = nullptr;      // what a typed number becomes before it is written
  Action step = nullptr;                             // Cell::Step
  const char* caption = nullptr;                     // check box and button cells
  const char* unreadable = nullptr;                  // shown when the value cannot be read
  std::optional<Failure> failure{};                  // this row's own rule when its write fails
  bool grey = false;                                 // button-face background
};

// Where the title comes from.
enum class Title {
  Fixed,        // `titleText` as it stands
  ObjectName,   // the object's Name
  ParentIndex,  // the parent's Name, `titleText` (" Channel", " Port"), a blank and the object's Index
};

// The Expansion tab's card identification rows, by the kind of parent. A
// Tremolux module names its type, "Expansion Port" and its place in the
// unit's expansion chain.
enum class Ident { None, AnalogInput, AnalogOutput, DigitalIO, TremoluxModule };

enum class TabRule { Leave, Selectable, NotSelectable };

struct IdentRows {
  Ident kind = Ident::None;
  int type = 1, base = 2, secondary = 3;  // their rows
  bool help = true;
  bool values = true;  // false: the address cells are made read-only but left blank
  const char* typeHelp = nullptr;  // the Type row's help text; none: the kind's own
};

struct Page {
  const char* name;
  Title title = Title::ParentIndex;
  const char* titleText = " Channel";
  std::array<TabRule, 3> tabs{TabRule::Leave, TabRule::Leave, TabRule::Leave};
  IdentRows ident{};
  std::span<const Row> rows{};
  const char* applyAllNoun = nullptr;  // " channels", " ports"; none: not shown
  bool stepping = false;
  int clearChannelFrom = 0;    // ClearRows on the Channel tab from this row; 0 none
  int clearExpansionFrom = 0;  // the same on the Expansion tab
  bool clearsHelp = true;      // the page empties the help texts before registering its own
  Failure load = Failure::Propagate;
  Failure apply = Failure::Raise;
  bool device = true;  // the Main Unit tab follows
  // Logic beyond the rows, run after them.
  void (*loadHook)(PageRun&) = nullptr;
  void (*applyHook)(PageRun&) = nullptr;
};

}  // namespace lumetra::properties
