// The /512 program's routine families. Each emits one family instance at
// the assembler's cursor: its labels (numbers chosen so that instances and
// families never collide) and the states it hands on to. Arguments:
// `a`/`t` the instance, `u` an unconditional Qf jump, `m` a routine that
// starts by reading port 0x3400 and ends at PM word 16 (the first-slot
// kind of the scan is not 0), `k` the first-slot kind itself.
#pragma once

#include <cstdint>

#include "program/assembler.h"

namespace drivers::portable::tremolux::program::r512 {

using Label = std::uint32_t;

void setup(Assembler& a, unsigned t, Label first, bool noCount);                                    // 1
void countedScan(Assembler& a, unsigned inst, Label y1, Label y2, Label y3, bool u, bool m);        // 2
void complexStart(Assembler& a, Label y);                                                           // 3
void scan(Assembler& a, unsigned inst, Label y1, Label y2, bool m);                                 // 4
void triggerChannelScan(Assembler& a, Label y1, Label y2);                                          // 5
void mixedScan(Assembler& a, Label p, Label q, Label r, Label y, unsigned k);                       // 6
void triggerChannelSample(Assembler& a, Label y1, Label y2);                                        // 7
void countedScanWrap(Assembler& a, Label y1, Label y2, Label y3, Label y4, bool m);                 // 8
void countedScanWrapPaced(Assembler& a, Label y1, Label y2, Label y3, Label y4, Label y5, bool m);   // 9
void sample(Assembler& a, unsigned inst, Label y);                                                  // 10
void sampleThenScan(Assembler& a, Label y);                                                         // 11
void portSample(Assembler& a, Label self, Label y);                                                 // 12
void wait(Assembler& a, unsigned inst, Label y1, Label y2);                                         // 13
void waitVariant(Assembler& a, Label self, Label y1, Label y2);                                     // 14
void countedSample(Assembler& a, unsigned t, Label y1, Label y2, bool u);                           // 15
void countedWait(Assembler& a, unsigned inst, Label y1, Label y2, Label y3, bool u);                // 16
void countedPortScan(Assembler& a, unsigned inst, Label y1, Label y2, bool u, unsigned k);          // 17
void countedPortScanWrap(Assembler& a, Label y1, Label y2, Label y3, unsigned k);                   // 18
void countedPortScanWrapPaced(Assembler& a, Label y1, Label y2, Label y3, Label y4, unsigned k);    // 19
void countedTriggerSample(Assembler& a, unsigned t, Label y1, Label y2, bool u, unsigned k);        // 20
void pacedWait(Assembler& a, unsigned inst, Label y1, Label y2, unsigned k);                        // 21
void portPacedWait(Assembler& a, Label y1, Label y2);                                               // 22
void portWaitSingle(Assembler& a, Label y);                                                         // 22, single
void idleCount(Assembler& a, unsigned inst, Label y);                                               // 23
void countedEnd(Assembler& a, unsigned t, Label y1, Label y2, bool u);                              // 24
void countedEndComplex(Assembler& a, Label y1, Label y2);                                           // 24, 6658
void triggerDecision(Assembler& a, Label y1, Label y2);                                             // 25, 6661
void triggerDecisionSingle(Assembler& a, Label y1, Label y2);                                       // 25, 6660
void endTail(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode);                   // 26
void end(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode, unsigned k);           // 27, 7169
void endAfterPacing(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode);            // 27, 7681
void rearm(Assembler& a, Label y);                                                                  // 28
void comparisonStates(Assembler& a);                                                                // 29

// Labels other parts of the program refer to.
inline constexpr Label kComparisonBase = 8196;
inline constexpr Label kComparisonEntry = 8708;

}  // namespace drivers::portable::tremolux::program::r512
