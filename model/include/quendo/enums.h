// Enumerations of the object model, as its type library gives them: global,
// 32-bit, with the prefixed value names clients use. The settings of the
// expansion cards and modules are in enums_cards.h, the input ranges in
// range_types.h; this header brings in both.
#pragma once

#include "quendo/enums_cards.h"
#include "quendo/range_types.h"
#include "wintypes/wintypes.h"

// ---- objects and collections ----

enum ObjectType : LONG {
  otSystem = 0,
  otDevice = 1,
  otAI = 2,
  otAO = 3,
  otDIO = 4,
  otInputChannel = 5,
  otOutputChannel = 6,
  otPort = 7,
  otInputChannels = 8,
  otOutputChannels = 9,
  otPorts = 10,
  otCounterChannel = 11,
  otTimerChannel = 12,
  otStop = 13,
  otStart = 14,
  otParam = 15,
  otRange = 16,
  otScanRate = 17,
  otCollection = 18,  // what every collection reports
  otAcq = 19,
  otConfig = 20,
  otDataStore = 21,
  otInstalledDevice = 22,
  otTimerOutput = 23,
  otCounter = 24,
  otUnknown = 25,
};

enum CollectionType : LONG {
  ctAcquisitions = 0,
  ctDevices = 1,
  ctInstalledDevices = 2,
  ctScanList = 3,
  ctChannels = 4,
  ctScannables = 4,
  ctAnalogInputs = 5,
  ctAnalogOutputs = 6,
  ctTimerOutputs = 7,
  ctCounters = 8,
  ctDigitalIOs = 9,
  ctStops = 10,
  ctStarts = 11,
  ctRanges = 12,
  ctPorts = 13,
  ctSupportedDevices = 14,
  ctSupportedAnalogInputs = 15,
  ctSupportedAnalogOutputs = 16,
  ctSupportedDigitalIOs = 17,
  ctSupportedCounters = 18,
  ctSupportedTimerOutputs = 19,
  ctSupportedUnits = 20,
  ctSupportedClockSources = 21,
  ctSupported5BModules = 22,
  ctAvailableBaseAddresses = 23,
  ctAvailableBaseChannels = 24,
  ctAvailableModulePositions = 25,
  ctAvailableCounterPositions = 26,
  ctAvailableTimerPositions = 27,
  ctParameters = 28,
  ctSamplingIntervals = 29,
  ctStartChannels = 30,
};

// ---- devices ----

// One bit per model, so that sets of models are masks. dtPelmora112 and
// dtTremolux516E share one bit.
enum DeviceType : LONG {
  dtUnknown = -1,
  dtPelmora100 = 0x1,
  dtPelmora120 = 0x2,
  dtPelmora200 = 0x4,
  dtPelmora260 = 0x8,
  dtPelmora216 = 0x10,
  dtOstrane100 = 0x20,
  dtOstrane112 = 0x40,
  dtOstrane200 = 0x80,
  dtOstrane216 = 0x100,
  dtVyx112 = 0x200,
  dtVyx216 = 0x400,
  dtTremolux512 = 0x800,
  dtTremolux516 = 0x1000,
  dtKelthorn66 = 0x2000,
  dtTremolux512A = 0x4000,
  dtTremolux516A = 0x8000,
  dtTremolux512H = 0x10000,
  dtOstrane2000 = 0x20000,
  dtOstrane2001 = 0x40000,
  dtOstrane2002 = 0x80000,
  dtOstrane2003 = 0x100000,
  dtOstrane2004 = 0x200000,
  dtOstrane2005 = 0x400000,
  dtPelmora2000 = 0x800000,
  dtPelmora2001 = 0x1000000,
  dtPelmora2002 = 0x2000000,
  dtPelmora2003 = 0x4000000,
  dtPelmora2004 = 0x8000000,
  dtTqm41 = 0x10000000,
  dtPelmora112 = 0x20000000,
  dtTremolux516E = 0x20000000,
  dtTqm40 = 0x40000000,
};

