// Conversions of the hardware API library: raw readings of thermocouple and
// RTD cards into temperatures, and zero compensation against a shorted input.
//
// Raw readings are what a transfer delivers: `scans` hardware scans of
// `readingsPerScan` 16-bit readings each, scan after scan; a position names a
// reading within a scan. Signed readings are counts of a bipolar range
// (32767 = full scale); a cold-junction sensor reading is taken unsigned,
// 0 .. 65535 standing for -50 .. +50 degC. Temperatures come out in tenths
// of a degree Celsius, scan-major: the value of input j in output row k is
// at k x (inputs) + j. Every function answers 0 or a library error number.
#pragma once

#include "wintypes/wintypes.h"

#define VORQ_API __attribute__((visibility("default")))

// Library error numbers of these functions.
inline constexpr LONG VORQ_ERROR_BAD_PARAMETER = 16;  // a position, count, code or buffer is not usable
inline constexpr LONG VORQ_ERROR_CONVERSION = 39;     // some reading is outside the convertible range

// Written in place of a temperature that could not be converted.
inline constexpr SHORT VORQ_TEMPERATURE_INVALID = -32768;

extern "C" {

// Subtracts, in every scan, the reading at `shortedPosition` (a shorted
// input read at the same gain: the amplifier's zero) from the `count`
// readings that start at `firstPosition`. Readings are signed; a difference
// beyond the 16-bit range stays at its limit.
VORQ_API LONG vyxCompensateZero(DWORD readingsPerScan, DWORD shortedPosition, DWORD firstPosition, DWORD count,
                                WORD* readings, DWORD scans);

// Converts `thermocoupleCount` thermocouple readings per scan, found right
// after the cold-junction reading at `coldJunctionPosition`, into
// temperatures: the cold junction's emf is added to each reading's and the
// sum goes through the ITS-90 inverse of the type.
//  typeCode   9-17 (Pxm19/Pxm52), 18-26 (Kelthorn), 27-35 (Pxm81 to Pxm90):
//             types J, K, T, E, N28, N14, S, R, B of that card family; 36:
//             the readings are cold-junction sensors and give their own
//             temperature. A count of 32767 stands for this many mV:
//                            J   K   T   E   N28 N14 S   R   B
//               Pxm19/52     50  50  25  100 20  50  20  25  20
//               Kelthorn     50  50  25  100 50  50  25  25  25
//               Pxm81-90     50  50  25  50  25  50  25  25  25
//  bipolar    nonzero: signed readings; zero: unipolar readings (the signed
//             count plus full scale, 0 .. twice the span).
//  average    scans averaged into one output row (0 or 1: one row per scan).
//  temperatureCount  at least thermocoupleCount x (scans / average).
// A reading whose emf lies outside the type's range, or that sits at the
// converter's limit, gives VORQ_TEMPERATURE_INVALID and the call answers
// VORQ_ERROR_CONVERSION once all readings are done.
VORQ_API LONG vyxConvertThermocouple(DWORD readingsPerScan, DWORD coldJunctionPosition, DWORD thermocoupleCount,
                                     LONG typeCode, BOOL bipolar, DWORD average, const WORD* readings, DWORD scans,
                                     SHORT* temperatures, DWORD temperatureCount);

// Converts `rtdCount` platinum RTDs (IEC 60751, alpha 0.00385) read four
// times each, from `firstPosition` on, into temperatures. The four readings
// of an RTD are signed and taken at four gains whose full scale stands for
// 4, 2, 1 and 1/2 times the nominal resistance; the finest one that is not
// near its limit (|count| <= 32000) gives the resistance.
//  rtdType    0: 100 ohm, 1: 500 ohm, 2: 1000 ohm at 0 degC.
//  average    scans averaged into one output row (0 or 1: one row per scan).
//  temperatureCount  at least rtdCount x (scans / average).
// A resistance outside -200 .. 850 degC, or no usable reading, gives
// VORQ_TEMPERATURE_INVALID and the call answers VORQ_ERROR_CONVERSION.
VORQ_API LONG vyxConvertRtd(DWORD readingsPerScan, DWORD firstPosition, DWORD rtdCount, LONG rtdType, DWORD average,
                            const WORD* readings, DWORD scans, SHORT* temperatures, DWORD temperatureCount);

}  // extern "C"
