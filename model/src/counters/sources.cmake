# sources of the model's counter area: the devices' counter collections, the
# 16- and 32-bit counters, their channel collections and counter channels
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/counters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counter_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counter_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counter_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counter_channel_core.cpp)
