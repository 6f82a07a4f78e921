// The items of the free-place catalogues: module, counter and timer
// positions, and base channels and base addresses (each with its own
// catalogue of free module positions). An item is named after its value.
#pragma once

#include <atomic>
#include <string>

#include "base/collection.h"
#include "base/vyx_base.h"
#include "quendo/catalogues.h"

namespace quendo {

enum class PlaceKind { kBaseChannel, kBaseAddress, kModulePosition, kCounterPosition, kTimerPosition };

// The name of a place of that kind and value ("VyxChannel3", "Module Position 2", ...).
std::u16string PlaceName(PlaceKind kind, LONG value);

// What every place item shares: its value, which names it.
class PlaceValue {
 public:
  LONG Value() const noexcept { return value_.load(std::memory_order_relaxed); }

 protected:
  explicit PlaceValue(LONG initial) noexcept : value_(initial) {}
  ~PlaceValue() = default;
  // Stores `value` and names `self` after it.
  HRESULT Assign(VyxObject& self, PlaceKind kind, LONG value) noexcept;

 private:
  std::atomic<LONG> value_;
};

class ModulePosition final : public VyxBase<IModulePosition, _IIntModulePosition>, public PlaceValue {
 public:
  ModulePosition() : PlaceValue(dmpUnknown) {}
  const CLSID& ClassId() const noexcept override { return CLSID_ModulePosition; }
  HRESULT Init() override { return SetName(u"ModulePosition"); }
  HRESULT SetValue(LONG value) noexcept { return Assign(*this, PlaceKind::kModulePosition, value); }

  // IModulePosition, _IIntModulePosition
  HRESULT get_ModulePosition(DeviceModulePosition* position) override;
  HRESULT put_ModulePosition(DeviceModulePosition position) override { return SetValue(position); }
  HRESULT get_Index(LONG* index) override;
};

class AvailableModulePositions;

class CounterPosition final : public VyxBase<ICounterPosition, _IIntCounterPosition>, public PlaceValue {
 public:
  CounterPosition() : PlaceValue(dcpCounter0) {}
  const CLSID& ClassId() const noexcept override { return CLSID_CounterPosition; }
  HRESULT Init() override { return SetName(u"CounterPosition"); }
  HRESULT SetValue(LONG value) noexcept { return Assign(*this, PlaceKind::kCounterPosition, value); }

  HRESULT get_CounterPosition(DeviceCounterPosition* position) override;
  HRESULT put_CounterPosition(DeviceCounterPosition position) override { return SetValue(position); }
  HRESULT get_Index(LONG* index) override;
};

class TimerPosition final : public VyxBase<ITimerPosition, _IIntTimerPosition>, public PlaceValue {
 public:
  TimerPosition() : PlaceValue(dtpUnknown) {}
  const CLSID& ClassId() const noexcept override { return CLSID_TimerPosition; }
  HRESULT Init() override { return SetName(u"TimerPosition"); }
  HRESULT SetValue(LONG value) noexcept { return Assign(*this, PlaceKind::kTimerPosition, value); }

  // ITimerPosition, _IIntTimerPosition
  HRESULT get_TimerPosition(DeviceTimerPosition* position) override;
  HRESULT put_TimerPosition(DeviceTimerPosition position) override { return SetValue(position); }
  HRESULT get_Index(LONG* index) override;
};

// A base channel or base address: a place with module positions of its own.
class PlaceWithModules : public PlaceValue {
 public:
  AvailableModulePositions* ModulePositions() const noexcept;

 protected:
  explicit PlaceWithModules(LONG initial) noexcept : PlaceValue(initial) {}
  ~PlaceWithModules();
  // Creates the item's own AvailableModulePositions (parent: `self`).
  HRESULT CreateModulePositions(IUnknown* self) noexcept;
  HRESULT CopyModulePositions(IAvailableModulePositions** positions) const noexcept;
  void ReleaseModulePositions() noexcept;

 private:
  CComPtr<IUnknown> positions_;  // the AvailableModulePositions' identity
};

class BaseChannel final : public VyxBase<IBaseChannel, _IIntBaseChannel>, public PlaceWithModules {
 public:
  BaseChannel() : PlaceWithModules(dbcUnknown) {}
  const CLSID& ClassId() const noexcept override { return CLSID_BaseChannel; }
  HRESULT Init() override { return CreateModulePositions(GetUnknown()); }
  HRESULT SetValue(LONG value) noexcept { return Assign(*this, PlaceKind::kBaseChannel, value); }

  // IBaseChannel, _IIntBaseChannel
  HRESULT get_BaseChannel(DeviceBaseChannel* channel) override;
  HRESULT get_AvailableModulePositions(IAvailableModulePositions** positions) override {
    return CopyModulePositions(positions);
  }
  HRESULT get_Index(LONG* index) override;
  HRESULT put_BaseChannel(DeviceBaseChannel channel) override { return SetValue(channel); }

 protected:
  void FinalRelease() noexcept override { ReleaseModulePositions(); }
};

class BaseAddress final : public VyxBase<IBaseAddress, _IIntBaseAddress>, public PlaceWithModules {
 public:
  BaseAddress() : PlaceWithModules(dbaUnknown) {}
  const CLSID& ClassId() const noexcept override { return CLSID_BaseAddress; }
  HRESULT Init() override { return CreateModulePositions(GetUnknown()); }
  HRESULT SetValue(LONG value) noexcept { return Assign(*this, PlaceKind::kBaseAddress, value); }

  // IBaseAddress, _IIntBaseAddress
  HRESULT get_BaseAddress(DeviceBaseAddress* address) override;
  HRESULT get_AvailableModulePositions(IAvailableModulePositions** positions) override {
    return CopyModulePositions(positions);
  }
  HRESULT get_Index(LONG* index) override;
  HRESULT put_BaseAddress(DeviceBaseAddress address) override { return SetValue(address); }

 protected:
  void FinalRelease() noexcept override { ReleaseModulePositions(); }
};

}  // namespace quendo
