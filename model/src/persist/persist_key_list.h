// The persistence keys: element and attribute names of the saved-acquisition
// file, by string-table number. One list feeds both the PersistKey
// enumeration and the text table, so the two cannot drift apart. Names are
// kept exactly as files carry them (AttentuationJumper included).
#pragma once

// clang-format off
#define QUENDO_PERSIST_KEYS(X)                                                                        \
  X(150, Name)                                                                                        \
  X(200, Acquisition) X(201, Devices) X(202, ComputerName)                                            \
  X(250, Config) X(251, ScanRate) X(252, PreStartScanCount) X(255, SimulatedMode)                     \
  X(260, SelectedStart) X(261, SelectedStop) X(262, StopID) X(263, StartID)                           \
  X(264, ExternalClockDivisor)                                                                        \
  X(280, ScanList) X(281, ScannedObject) X(282, ScannableType) X(283, DeviceID) X(284, ExpansionID)   \
  X(285, ScannableID) X(286, AutoSizeBuffer) X(287, IdleInterval)                                     \
  X(290, DataStore) X(291, BufferMode) X(292, PeekNewest) X(293, IgnoreBufferOverruns)                \
  X(294, WriteDataToFile) X(295, DataFileName)                                                        \
  X(300, Device) X(301, InternalBufferSize) X(302, ClockSource) X(303, DeviceType)                    \
  X(304, PreStartScanRate) X(305, TremoOption) X(306, ManualLock)                                     \
  X(500, AnalogInput) X(501, AnalogInputs) X(502, ModulePosition) X(503, ModuleLimit)                 \
  X(504, AnalogInputType) X(505, BaseChannel) X(550, InputChannels) X(551, SelectedRange)             \
  X(600, AnalogOutput) X(601, AnalogOutputs) X(602, AnalogOutputType) X(650, OutputChannels)          \
  X(651, OutputChannelType) X(652, Active) X(653, Value) X(654, OutputRangeJumper)                    \
  X(700, DigitalIOs) X(701, DigitalIO) X(702, BaseAddress) X(703, DigitalIOType)                      \
  X(750, Ports) X(751, Port) X(752, PortConfiguration) X(753, ReadValue) X(754, WriteValue)           \
  X(800, Counters) X(801, Counter) X(802, CounterType) X(803, CounterPosition)                        \
  X(850, CounterChannels) X(851, CounterChannel) X(852, CounterMode) X(853, HighFreq)                 \
  X(900, TimerOutput) X(901, TimerOutputs) X(902, TimerPosition) X(903, Frequency)                    \
  X(904, TimerChannel) X(905, TimerType) X(906, TimerChannels)                                        \
  X(1000, Scannable) X(1001, SamplingInterval) X(1002, Units) X(1003, EnableUserScaling)              \
  X(1004, UserM) X(1005, UserB) X(1006, UnitsLabel)                                                   \
  /* expansion-card settings */                                                                       \
  X(1200, RTDType) X(1201, CompensationType) X(1202, ThermocoupleType) X(1203, AttentuationJumper)    \
  X(1204, ResistorAOhms) X(1205, ResistorBOhms) X(1206, ResistorALoadType)                            \
  X(1207, ResistorBLoadType) X(1208, GainSetting) X(1209, DCCouplingJumperEnabled)                    \
  X(1210, LPFJumperEnabled) X(1211, CalibrationMode) X(1212, Excitation) X(1213, BaselineSetting)     \
  X(1214, CouplingJumper) X(1215, CutoffFrequency) X(1216, CalNormSwitch) X(1217, RisingEdge)         \
  X(1218, Debounce) X(1219, MinFreq) X(1220, MaxFreq) X(1221, DifferentialMode)                       \
  X(1222, SSHJumperEnabled) X(1223, InputTerminationSwitch) X(1224, CurrentLevelJumper)               \
  X(1225, InputModeSwitch) X(1226, PortFilterCutoff) X(1227, PortFilterType) X(1228, FilterEnabled)   \
  X(1229, PreFilterEnabled) X(1230, InputModeJumper)                                                  \
  /* module settings */                                                                               \
  X(1301, ExcitationWaveform) X(1302, ExcitationFreq) X(1303, ExcitationAmplitude)                    \
  X(1304, ExcitationOffset) X(1305, FilterLP) X(1306, FilterLPCutoff) X(1307, FilterHPCutoff)         \
  X(1308, SourceLevel) X(1309, BridgeTypeSetting) X(1310, CouplingSetting)                            \
  X(1311, ExcitationVoltageSetting) X(1312, LPFModeSetting) X(1313, OffsetVoltageSetting)             \
  X(1314, InverterEnabledSetting) X(1315, SSHEnabledSetting) X(1316, CurrentSourceJumperEnabled)      \
  /* the Tqm17's channels and detection setpoints */                                                  \
  X(1320, Level) X(1321, DebounceTime) X(1322, DebounceEdgeDetection) X(1323, EdgeDetection)          \
  X(1324, MappedChannel) X(1325, ChannelMode) X(1326, MappedChannelGatingEnabled) X(1327, TickSize)   \
  X(1328, Rollover) X(1329, ClearOnRead) X(1330, LatchSignal) X(1331, MappedChannelDecrementOn)       \
  X(1332, TimingInterval) X(1333, EncoderMode) X(1334, ClearOnZ) X(1335, CouplingMode)                \
  X(1336, FilterType) X(1337, DetectionSetpoints) X(1338, DetectionSetpoint) X(1339, DetectionType)   \
  X(1340, LowLimit) X(1341, HighLimit) X(1342, DetectionWord) X(1343, UpdateDigitalOnDetections)      \
  X(1344, DigitalMask) X(1345, DigitalOutput) X(1346, DigitalComparator)                              \
  /* conditions and the rest */                                                                       \
  X(2000, Starts) X(2001, Start) X(2002, Stops) X(2003, Stop) X(2004, StartType) X(2005, StopType)    \
  X(2006, Parameters) X(2007, Parameter) X(2008, TopLevelNode) X(2009, Tqm18ExcitationMode)           \
  X(2010, Tqm18ExcitationFrequency) X(2011, Tqm18ExcitationAmplitude) X(2012, Tqm18OverRangeLevel)    \
  X(2013, Tqm18ExcitationSweepModeEndingFrequency) X(2014, EnablesOverRangeDetection)                 \
  X(2015, OverRangeEnable) X(2016, Tqm18SweepDuration) X(2017, Tqm18ExcitationBufferSize)             \
  X(2018, CurrentSources)                                                                             \
  X(3000, BipolarJumperSetting)
// clang-format on
