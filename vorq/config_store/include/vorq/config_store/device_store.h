// The applet's image of the device configuration store: a table per family,
// the current device, and the operations that load, find, create, change,
// save and delete devices. Every change is written to the registry at once
// (a new device at its first save); the tables are rebuilt by loadDevices.
// Not thread-safe: one owner drives it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorq/config_store/device_list.h"
#include "vorq/config_store/device_record.h"
#include "vorq/config_store/device_types.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/store_result.h"

namespace vorq::config_store {

struct FamilyTable {
  std::int32_t count = 0;
  std::array<DeviceRecord, kSlotsPerFamily> slots;  // slot i: the key "<family>i"
};

class DeviceStore {
 public:
  DeviceStore();

  // Reads every family into the tables; keys that are not devices are left
  // alone (see loadProblems). Gives a counted key that lacks ExpPorts or
  // ParentAliasName the value (0, "Computer"). Clears the changed flag.
  // Answers the number of devices found plus one (the computer).
  int loadDevices();
  const std::vector<LoadProblem>& loadProblems() const { return problems_; }

  // Makes the device whose AliasName equals name exactly the current one;
  // false with the blank record current.
  bool findDeviceByName(std::string_view name);

  // Creates a device of the code in the lowest free slot of its family, with
  // the family's defaults and a default name no other device bears, and makes
  // it current; nothing is written until it is saved. A unit is attached to
  // the current device when that is a network unit, otherwise to the
  // computer. FamilyFull (kFamilyFullText), UnknownCode, TooManyChildren.
  StoreResult addDevice(std::int32_t code);

  // Takes a page's record as the current device and saves it. A network unit
  // passes a new AliasName, IpAddress and DMAChannel on to its children (and
  // saves them); a child takes its unit's address and Protocol 7. Refuses,
  // writing nothing, a record that recordProblem faults, one of another
  // family than the current device, or one whose AliasName another device
  // bears (NameClash, kNameClashText).
  StoreResult updateCurrentDevice(const DeviceRecord& record);

  // Writes the current device to its key, creating the key when needed. An
  // unknown code (badDeviceText) writes nothing; a failed value is reported
  // after the others have been written.
  StoreResult saveCurrentDevice();

  // Deletes the current device's key and frees its slot; the blank record
  // becomes current. A unit with children is refused (HasChildren,
  // kHasChildrenText).
  StoreResult removeDevice();

  // Deletes every device key of every family; the tables stay as they are
  // until the next loadDevices.
  StoreResult removeAllDevices();

  // Whether a device other than the current one bears its AliasName, without
  // regard to case.
  bool checkDeviceName() const;

  const DeviceRecord& currentDevice() const { return current_; }
  std::optional<Family> currentFamily() const { return currentFamily_; }
  int currentSlot() const { return currentSlot_; }  // -1: none
  // The code the current device was found or created with; a Vyxtherm
  // board's Vyxtherm code.
  std::int32_t currentType() const { return currentType_; }
  // Set by addDevice for a new Vyxtherm board, with its Vyxtherm code.
  bool vyxthermCreated() const { return vyxthermCreated_; }
  std::int32_t vyxthermCode() const { return vyxthermCode_; }

  const FamilyTable& familyTable(Family family) const;
  bool isConfigurationChanged() const { return changed_; }
  bool boardsChanged() const { return boardsChanged_; }
  // A board's resources were changed by hand (the ISA page's jumpers): the
  // next save advises a reboot, as adding a board does.
  void markBoardsChanged() { boardsChanged_ = true; }
  bool rebootAdvised() const { return rebootAdvised_; }

 private:
  FamilyTable& table(Family family);
  void makeCurrent(std::optional<Family> family, int slot, const DeviceRecord& record);
  bool nameTakenElsewhere(std::string_view name, Family family, int slot) const;
  bool hasChildren(std::string_view aliasName) const;
  int childCount(std::string_view aliasName) const;
  const DeviceRecord* findUnit(std::string_view aliasName) const;
  StoreResult passOnToChildren(const DeviceRecord& unit);
  StoreResult saveSlot(Family family, int slot, DeviceRecord record);

  std::array<FamilyTable, kFamilyCount> tables_;
  std::vector<LoadProblem> problems_;
  DeviceRecord current_;
  std::optional<Family> currentFamily_;
  int currentSlot_ = -1;
  std::int32_t currentType_ = -1;
  bool vyxthermCreated_ = false;
  std::int32_t vyxthermCode_ = 0;
  bool changed_ = false;
  bool boardsChanged_ = false;
  bool rebootAdvised_ = false;
};

}  // namespace vorq::config_store
