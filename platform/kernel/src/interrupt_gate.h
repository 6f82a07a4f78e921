// Holds off interrupt delivery while any thread runs above DISPATCH_LEVEL,
// and keeps threads from rising above it while a service routine runs: what
// one processor gives a driver that raises its level around a port sequence.
#pragma once

namespace kernel::detail {

// Taken shared by a thread rising above DISPATCH_LEVEL, exclusively by the
// interrupt delivery thread around service routines.
void EnterMaskedLevel();
void LeaveMaskedLevel();
void BeginInterruptDelivery();
void EndInterruptDelivery();

// Constructs the gate now, so that a service thread made after it stops
// before it is destroyed.
void EnsureInterruptGate();

// The delivery thread sets its level without touching the gate.
void SetIrqlWithoutGate(unsigned char irql);

}  // namespace kernel::detail
