/*
 * Fills the tree and the grid with fixed example data, without any acquisition object.
 * ShowSampleAcquisition builds the tree from one table, then adds a row for each channel of each
 * card in another. It shares AppendGridRow and the cell writers with the real fill, so sample rows
 * follow the same cell conventions. The column headers are not written here.
 */
#include "sample/sample_acquisition.h"

#include <QStringList>
#include <QTreeWidget>

#include <array>
#include <cstdint>

#include "grid/my_columns.h"
#include "grid/spreadsheet.h"
#include "rows/cell_kinds.h"
#include "rows/row_fill.h"

namespace lumetra {
namespace {

// The sample tree, in the order its nodes are added: text, parent (index into
// this table, -1 for the root), expanded.
struct SampleNode {
  const char* text;
  int parent;
  bool expanded;
};
// A parent has to stand before its children, because the tree is built in one pass and looks the
// parent up among the nodes already made. Inserting an entry shifts the indices after it, and the
// parent numbers have to follow.
constexpr std::array<SampleNode, 13> kSampleTree{{
    {"Simulated Acquisition Object (NOT REAL)", -1, true},
    {"Acquisition Configuration", 0, false},
    {"Acquisition Device Collection", 0, true},
    {"Ostrane2000 16 bit A/D", 2, true},
    {"Analog Inputs Collection", 3, true},
    {"Direct Input", 4, false},
    {"Pxm12 PGA Card", 4, false},
    {"Pxm4 ICP Card", 4, false},
    {"Pxm19 TC Card", 4, false},
    {"Analog Outputs Collection", 3, true},
    {"Digital I/Os Collection", 3, true},
    {"Counter Collection", 3, true},
    {"Timer Collection", 3, true},
}};

// The rows: a card name and its channel count.
struct SampleCard {
  const char* name;
  int channels;
};
// These counts give 16 + 2 + 15 = 33 rows: Pxm12 fills rows 1 to 16, Pxm4 rows 17 and 18, and
// Pxm19 rows 19 to 33.
constexpr std::array<SampleCard, 3> kSampleCards{{{"Pxm12", 16}, {"Pxm4", 2}, {"Pxm19", 15}}};

const QStringList kConditionItems{"Level Above", "Level Below", "Level Left", "Level Right"};

// The card is matched by name, so a renamed entry in kSampleCards falls through to the last list
// without an error. UnitsOf works the same way.
QStringList RangesOf(const QString& card) {
  if (card == "Pxm19") return {"Type T (-200 to 400 C)", "Type J (-100 to 700 C)"};
  if (card == "Pxm4") return {"-100 to 100mV", "-50 to 50mV", "-25 to 25mV"};
  return {"-5.0 to 5.0V", "-2.5 to 2.5V", "-1.25 to 1.25V", "-62.5 to 62.5mV"};
}

QStringList UnitsOf(const QString& card) {
  if (card == "Pxm19") return {"Degrees C", "Degrees F", "Degrees K", "Degrees R", "Degrees Purple"};
  return {"V", "mV", "Binary Counts", "Widgets"};
}

void WriteSampleText(Spreadsheet& sheet, MyColumns column, const QString& text) {
  DesignateColumn(sheet, column);
  sheet.SetText(text);
}

// Shows a condition with one parameter: a level, and a disabled hysteresis cell.
void WriteSampleCondition(Spreadsheet& sheet, MyColumns type, MyColumns enable, MyColumns level,
                          MyColumns hysteresis) {
  DesignateColumn(sheet, type);
  WriteComboBox(sheet, kConditionItems, 0);
  DesignateColumn(sheet, enable);
  WriteCheckBox(sheet, false);
  DesignateColumn(sheet, level);
  sheet.SetHorizontalAlignment(HorizontalAlignment::Right);
  sheet.SetCellType(CellType::Number);
  sheet.SetText(QStringLiteral("1.5"));
  DesignateColumn(sheet, hysteresis);
  DisableNumberCell(sheet, true);
}

// The cells of the designated row.
void FillSampleRow(Spreadsheet& sheet, const QString& card, int channel) {
  WriteSampleText(sheet, MyColumns::Name, QStringLiteral("Channel %1").arg(channel));
  DesignateColumn(sheet, MyColumns::Active);
  WriteCheckBox(sheet, true);
  DesignateColumn(sheet, MyColumns::Range);
  WriteComboBox(sheet, RangesOf(card), 0);
  WriteSampleText(sheet, MyColumns::Units, QStringLiteral("Volts"));
  DesignateColumn(sheet, MyColumns::Supported_Units);
  WriteComboBox(sheet, UnitsOf(card), 0);
  WriteSampleText(sheet, MyColumns::UserM_Value, QStringLiteral("1.0"));
  WriteSampleText(sheet, MyColumns::UserB_Value, QStringLiteral("0.0"));
  DesignateColumn(sheet, MyColumns::MXB_Enable);
  WriteCheckBox(sheet, true);
  WriteSampleCondition(sheet, MyColumns::Start_Type, MyColumns::Start_Enable, MyColumns::Start_Level,
                       MyColumns::Start_Hysteresis);
  WriteSampleCondition(sheet, MyColumns::Stop_Type, MyColumns::Stop_Enable, MyColumns::Stop_Level,
                       MyColumns::Stop_Hysteresis);
  WriteSampleText(sheet, MyColumns::Expansion, card);
  WriteSampleText(sheet, MyColumns::Main_Device, QStringLiteral("Ostrane2000"));
}

}  // namespace

void ShowSampleAcquisition(QTreeWidget& tree, Spreadsheet& sheet) {
  tree.clear();
  std::array<QTreeWidgetItem*, kSampleTree.size()> nodes{};
  for (std::size_t i = 0; i < kSampleTree.size(); ++i) {
    const SampleNode& sample = kSampleTree[i];
    // Each item is owned by its parent item or by the tree, so the raw pointers in `nodes` are for
    // lookup only and are never deleted here.
    nodes[i] = sample.parent < 0 ? new QTreeWidgetItem(&tree)
                                 : new QTreeWidgetItem(nodes[static_cast<std::size_t>(sample.parent)]);
    nodes[i]->setText(0, QString::fromLatin1(sample.text));
  }
  // A second pass, so that every node already has its children when it is expanded.
  for (std::size_t i = 0; i < kSampleTree.size(); ++i) nodes[i]->setExpanded(kSampleTree[i].expanded);

  // Starting at 0 makes the first append drop any rows the sheet still has.
  std::int32_t counter = 0;
  for (const SampleCard& card : kSampleCards) {
    // Channels are named from 0 although rows count from 1, so row 1 reads "Channel 0".
    for (int channel = 0; channel < card.channels; ++channel) {
      AppendGridRow(sheet, counter);
      FillSampleRow(sheet, QString::fromLatin1(card.name), channel);
    }
  }
}

}  // namespace lumetra
