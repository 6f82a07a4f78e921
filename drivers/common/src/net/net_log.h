// Log lines of the network link; a link without a log stays quiet.
#pragma once

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"

#define NET_LOG_TO(logPointer, category, ...)                            \
  do {                                                                   \
    if (::drivers::common::DebugLog* netLog_ = (logPointer)) netLog_->print(category, __VA_ARGS__); \
  } while (0)
// Inside NetLink's members.
#define NET_LOG(category, ...) NET_LOG_TO(log(), category, __VA_ARGS__)