enum DeviceClockSource : LONG {
  dcsInternal = 0,
  dcsExternal = 1,
  dcsMaster = 2,
  dcsSlave = 3,
};

enum ChannelSamplingInterval : LONG {
  csi1us = 0,
  csi5us = 1,
  csi10us = 2,
  csi1ms = 3,  // listed, never accepted
};

// The option card fitted to a Tremolux unit or module.
enum TremoluxOption : LONG {
  trxoNone = 0,
  trxoPGA = 1,
  trxoTqm11 = 2,
  trxoTqm12 = 3,
  trxoTqm13 = 4,
};

enum OptionFilterType : LONG {
  oftElliptic = 0,
  oftLinear = 1,
};

// ---- acquisition ----

enum AcqState : LONG {
  asIdle = 0,
  asPreStartActive = 1,
  asWaitingForStart = 2,
  asAcquiringData = 3,
  asTransferring = 4,
};

enum AcqCompletionStatus : LONG {
  acsComplete = 0,
  acsPending = 1,
  acsAborted = 2,
  acsUserAborted = 3,
};

enum StartType : LONG {
  sttManual = 0,
  sttImmediate = 1,
  sttMultipleChannel = 2,
  sttTTLHigh = 3,
  sttTTLLow = 4,
  sttTTLRising = 5,
  sttTTLFalling = 6,
  sttLevelAbove = 7,
  sttLevelBelow = 8,
  sttEdgeRising = 9,
  sttEdgeFalling = 10,
  sttLatchedLevelAbove = 11,
  sttLatchedLevelBelow = 12,
  sttLatchedEdgeRising = 13,
  sttLatchedEdgeFalling = 14,
  sttWindowInside = 15,
  sttWindowOutside = 16,
  sttDigitalPatternEQ = 17,
  sttDigitalPatternNE = 18,
  sttDigitalPatternGT = 19,
  sttDigitalPatternLT = 20,
  sttHWLevelAbove = 21,
  sttHWLevelBelow = 22,
  sttHWEdgeRising = 23,
  sttHWEdgeFalling = 24,
};

// 8 to 11 do not exist.
enum StopType : LONG {
  sptScanCount = 0,
  sptManual = 1,
  sptLevelAbove = 2,
  sptLevelBelow = 3,
  sptEdgeRising = 4,
  sptEdgeFalling = 5,
  sptWindowInside = 6,
  sptWindowOutside = 7,
  sptDigitalPatternEQ = 12,
  sptDigitalPatternNE = 13,
  sptDigitalPatternGT = 14,
  sptDigitalPatternLT = 15,
};

enum StartChannelOperator : LONG {
  scoAnd = 0,
  scoOr = 1,
};

enum DataBufferMode : LONG {
  dbmDataStore = 0,
  dbmDevice = 1,
  dbmDriver = 2,
};

enum DataOrientation : LONG {
  doByScan = 0,
  doByChannel = 1,
};

enum SimulatedDataType : LONG {
  sdtSine = 0,
  sdtSquare = 1,
  sdtTriangle = 2,
  sdtSawtooth = 3,
};

enum SimulatedDataRange : LONG {
  sdrBipolar10V = 0,
  sdrBipolar5V = 1,
  sdrBipolar1V = 2,
  sdrBipolar0_5V = 3,
  sdrBipolar0_01V = 4,
};

// ---- channels ----

enum UnitType : LONG {
  utUnknown = 0,
  utRawData = 1,
  utPattern = 2,
  utVolts = 3,
  utMillivolts = 4,
  utCounts = 5,
  utHz = 6,
  utKHz = 7,
  utAmps = 8,
  utMilliamps = 9,
  utOhms = 10,
  utDegreesC = 11,
  utDegreesF = 12,
  utDegreesK = 13,
  utDegreesR = 14,
  utSeconds = 15,
  utMilliseconds = 16,
};

// ---- expansions and their places on a device ----

