// Numbers as cell texts: the shortest text that reads back to the same
// value, with a full stop whatever the process locale.
#pragma once

#include <QString>

namespace lumetra {

QString RoundTripText(float value);

}  // namespace lumetra
