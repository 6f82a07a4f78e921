// The Available Expansion Locations dialog on devices of the model: its lists
// are the device's catalogues (supported types, free places), and what it
// answers adds the expansion where the user chose.
#include <QComboBox>
#include <QPushButton>

#include <set>
#include <utility>

#include "com/ccomvariant.h"
#include "dialogs/expansion_locations_dialog.h"
#include "explorer_machine.h"
#include "quendo/analog_io.h"
#include "quendo/catalogues.h"
#include "testing/text_fits.h"

namespace {

using explorer::ExpansionKind;
using explorer_test::ExplorerMachine;

// A copy of what the three lists show, taken by Read in one go so that a test can compare whole
// lists with the names NamesOf reads from the model. The enabled state is kept for the primary and
// secondary lists alone, the two that some kinds leave unused.
struct Lists {
  QStringList type, primary, secondary;
  bool primaryEnabled, secondaryEnabled;
};

// The dialog's controls are found by object name, which is the control id in decimal: 1105 is the
// type list, 1101 the primary list, 1102 the secondary one. The result is dereferenced at once, so
// the id must belong to a combo box of this dialog.
QComboBox& ListOf(QDialog& dialog, int id) { return *dialog.findChild<QComboBox*>(QString::number(id)); }

QStringList Entries(const QComboBox& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
  return texts;
}

// The values are given in the order of the members of Lists, so a member moved there must be moved
// here too.
Lists Read(QDialog& dialog) {
  return {Entries(ListOf(dialog, 1105)), Entries(ListOf(dialog, 1101)), Entries(ListOf(dialog, 1102)),
          ListOf(dialog, 1101).isEnabled(), ListOf(dialog, 1102).isEnabled()};
}

// Id 1 is OK and id 2 is Cancel, as the results ui::IDOK and ui::IDCANCEL checked by the tests
// show.
void Click(QDialog& dialog, int id) { dialog.findChild<QPushButton*>(QString::number(id))->click(); }

// Picks entry `index` of a list as the user does, which runs its change handler.
void Choose(QDialog& dialog, int id, int index) {
  QComboBox& list = ListOf(dialog, id);
  list.setCurrentIndex(index);
  // Qt emits activated only for a user's own pick, not for setCurrentIndex, so the signal is sent
  // by hand.
  emit list.activated(index);
}

// Reads the names in catalogue order, so the result can be compared directly with a list's
// entries. Failures are reported with EXPECT because ASSERT returns without a value and does not
// compile in a function that returns one.
template <class Coll>
QStringList NamesOf(Coll* coll) {
  LONG count = 0;
  EXPECT_EQ(coll->get_Count(&count), S_OK);
  QStringList names;
  // The model's collections count from 1, so the last item is at `count` itself, while the
  // dialog's lists count from 0.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<typename Coll::ItemType> item;
    EXPECT_EQ(coll->get_Item(i, &item), S_OK);
    CComBSTR name;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    names << QString::fromStdString(name.ToUtf8());
  }
  return names;
}

class ExpansionLocations : public ExplorerMachine {
 protected:
  // Every (base channel, module position) the dialog offers for the first
  // analog-input type, walked through its lists as a user would.
  std::set<std::pair<LONG, LONG>> OfferedAnalogInputPlaces(IDevice* device) {
    std::set<std::pair<LONG, LONG>> places;
    // This replaces the script the test set before, so a test that needs its own again must set it
    // after this call. The type list is left as it opens, on its first entry.
    services_.dialogRunner->script = [&](QDialog& dialog) {
      QComboBox& primary = ListOf(dialog, 1101);
      for (int p = 0; p < primary.count(); ++p) {
        // The channel is chosen before the secondary list is read, because the positions listed
        // there are those of the chosen channel.
        Choose(dialog, 1101, p);
        QComboBox& secondary = ListOf(dialog, 1102);
        for (int s = 0; s < secondary.count(); ++s) {
          places.emplace(primary.itemData(p).value<LONG>(), secondary.itemData(s).value<LONG>());
        }
      }
    };
    // The answer is dropped: only the pairs gathered by the script matter here.
    explorer::RunExpansionLocationsDialog(device, ExpansionKind::AnalogInput);
    return places;
  }
};