// Pxm input cards count up from 0x10002, Tremolux modules and Kelthorn blocks
// from 0x110017, in the order of the cards' names.
enum AnalogInputType : LONG {
  aitUnknown = -1,
  aitDirect = 1,
  aitPxm4 = 65538,
  aitPxm7 = 65539,
  aitPxm8 = 65540,
  aitPxm9 = 65541,
  aitPxm12 = 65542,
  aitPxm13 = 65543,
  aitPxm15 = 65544,
  aitPxm16 = 65545,
  aitPxm17 = 65546,
  aitPxm18 = 65547,
  aitPxm19 = 65548,
  aitPxm42 = 65549,
  aitPxm43 = 65550,
  aitPxm44 = 65551,
  aitPxm45 = 65552,
  aitPxm50 = 65553,
  aitPxm51 = 65554,
  aitPxm52 = 65555,
  aitPxm53 = 65556,
  aitPxm54 = 65557,
  aitPxm70 = 65558,
  aitPxm207 = 65559,
  aitPxm80 = 65560,
  aitPxm81 = 65561,
  aitPxm82 = 65562,
  aitPxm83 = 65563,
  aitPxm84 = 65564,
  aitPxm90 = 65565,
  aitTqm10 = 1114135,
  aitTqm10H = 1114136,
  aitTqm14 = 1114140,
  aitTqm15 = 1114141,
  aitTqm16 = 1114142,
  aitTqm10A = 1114143,
  aitTqm17 = 1114144,
  aitKthAnalogSE = 1114145,
  aitKthAnalogDE = 1114146,
  aitTqm18 = 1114147,
};

enum AnalogOutputType : LONG {
  aotDirect = 0x10000000,
  aotPxm2 = 0x10010001,
  aotPxm5 = 0x10010002,
};

// Inputs and outputs in one list: the input values of AnalogInputType, the
// Tremolux option cards, and the output values of AnalogOutputType.
enum AnalogIOType : LONG {
  aiotUnknown = -1,
  aiotDirectIn = 1,
  aiotPxm4 = 65538,
  aiotPxm7 = 65539,
  aiotPxm8 = 65540,
  aiotPxm9 = 65541,
  aiotPxm12 = 65542,
  aiotPxm13 = 65543,
  aiotPxm15 = 65544,
  aiotPxm16 = 65545,
  aiotPxm17 = 65546,
  aiotPxm18 = 65547,
  aiotPxm19 = 65548,
  aiotPxm42 = 65549,
  aiotPxm43 = 65550,
  aiotPxm44 = 65551,
  aiotPxm45 = 65552,
  aiotPxm50 = 65553,
  aiotPxm51 = 65554,
  aiotPxm52 = 65555,
  aiotPxm53 = 65556,
  aiotPxm54 = 65557,
  aiotPxm70 = 65558,
  aiotPxm207 = 65559,
  aiotPxm80 = 65560,
  aiotPxm81 = 65561,
  aiotPxm82 = 65562,
  aiotPxm83 = 65563,
  aiotPxm84 = 65564,
  aiotPxm90 = 65565,
  aiotTqm10 = 1114135,
  aiotTqm10H = 1114136,
  aiotTqm11 = 1114137,
  aiotTqm12 = 1114138,
  aiotTqm13 = 1114139,
  aiotTqm14 = 1114140,
  aiotTqm15 = 1114141,
  aiotTqm16 = 1114142,
  aiotTqm10A = 1114143,
  aiotTqm17 = 1114144,
  aiotKthAnalogSE = 1114145,
  aiotKthAnalogDE = 1114146,
  aiotTqm18 = 1114147,
  aiotDirectOut = 0x10000000,
  aiotPxm2 = 0x10010001,
  aiotPxm5 = 0x10010002,
};

enum DigitalIOType : LONG {
  diotUnknown = -1,
  diotDirectP2 = 1,
  diotDirectP3 = 2,
  diotPxm20 = 3,
  diotPxm21 = 4,
  diotPxm23 = 5,
  diotPxm24 = 6,
  diotPxm25 = 7,
  diotPxm208 = 8,
  diotTrxDirect = 9,
  diotKthDigitalInput = 10,
  diotKthDigitalOutput = 11,
};

