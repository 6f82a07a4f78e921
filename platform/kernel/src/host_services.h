// The host's service threads are started on first use and stopped at exit in
// reverse order; a service that feeds another makes sure the other exists
// first, so it also outlives it.
#pragma once

namespace kernel::detail {
void EnsureDpcQueue();
}