TEST_F(ExpansionLocations, AnalogInputListsTheSupportedTypesAndTheFreePlacesAndAnswersTheChoice) {
  const CComPtr<IDevice> device = AddDevice(dtPelmora2000);
  ASSERT_TRUE(device);
  CComPtr<ISupportedAnalogInputs> types;
  ASSERT_EQ(device->get_SupportedAnalogInputs(&types), S_OK);
  CComPtr<ISupportedAnalogInput> firstType;
  ASSERT_EQ(types->get_Item(1, &firstType), S_OK);
  AnalogInputType type{};
  ASSERT_EQ(firstType->get_AnalogInputType(&type), S_OK);
  CComPtr<IAvailableBaseChannels> channels;
  ASSERT_EQ(device->get_AvailableBaseChannels(&channels), S_OK);
  // The catalogue is given the type before it is read, so the names and the first channel below
  // are the ones for that type.
  ASSERT_EQ(channels->put_AnalogIOType(static_cast<AnalogIOType>(type)), S_OK);
  const QStringList baseChannels = NamesOf(channels.Get());
  ASSERT_FALSE(baseChannels.isEmpty());
  CComPtr<IBaseChannel> firstChannel;
  ASSERT_EQ(channels->get_Item(1, &firstChannel), S_OK);
  DeviceBaseChannel firstBase{};
  ASSERT_EQ(firstChannel->get_BaseChannel(&firstBase), S_OK);
  CComPtr<IAvailableModulePositions> positions;
  ASSERT_EQ(firstChannel->get_AvailableModulePositions(&positions), S_OK);
  const QStringList modulePositions = NamesOf(positions.Get());

  services_.dialogRunner->script = [&](QDialog& dialog) {
    const Lists lists = Read(dialog);
    EXPECT_EQ(lists.type, NamesOf(types.Get()));
    // The expected channels and positions were read for item 1 of the catalogue, so they match
    // only if the dialog opens on entry 0.
    EXPECT_EQ(ListOf(dialog, 1105).currentIndex(), 0);
    EXPECT_EQ(lists.primary, baseChannels);
    EXPECT_TRUE(lists.primaryEnabled);
    EXPECT_EQ(lists.secondary, modulePositions.isEmpty() ? QStringList{"Empty"} : modulePositions);
    EXPECT_TRUE(test_support::SaveScreenshot(dialog, explorer_test::Artifact("expansion_locations_dialog.png")));
    test_support::ExpectTextFits(dialog, QStringLiteral("expansion_locations_dialog.png"));
    // OK is pressed with no list touched, so the answer must be the first type and the first base
    // channel.
    Click(dialog, 1);
  };
  const explorer::ExpansionLocationChoice choice =
      explorer::RunExpansionLocationsDialog(device, ExpansionKind::AnalogInput);
  EXPECT_EQ(services_.dialogRunner->titles, std::vector<std::string>{"Available Expansion Locations"});
  ASSERT_EQ(choice.result, ui::IDOK);
  EXPECT_EQ(choice.selType, type);
  EXPECT_EQ(choice.primary, firstBase);

  // The caller adds the expansion there; the dialog then no longer offers that place.
  const auto before = OfferedAnalogInputPlaces(device);
  // Without this check, a place that was never offered would pass below as one no longer offered.
  ASSERT_TRUE(before.count({choice.primary, choice.secondary}));
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(static_cast<AnalogInputType>(choice.selType), static_cast<DeviceBaseChannel>(choice.primary),
                        CComVariant(choice.secondary), &input),
            S_OK);
  const auto after = OfferedAnalogInputPlaces(device);
  EXPECT_FALSE(after.count({choice.primary, choice.secondary}));
  // Fewer pairs are asked for, not exactly one fewer, so an add that uses up more than one place
  // passes as well.
  EXPECT_LT(after.size(), before.size());
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

TEST_F(ExpansionLocations, TimersAndCountersLeaveTheirUnusedListsEmptyAndDisabled) {
  const CComPtr<IDevice> device = AddDevice(dtPelmora2000);
  ASSERT_TRUE(device);
  CComPtr<IAvailableTimerPositions> timers;
  ASSERT_EQ(device->get_AvailableTimerPositions(&timers), S_OK);
  CComPtr<ITimerPosition> firstTimer;
  ASSERT_EQ(timers->get_Item(1, &firstTimer), S_OK);
  DeviceTimerPosition timer{};
  ASSERT_EQ(firstTimer->get_TimerPosition(&timer), S_OK);

  services_.dialogRunner->script = [&](QDialog& dialog) {
    const Lists lists = Read(dialog);
    // For a timer the first list holds the free positions, so selType below is a
    // DeviceTimerPosition and not an input type.
    EXPECT_EQ(lists.type, NamesOf(timers.Get()));
    EXPECT_TRUE(lists.primary.isEmpty());
    EXPECT_TRUE(lists.secondary.isEmpty());
    EXPECT_FALSE(lists.primaryEnabled);
    EXPECT_FALSE(lists.secondaryEnabled);
    Click(dialog, 1);
  };
  explorer::ExpansionLocationChoice choice = explorer::RunExpansionLocationsDialog(device, ExpansionKind::Timer);
  EXPECT_EQ(choice.result, ui::IDOK);
  EXPECT_EQ(choice.selType, timer);
  // -1 is the answer for a list that the kind does not use.
  EXPECT_EQ(choice.primary, -1);
  EXPECT_EQ(choice.secondary, -1);

  // A counter uses the primary list as well, so only the secondary one stays empty and answers -1.
  services_.dialogRunner->script = [&](QDialog& dialog) {
    const Lists lists = Read(dialog);
    EXPECT_FALSE(lists.type.isEmpty());
    EXPECT_FALSE(lists.primary.isEmpty());
    EXPECT_TRUE(lists.secondary.isEmpty());
    EXPECT_FALSE(lists.secondaryEnabled);
    Click(dialog, 1);
  };
  choice = explorer::RunExpansionLocationsDialog(device, ExpansionKind::Counter);
  EXPECT_EQ(choice.result, ui::IDOK);
  EXPECT_EQ(choice.secondary, -1);
  EXPECT_NE(choice.primary, -1);
}