enum PortConfiguration : LONG {
  pcInput = 0,
  pcOutput = 1,
};

// Unit channels 0 to 15, the direct outputs from 0x10000000, the Tremolux
// channels and expansion port from 0x20000001.
enum DeviceBaseChannel : LONG {
  dbcUnknown = -1,
  dbcVyxChannel0 = 0,
  dbcVyxChannel1 = 1,
  dbcVyxChannel2 = 2,
  dbcVyxChannel3 = 3,
  dbcVyxChannel4 = 4,
  dbcVyxChannel5 = 5,
  dbcVyxChannel6 = 6,
  dbcVyxChannel7 = 7,
  dbcVyxChannel8 = 8,
  dbcVyxChannel9 = 9,
  dbcVyxChannel10 = 10,
  dbcVyxChannel11 = 11,
  dbcVyxChannel12 = 12,
  dbcVyxChannel13 = 13,
  dbcVyxChannel14 = 14,
  dbcVyxChannel15 = 15,
  dbcVyxDirectOutput0 = 0x10000000,
  dbcVyxDirectOutput1 = 0x10000001,
  dbcVyxDirectOutput2 = 0x10000002,
  dbcVyxDirectOutput3 = 0x10000003,
  dbcTremoluxChannel1 = 0x20000001,
  dbcTremoluxChannel2 = 0x20000002,
  dbcTremoluxChannel3 = 0x20000003,
  dbcTremoluxChannel4 = 0x20000004,
  dbcTremoluxChannel5 = 0x20000005,
  dbcTremoluxChannel6 = 0x20000006,
  dbcTremoluxChannel7 = 0x20000007,
  dbcTremoluxChannel8 = 0x20000008,
  dbcTremoluxExpansionPort = 0x20000009,
  dbcKelthornDirect = 0x30000000,
};

// A to D are the even P2 addresses, where a two-address card sits.
enum DeviceBaseAddress : LONG {
  dbaUnknown = -1,
  dbaP2Address0 = 0,
  dbaP2Address1 = 1,
  dbaP2Address2 = 2,
  dbaP2Address3 = 3,
  dbaP2Address4 = 4,
  dbaP2Address5 = 5,
  dbaP2Address6 = 6,
  dbaP2Address7 = 7,
  dbaP2AddressA = 0,
  dbaP2AddressB = 2,
  dbaP2AddressC = 4,
  dbaP2AddressD = 6,
  dbaP3Address0 = 8,
  dbaTrxAddress0 = 9,
  dbaKthDigitalInput = 10,
  dbaKthDigitalOutput = 11,
};

enum DeviceModulePosition : LONG {
  dmpUnknown = -1,
  dmpPosition0 = 0,
  dmpPosition1 = 1,
  dmpPosition2 = 2,
  dmpPosition3 = 3,
  dmpPosition4 = 4,
  dmpPosition5 = 5,
  dmpPosition6 = 6,
  dmpPosition7 = 7,
};

enum DeviceCounterType : LONG {
  dctUnknown = -1,
  dctDirect16bit = 0,
  dctDirect32bit = 1,
  dctExpansion16bit = 2,
  dctExpansion32bit = 3,
};

enum DeviceCounterPosition : LONG {
  dcpCounter0 = 0,
  dcpCounter1 = 1,
  dcpCounter2 = 2,
  dcpCounter3 = 3,
};

enum CounterChannelType : LONG {
  citDirect16bit = 0,
  citDirect32bit = 1,
};

enum CounterMode : LONG {
  cmTotalize = 0,
  cmPulseCount = 1,
  cmPulseRate = 2,
};

enum DeviceTimerType : LONG {
  dttTimerOutput = 0,
};

enum DeviceTimerPosition : LONG {
  dtpUnknown = -1,
  dtpTimerOutput0 = 0,
  dtpTimerOutput1 = 1,
};

enum OutputChannelType : LONG {
  octDirect = 0,
  octPxm2 = 1,
  octPxm5 = 2,
};

// The outcome of an expansion's self-test.
enum TestStatus : LONG {
  tsNotTestable = 5,
};
