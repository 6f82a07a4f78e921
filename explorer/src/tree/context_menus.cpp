/*
 * Turns the kind of a model object into the context menu and the help topic the tree offers for
 * it, by scanning fixed tables for the first matching row. A kind is either an object kind or, for
 * otCollection, a collection kind, and the two are kept apart throughout: by two key columns in
 * the menu table, by two separate tables for the topics. Menu entries take their status bar
 * prompts from kPrompts while the menu table is being built, so a lookup returns finished items. A
 * kind without a row gives nullopt, not an error.
 */
#include "tree/context_menus.h"

#include <algorithm>
#include <array>

#include "tree/tree_commands.h"

namespace explorer::tree {
namespace {

using ui::MenuItem;

constexpr UINT kSeparator = 0;
// Fills whichever key of a MenuRow does not apply. The lookup compares it like a real kind, so it
// must stay different from the values of the object and collection kinds in the table.
constexpr LONG kNotCollection = -1;

// A row is keyed by the pair of kinds: one of them is real and the other is kNotCollection.
// Setting both to real kinds would make the row unreachable, because ContextMenuOf always searches
// with one side set to kNotCollection.
struct MenuRow {
  LONG objectType;      // kNotCollection for collections, which CollectionType picks
  LONG collectionType;  // kNotCollection for objects
  ContextMenu menu;
};

// The status bar's prompts of the tree's commands; a command not listed has none.
struct PromptRow {
  UINT command;
  const char* prompt;
};
// Prompts hang on the command, not on the menu, so a command shared by several menus shows the
// same prompt in each. kDeleteExpansion, for example, serves analog inputs and outputs, digital
// I/O, timers and counters with one text.
constexpr PromptRow kPrompts[] = {
    {cmd::kNewAcquisition, "Add an Acquisition node"},
    {cmd::kImportAcquisition, "Read in a save acquisition"},
    {cmd::kExportAcquisition, "Save this aquisition's configuration to an XML file"},
    {cmd::kDeleteExpansion, "Remove this device"},
    {cmd::kDeleteDevice, "Remove this device"},
    {cmd::kDeleteAcquisition, "Remove this acquistion node"},
    {cmd::kAddInstalledHardware, "Add a device to the acquisition"},
    {cmd::kAddAnalogOutput, "Add an analog output "},
    {cmd::kDeviceProperties, "Show properties for this device"},
    {cmd::kAcquisitionProperties, "Displays properties for this node"},
    {cmd::kRateProperties, "Change the current scan rate setting"},
    {cmd::kChangeStopEvent, "Display Stop event properties"},
    {cmd::kChangeStartEvent, "Display Start event properties"},
};

// Looks the command up in kPrompts and copies the prompt of the first match. With no match the
// item keeps its default prompt: kDeviceProperties gets "Show properties for this device", while
// kHelp has no row and is left as constructed.
MenuItem Item(UINT command, const char* text) {
  MenuItem item{command, text, true};
  const auto row = std::find_if(std::begin(kPrompts), std::end(kPrompts),
                                [command](const PromptRow& entry) { return entry.command == command; });
  if (row != std::end(kPrompts)) item.prompt = row->prompt;
  return item;
}
// Built directly instead of through Item, since command 0 stands for no command and has no prompt
// to look up.
MenuItem Separator() { return MenuItem{kSeparator, {}, true}; }
MenuItem Help() { return Item(cmd::kHelp, "Quendo Help"); }

// The table is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid. It cannot be constexpr like the other tables because its rows own
// vectors. Row order has no effect as long as no two rows share the same key pair; otherwise the
// earlier one wins. otStop, otStart and otRange have help topics but no row here, so they get no
// menu.
const std::vector<MenuRow>& MenuRows() {
  static const std::vector<MenuRow> rows{
      {otSystem, kNotCollection,
       {234, "Sys", {Item(cmd::kNewAcquisition, "New Acquisition"), Item(cmd::kImportAcquisition, "Import Acquisition"),
                     Separator(), Item(cmd::kRefresh, "Refresh"), Help()}}},
      {otDevice, kNotCollection,
       {177, "DEVICE", {Item(cmd::kAddDeviceToScanList, "Add To Scan List"), Item(cmd::kDeleteDevice, "Delete"),
                        Item(cmd::kDeviceProperties, "Properties"), Help()}}},
      {otAI, kNotCollection,
       {145, "Delete", {Item(cmd::kAddExpansionToScanList, "Add To Scan List"), Separator(),
                        Item(cmd::kDeleteExpansion, "Delete"), Separator(),
                        Item(cmd::kExpansionProperties, "Properties"), Help()}}},
      {otDIO, kNotCollection,
       {145, "Delete", {Item(cmd::kAddExpansionToScanList, "Add To Scan List"), Separator(),
                        Item(cmd::kDeleteExpansion, "Delete"), Separator(),
                        Item(cmd::kExpansionProperties, "Properties"), Help()}}},
      {otAO, kNotCollection,
       {264, "AOs", {Item(cmd::kDeleteExpansion, "Delete"), Item(cmd::kExpansionProperties, "Properties"), Help()}}},
      {otInputChannel, kNotCollection,
       {148, "AnyChannel", {Item(cmd::kAddChannelToScanList, "Add to Scan List"),
                            Item(cmd::kChannelProperties, "Properties"), Help()}}},
      {otOutputChannel, kNotCollection, {248, "AO", {Item(cmd::kOutputChannelProperties, "Properties"), Help()}}},
      {otPort, kNotCollection,
       {251, "DIG", {Item(cmd::kAddPortToScanList, "Add To Scan List"), Separator(),
                     Item(cmd::kPortProperties, "Properties"), Help()}}},
      {otCounterChannel, kNotCollection,
       {256, "CTR", {Item(cmd::kAddCounterChannelToScanList, "Add to Scan List"),
                     Item(cmd::kCounterChannelProperties, "Properties"), Help()}}},
      {otAcq, kNotCollection,
       {136, "ACQ", {Item(cmd::kExportAcquisition, "Export Acquisition"), Item(cmd::kDeleteAcquisition, "Delete"),
                     Separator(), Item(cmd::kAcquisitionProperties, "Properties"), Help()}}},
      {otConfig, kNotCollection, {143, "Rate", {Item(cmd::kRateProperties, "Properties"), Help()}}},
      {otDataStore, kNotCollection, {282, "DataStore", {Item(cmd::kDataStoreProperties, "Properties"), Help()}}},
      {otTimerOutput, kNotCollection,
       {265, "atimer", {Item(cmd::kTimerStart, "Start"), Item(cmd::kTimerStop, "Stop"),
                        Item(cmd::kDeleteExpansion, "Delete"), Separator(), Item(cmd::kTimerProperties, "Properties"),
                        Help()}}},
      {otCounter, kNotCollection,
       {263, "Counter", {Item(cmd::kAddCounterToScanList, "Add to Scan List"), Item(cmd::kDeleteExpansion, "Delete"),
                         Item(cmd::kExpansionProperties, "Properties"), Help()}}},
      {kNotCollection, ctDevices,
       {284, "Devices", {Item(cmd::kAddInstalledHardware, "Add Installed System Hardware"),
                         Item(cmd::kAddSimulatedHardware, "Add Simulated Hardware"), Help()}}},
      {kNotCollection, ctAnalogInputs, {137, "Add Analog Input", {Item(cmd::kAddInput, "Add Input"), Help()}}},
      {kNotCollection, ctAnalogOutputs,
       {215, "Analog Output", {Item(cmd::kAddAnalogOutput, "Add Analog Output"), Help()}}},
      {kNotCollection, ctTimerOutputs, {185, "AddTimer", {Item(cmd::kAddTimer, "Add Timer"), Help()}}},
      {kNotCollection, ctCounters, {182, "COUNTER", {Item(cmd::kAddCounter, "Add Counter"), Help()}}},
      {kNotCollection, ctDigitalIOs, {181, "DIG", {Item(cmd::kAddDigitalIO, "Add Digital I/O"), Help()}}},
      {kNotCollection, ctStops, {187, "AcqStops", {Item(cmd::kChangeStopEvent, "Change Stop Event"), Help()}}},
      {kNotCollection, ctStarts, {188, "AcqStarts", {Item(cmd::kChangeStartEvent, "Change Start Event"), Help()}}},
  };
  return rows;
}

// The kind is a plain LONG so that one row type can hold object kinds as well as collection kinds.
// Once stored, the number no longer tells which of the two it was, which is why the rows must not
// be merged into one table.
struct TopicRow {
  LONG kind;
  std::string_view topic;
};

// std::array deduces its element type and length from the rows, so a new one needs no count to be
// adjusted, but it must spell out TopicRow. otCollection has no row: a collection's topic depends
// on its collection kind and comes from kCollectionTopics.
constexpr std::array kObjectTopics{
    TopicRow{otSystem, "Reference/Objects/VyxSystem.htm"},
    TopicRow{otDevice, "Reference/Objects/Device.htm"},
    TopicRow{otAI, "Reference/Objects/AnalogInput.htm"},
    TopicRow{otAO, "Reference/Objects/AnalogOutput.htm"},
    TopicRow{otDIO, "Reference/Objects/DigitalIO.htm"},
    TopicRow{otInputChannel, "Reference/Objects/InputChannel.htm"},
    TopicRow{otOutputChannel, "Reference/Objects/OutputChannel.htm"},
    TopicRow{otPort, "Reference/Objects/Port.htm"},
    TopicRow{otCounterChannel, "Reference/Objects/CounterChannel.htm"},
    TopicRow{otStop, "Reference/Objects/Stop.htm"},
    TopicRow{otStart, "Reference/Objects/Start.htm"},
    TopicRow{otRange, "Reference/Objects/Range.htm"},
    TopicRow{otAcq, "Reference/Objects/Acq.htm"},
    TopicRow{otConfig, "Reference/Objects/Config.htm"},
    TopicRow{otDataStore, "Reference/Objects/DataStore.htm"},
    TopicRow{otTimerOutput, "Reference/Objects/TimerOutput.htm"},
    TopicRow{otCounter, "Reference/Objects/Counter.htm"},
};

constexpr std::array kCollectionTopics{
    TopicRow{ctDevices, "Reference/Objects/Devices.htm"},
    TopicRow{ctAnalogInputs, "Reference/Objects/AnalogInputs.htm"},
    TopicRow{ctAnalogOutputs, "Reference/Objects/AnalogOutputs.htm"},
    TopicRow{ctTimerOutputs, "Reference/Objects/TimerOutputs.htm"},
    TopicRow{ctCounters, "Reference/Objects/Counters.htm"},
    TopicRow{ctDigitalIOs, "Reference/Objects/DigitalIOs.htm"},
    TopicRow{ctStops, "Reference/Objects/Stops.htm"},
    TopicRow{ctStarts, "Reference/Objects/Starts.htm"},
};

// A template because the two topic tables differ in length, 17 and 8 rows, and are therefore
// different types. The returned view points at a string literal and stays valid after the call.
template <class Rows>
std::optional<std::string_view> TopicIn(const Rows& rows, LONG kind) {
  const auto row = std::find_if(rows.begin(), rows.end(), [kind](const TopicRow& entry) { return entry.kind == kind; });
  if (row == rows.end()) return std::nullopt;
  return row->topic;
}

}  // namespace

// Reduces the arguments to the key pair used by the table, then compares both halves.
// (otCollection, ctStops) searches for (-1, ctStops) and finds the "AcqStops" menu; (otPort,
// ctStops) searches for (otPort, -1) and finds the port menu, because `collection` is ignored for
// anything but otCollection. The menu is returned as a copy, so a caller may alter its items
// without changing the table.
std::optional<ContextMenu> ContextMenuOf(ObjectType object, CollectionType collection) {
  const bool isCollection = object == otCollection;
  const LONG objectKey = isCollection ? kNotCollection : object;
  const LONG collectionKey = isCollection ? collection : kNotCollection;
  for (const MenuRow& row : MenuRows()) {
    if (row.objectType == objectKey && row.collectionType == collectionKey) return row.menu;
  }
  return std::nullopt;
}

std::optional<std::string_view> HelpTopicOf(ObjectType object) { return TopicIn(kObjectTopics, object); }

// Meant for items whose object kind is otCollection; passing an object kind's number here would be
// matched against collection kinds.
std::optional<std::string_view> HelpTopicOfCollection(CollectionType collection) {
  return TopicIn(kCollectionTopics, collection);
}

}  // namespace explorer::tree
