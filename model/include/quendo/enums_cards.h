// Settings of the expansion cards and signal-conditioning modules (jumpers,
// switches, filters, excitation), as the type library gives them.
#pragma once

#include "wintypes/wintypes.h"

// ---- Pxm cards ----

enum OutputRangeJumper : LONG {  // Pxm2
  orjBipolar5 = 0,
  orjBipolar10 = 1,
};

enum Pxm4CurrentLevel : LONG {
  dcl2mA = 0,
  dcl4mA = 1,
};

enum Pxm4BaselineSetting : LONG {
  dbsNever = 0,
  dbsOneShot = 1,
};

enum Pxm4CutoffFrequency : LONG {
  dcf18000Hz = 0,
  dcf9000Hz = 1,
  dcf4500Hz = 2,
  dcf2250Hz = 3,
  dcf1125Hz = 4,
  dcf563Hz = 5,
  dcf281Hz = 6,
  dcf141Hz = 7,
};

enum Pxm4CouplingJumper : LONG {
  dcj10HzHPF = 0,
  dcj100mHzHPF = 1,
  dcjDCCoupling = 2,
};

enum DebounceTime : LONG {  // Pxm7
  dtNone = 0,
  dt600us = 1,
  dt2500us = 2,
  dt10ms = 3,
};

enum Pxm7LPFCutoff : LONG {
  dlc30Hz = 0,
  dlc300Hz = 1,
  dlc100kHz = 2,
};

enum Pxm7InputCircuit : LONG {
  dicAnalog = 0,
  dicDigital = 1,
};

enum Pxm8AttenuationSetting : LONG {
  das10V = 0,
  das50V = 1,
  das100V = 2,
};

enum Pxm9RTDType : LONG {
  drt100ohms = 0,
  drt500ohms = 1,
  drt1000ohms = 2,
};

enum SignalInputMode : LONG {  // Pxm12, Pxm13, Pxm53, Pxm54
  simSingleEnded = 0,
  simDifferential = 1,
};

enum ResistorALoadType : LONG {  // Pxm15
  raltShort = 0,
  raltResistor = 1,
};

enum ResistorBLoadType : LONG {  // Pxm15
  rbltResistor = 0,
  rbltOpen = 1,
};

enum CalibrationMode : LONG {  // Pxm16, Pxm43
  cmReadBridge = 0,
  cmSetOffset = 1,
  cmSetScalingGain = 2,
  cmSetInputGain = 3,
};

enum Pxm17GainSetting : LONG {
  dgsPxm17x1 = 0,
  dgsPxm17x10 = 1,
  dgsPxm17x100 = 2,
  dgsPxm17x200 = 3,
  dgsPxm17x500 = 4,
};

enum Pxm18GainSetting : LONG {
  dgsPxm18x1 = 0,
  dgsPxm18x10 = 1,
  dgsPxm18x100 = 2,
  dgsPxm18x200 = 3,
  dgsPxm18x500 = 4,
};

enum Pxm45GainSetting : LONG {
  dgsPxm45x1 = 0,
  dgsPxm45x10 = 1,
  dgsPxm45x100 = 2,
  dgsPxm45x200 = 3,
  dgsPxm45x500 = 4,
};

enum InputTerminationMode : LONG {  // Pxm17, Pxm18, Pxm45
  itmBalanced = 0,
  itmUnbalanced = 1,
  itmExternal = 2,
};

enum CompensationType : LONG {  // Pxm19, Pxm52
  ctNone = 0,
  ctShortedChannel = 1,
  ctCalFile = 2,
};

// ---- Tqm14 ----

enum Tqm14ExcitationWaveform : LONG {
  wewRandom = 0,
  wewSine = 1,
};

enum Tqm14FilterMode : LONG {
  wfmOn = 1,
  wfmBypass = 2,
  wfmExternal = 3,
};

enum Tqm14FilterCutoff : LONG {
  wfc10Hz = 0,
  wfc100mHz = 1,
};

enum Tqm14SourceLevel : LONG {
  wslOff = 0,
  wsl2mA = 1,
  wsl4mA = 2,
};

// ---- Tqm16 ----

enum Tqm16BridgeType : LONG {
  wbtFullBridge = 0,
  wbtHalfBridge = 1,
  wbtQuarterBridge = 2,
};

enum Tqm16Coupling : LONG {
  wcDC = 0,
  wcAC = 1,
};

enum Tqm16ExcitationVoltage : LONG {
  wev0V = 0,
  wev0_5V = 1,
  wev1V = 2,
  wev2V = 3,
  wev5V = 4,
  wev10V = 5,
};

enum Tqm16LPFMode : LONG {
  wlmBypassed = 0,
  wlm10Hz = 1,
  wlm1Khz = 2,
};

// ---- Tqm17 ----

enum Tqm17ChannelType : LONG {
  wctVoltage = 0,
  wctCounter = 1,
  wctDetectionByte = 2,
  wctDigitalOut = 3,
};