TEST_F(ExpansionLocations, APlaceWithEveryModulePositionTakenShowsEmptyAndRefusesOk) {
  const CComPtr<IDevice> device = AddDevice(dtPelmora2000);
  ASSERT_TRUE(device);
  // The first supported input type that puts several modules on one base channel.
  CComPtr<ISupportedAnalogInputs> types;
  ASSERT_EQ(device->get_SupportedAnalogInputs(&types), S_OK);
  LONG typeCount = 0, typeIndex = 0, limit = 0;
  ASSERT_EQ(types->get_Count(&typeCount), S_OK);
  AnalogInputType type{};
  // The loop ends at the first type with a limit of 2 or more and leaves its values in place:
  // limits of 1, 1 and 4 end it with `limit` 4 and `typeIndex` 2.
  for (LONG i = 1; i <= typeCount && limit < 2; ++i) {
    CComPtr<ISupportedAnalogInput> candidate;
    ASSERT_EQ(types->get_Item(i, &candidate), S_OK);
    ASSERT_EQ(candidate->get_ModuleLimit(&limit), S_OK);
    ASSERT_EQ(candidate->get_AnalogInputType(&type), S_OK);
    typeIndex = i - 1;
  }
  // The loop also ends when the types run out, and then `limit` is that of the last one.
  ASSERT_GE(limit, 2) << "the device offers a modular input type";
  CComPtr<IAvailableBaseChannels> channels;
  ASSERT_EQ(device->get_AvailableBaseChannels(&channels), S_OK);
  ASSERT_EQ(channels->put_AnalogIOType(static_cast<AnalogIOType>(type)), S_OK);
  CComPtr<IBaseChannel> first;
  ASSERT_EQ(channels->get_Item(1, &first), S_OK);
  DeviceBaseChannel full{};
  ASSERT_EQ(first->get_BaseChannel(&full), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  // Positions count from 0, so a limit of 4 fills 0, 1, 2 and 3.
  for (LONG position = 0; position < limit; ++position) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(type, full, CComVariant(position), &input), S_OK) << position;
  }

  bool refused = false;
  services_.dialogRunner->script = [&](QDialog& dialog) {
    Choose(dialog, 1105, static_cast<int>(typeIndex));
    QComboBox& primary = ListOf(dialog, 1101);
    // The channel is looked up by its stored value, wrapped as the LONG the list's data is read as
    // elsewhere; findData gives -1 when it is absent.
    const int fullIndex = primary.findData(QVariant::fromValue<LONG>(full));
    if (fullIndex < 0) {
      Click(dialog, 2);  // the full place is not offered at all: nothing to refuse
      refused = true;
      return;
    }
    Choose(dialog, 1101, fullIndex);
    EXPECT_EQ(Read(dialog).secondary, QStringList{"Empty"});
    Click(dialog, 1);
    // The result is read before Cancel is pressed, since Cancel rejects the dialog and would make
    // an accepted OK look refused.
    refused = dialog.result() != QDialog::Accepted;
    Click(dialog, 2);
  };
  const explorer::ExpansionLocationChoice choice =
      explorer::RunExpansionLocationsDialog(device, ExpansionKind::AnalogInput);
  EXPECT_TRUE(refused);
  EXPECT_EQ(choice.result, ui::IDCANCEL);
}

TEST_F(ExpansionLocations, ADeviceWithNothingOfTheKindSaysSoUnderItsNameAndCancels) {
  const CComPtr<IDevice> device = AddDevice(dtPelmora216);
  ASSERT_TRUE(device);
  CComBSTR name;
  ASSERT_EQ(device->get_Name(&name), S_OK);
  // No script is set, because the dialog is not expected to run.
  const explorer::ExpansionLocationChoice choice =
      explorer::RunExpansionLocationsDialog(device, ExpansionKind::DigitalIO);
  EXPECT_EQ(choice.result, ui::IDCANCEL);
  EXPECT_TRUE(services_.dialogRunner->titles.empty());  // it never showed
  // This must be an ASSERT, since the next line indexes the first box.
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  const ui::MessageBoxRequest& box = services_.messageBox->shown[0];
  EXPECT_EQ(box.text, "Sorry, No Digital I/O available for this device...");
  EXPECT_EQ(box.caption, name.ToUtf8());
  EXPECT_EQ(box.flags, ui::MB_OK | ui::MB_ICONINFORMATION);
}

}  // namespace
