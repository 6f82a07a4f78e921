// The Main Unit tab: the device's type, lock, buffer sizing, buffer sizes
// and clock source (rows 1 to 7), then the option rows of the unit models
// that have any. Every channel, port, counter and timer page ends with it.
#pragma once

namespace lumetra::properties {

class PageRun;

void LoadDevice(PageRun& run);
void ApplyDevice(PageRun& run);

}  // namespace lumetra::properties
