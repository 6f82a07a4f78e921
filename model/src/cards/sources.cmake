# sources of the model's expansion cards: how cards differ from the default
# expansion (settings, bank, scan entries, conversion, the thermocouple
# scheme) and their channels
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/card_scan_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coded_range_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/five_b_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/five_b_scaling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gain_switch_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kelthorn_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pxm4_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pxm7_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_purpose_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thermocouple_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thermocouple_scans.cpp)