enum Tqm17FilterType : LONG {
  wftBypass = 0,
  wft100kHz = 1,
  wft20kHz = 2,
  wft30Hz = 3,
};

enum Tqm17CouplingMode : LONG {
  wcmOff = 0,
  wcmAC = 1,
  wcmDC = 2,
};

enum Tqm17DebounceTime : LONG {
  wdt500ns = 0,
  wdt1500ns = 1,
  wdt3500ns = 2,
  wdt7500ns = 3,
  wdt15500ns = 4,
  wdt31500ns = 5,
  wdt63500ns = 6,
  wdt127500ns = 7,
  wdt100us = 8,
  wdt300us = 9,
  wdt700us = 10,
  wdt1500us = 11,
  wdt3100us = 12,
  wdt6300us = 13,
  wdt12700us = 14,
  wdt25500us = 15,
  wdtNone = 16,
};

enum DebounceEdgeDetection : LONG {
  dedAfterStable = 0,
  dedBeforeStable = 1,
};

enum Tqm17EdgeDetection : LONG {
  wedRisingEdge = 0,
  wedFallingEdge = 1,
};

enum Tqm17MappedChannel : LONG {
  wmcChannel1 = 0,
  wmcChannel2 = 1,
  wmcChannel3 = 2,
  wmcChannel4 = 3,
  wmcChannel5 = 4,
  wmcChannel6 = 5,
  wmcChannel7 = 6,
  wmcChannel8 = 7,
  wmcDetect1 = 8,
  wmcDetect2 = 9,
  wmcDetect3 = 10,
  wmcDetect4 = 11,
  wmcDetect5 = 12,
  wmcDetect6 = 13,
  wmcDetect7 = 14,
  wmcDetect8 = 15,
};

enum Tqm17ChannelMode : LONG {
  wcmCounter = 0,
  wcmPeriod = 1,
  wcmPulseWidth = 2,
  wcmTiming = 3,
  wcmEncoder = 4,
};

enum Tqm17TickSize : LONG {
  wts20ns = 0,
  wts200ns = 1,
  wts2000ns = 2,
  wts20000ns = 3,
};

enum CounterLatchSignal : LONG {
  clsMappedChannel = 0,
  clsStartofScan = 1,
};

enum Tqm17CounterInput : LONG {
  wciMappedChannel = 0,
  wciThisChannel = 1,
};

enum Tqm17TimingInterval : LONG {
  wti1Period = 0,
  wti10Periods = 1,
  wti100Periods = 2,
  wti1000Periods = 3,
};

enum Tqm17EncoderMode : LONG {
  wemX1 = 0,
  wemX2 = 1,
  wemX4 = 2,
};

enum DetectionType : LONG {  // a detection setpoint's comparison
  dtBelowLowLimit = 0,
  dtAboveHighLimit = 1,
  dtOutsideWindow = 2,
  dtInsideWindow = 3,
  dtDigitalEQ = 4,
};

enum DetectionWord : LONG {
  dwLowWord = 0,
  dwHighWord = 1,
};

// ---- Tqm18 ----

enum Tqm18ExcitationMode : LONG {
  tqm18esSwept = 0,
  tqm18esSine = 1,
};

enum Tqm18ExcitationControl : LONG {
  tqm18esOn = 0,
  tqm18esOff = 1,
};

enum Tqm18Amplitude : LONG {
  tqm18amp10v = 0,
  tqm18amp5v = 1,
  tqm18amp2v = 2,
  tqm18amp1v = 3,
  tqm18amp0_5v = 4,
  tqm18amp0_2v = 5,
  tqm18amp0_1v = 6,
  tqm18amp0_0v = 7,
};

enum Tqm18LPFfilterMode : LONG {
  tqm18fmBypass = 0,
  tqm18fm2Pole = 1,
  tqm18fm8Pole = 2,
};

enum Tqm18LPFfilterCutoff : LONG {
  tqm18_10Hz = 0,
  tqm18_20Hz = 1,
  tqm18_50Hz = 2,
  tqm18_100Hz = 3,
  tqm18_200Hz = 4,
  tqm18_500Hz = 5,
  tqm18_1000Hz = 6,
  tqm18_2000Hz = 7,
  tqm18_5000Hz = 8,
  tqm18_10000Hz = 9,
  tqm18_20000Hz = 10,
  tqm18_50000Hz = 11,
};

enum Tqm18HPFfilterCutoff : LONG {
  tqm18fc10Hz = 0,
  tqm18fc100mHz = 1,
  tqm18fcDC = 2,
};

enum Tqm18ICPCurrent : LONG {
  tqm18ICPOff = 0,
  tqm18ICP4mA = 1,
};

enum Tqm18OverRangeEnable : LONG {
  tqm18OverRangeOff = 0,
  tqm18OverRangeOn = 1,
};
