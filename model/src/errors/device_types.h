// Families of device models as sets of DeviceType bits, and the hardware
// API's device-type codes. A value that is not one model's bit (dtUnknown,
// a combination) is no member of any family.
#pragma once

#include "quendo/enums.h"
#include "wintypes/wintypes.h"

namespace quendo {

bool SupportsSlaveClock(LONG deviceType) noexcept;
bool IsPelmoraDevice(LONG deviceType) noexcept;
bool IsOstraneBoard(LONG deviceType) noexcept;
bool IsOstrane2000Board(LONG deviceType) noexcept;
bool IsPelmora2000Device(LONG deviceType) noexcept;
bool IsTremolux516Family(LONG deviceType) noexcept;
// A/D full scale of 10 V (callers use 10 instead of 5).
bool IsTenVoltDevice(LONG deviceType) noexcept;
bool IsFiveVoltDevice(LONG deviceType) noexcept;
bool IsKelthornDevice(LONG deviceType) noexcept;
bool IsVyxPcCard(LONG deviceType) noexcept;
// The bit shared by dtPelmora112 and dtTremolux516E counts as Tremolux here:
// code that sorts devices into families asks this first.
bool IsTremoluxDevice(LONG deviceType) noexcept;
bool IsSeries100Device(LONG deviceType) noexcept;
bool IsSeries200Device(LONG deviceType) noexcept;
// The "/2000 series": Ostrane/2000 boards, Pelmora/2000 units, Tqm40, Tqm41.
bool IsSeries2000Device(LONG deviceType) noexcept;

// The hardware API's device-type code to a DeviceType; dtUnknown when the
// code has no model.
DeviceType DeviceTypeFromCode(LONG code) noexcept;

}  // namespace quendo
